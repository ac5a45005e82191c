// Serial ports through SetupAPI's ports class, with their friendly names;
// ports the system knows only as DOS devices (virtual ports, Wine's
// dosdevices links) are added from the SERIALCOMM map.
#include "platform/serial_ports.hpp"

// The system headers need <windows.h> first.
// clang-format off
#include <windows.h>
#include <cfgmgr32.h>
#include <devguid.h>
#include <setupapi.h>
// clang-format on

#include <algorithm>
#include <cstdlib>
#include <map>

namespace zirok::platform {

namespace {

// The number of "COMn" (any case, n from 1, no leading zero); -1 otherwise.
long comNumber(const std::string& name) {
    if (name.size() < 4 || name.size() > 9) return -1;
    for (int i = 0; i < 3; ++i)
        if ((name[i] | 0x20) != "com"[i]) return -1;
    if (name[3] == '0') return -1;
    long value = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        value = value * 10 + (name[i] - '0');
    }
    return value;
}

std::string devicePath(long number) {
    return "\\\\.\\COM" + std::to_string(number);
}

std::string deviceText(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    char text[512] = {};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyA(set, &device, property, &type,
                                           reinterpret_cast<BYTE*>(text), sizeof text - 1, nullptr))
        return {};
    return text;
}

void addSetupApiPorts(std::map<long, SerialPort>& ports) {
    HDEVINFO set = SetupDiGetClassDevsA(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
        HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        char name[64] = {};
        DWORD size = sizeof name - 1;
        DWORD type = 0;
        const bool named =
            RegQueryValueExA(key, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(name),
                             &size) == ERROR_SUCCESS &&
            type == REG_SZ;
        RegCloseKey(key);
        const long number = named ? comNumber(name) : -1;
        if (number < 0) continue;
        SerialPort port;
        port.name = "COM" + std::to_string(number);
        port.friendlyName = deviceText(set, device, SPDRP_FRIENDLYNAME);
        if (port.friendlyName.empty())
            port.friendlyName = "Communications Port (" + port.name + ")";
        port.device = devicePath(number);
        DWORD capabilities = 0;
        port.removable =
            SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_CAPABILITIES, nullptr,
                                              reinterpret_cast<BYTE*>(&capabilities),
                                              sizeof capabilities, nullptr) &&
            (capabilities & CM_DEVCAP_REMOVABLE);
        port.removable = port.removable || deviceText(set, device, SPDRP_ENUMERATOR_NAME) == "USB";
        ports.emplace(number, std::move(port));
    }
    SetupDiDestroyDeviceInfoList(set);
}

void addSerialCommPorts(std::map<long, SerialPort>& ports) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return;
    for (DWORD index = 0;; ++index) {
        char valueName[256] = {};
        DWORD nameSize = sizeof valueName;
        char data[64] = {};
        DWORD dataSize = sizeof data - 1;
        DWORD type = 0;
        if (RegEnumValueA(key, index, valueName, &nameSize, nullptr, &type,
                          reinterpret_cast<BYTE*>(data), &dataSize) != ERROR_SUCCESS)
            break;
        const long number = type == REG_SZ ? comNumber(data) : -1;
        if (number < 0 || ports.count(number)) continue;
        const std::string name = "COM" + std::to_string(number);
        ports.emplace(number, SerialPort{name, "Communications Port (" + name + ")",
                                         devicePath(number), false});
    }
    RegCloseKey(key);
}

}  // namespace

std::vector<SerialPort> enumerateSerialPorts() {
    std::map<long, SerialPort> ports;
    addSetupApiPorts(ports);
    addSerialCommPorts(ports);
    std::vector<SerialPort> list;
    for (auto& [number, port] : ports) list.push_back(std::move(port));
    return list;
}

// Any COMn name leads to its device; whether a port stands behind it shows
// when it is opened. The DOS device table cannot tell beforehand: Wine, for
// one, opens ports its table does not list.
std::string serialPortDevice(const std::string& name) {
    const long number = comNumber(name);
    return number < 0 ? std::string() : devicePath(number);
}

std::string serialPortProblem(const std::string& name, PortRefusal refusal) {
    if (serialPortDevice(name).empty()) return "no such port";
    switch (refusal) {
        case PortRefusal::NoSuchPort:
            return "no such port";
        case PortRefusal::Busy:
            return "held by another program";
        case PortRefusal::NotSerial:
            return "not a serial port";
        case PortRefusal::CannotOpen:
            break;
    }
    // The system's own reason, which the transport does not pass on: the
    // one check asked again here.
    HANDLE handle = CreateFileA(serialPortDevice(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return "cannot open";
    }
    return "cannot open (error " + std::to_string(GetLastError()) + ")";
}

}  // namespace zirok::platform
