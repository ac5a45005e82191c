// The serial transport on the Win32 comm API: a port opened as \\.\COMn,
// 8N1 through SetCommState, every read and write bounded by SetCommTimeouts,
// so no call can hang on a silent or stalled line. Nothing here relies on
// what a virtual or emulated port may not give: modem lines, comm events or
// exclusive opens refused by the driver.
#include "transport/comdll.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/serial_ports.hpp"
#include "transport/comdll_results.h"
#include "transport/port_table.hpp"

namespace {

using zirok::transport::kDefaultTimeoutMs;

struct Port {
    std::string name;  // upper case
    HANDLE handle = INVALID_HANDLE_VALUE;
    int baud = 0;
    int timeoutMs = kDefaultTimeoutMs;
    DWORD writeLimitMs = 0;  // the write time-out the port is set to
    // A send gave up with bytes still queued: only then has a clear anything
    // of ours to throw away on the output side.
    bool unsentLeft = false;

    Port(std::string n, HANDLE h, int b) : name(std::move(n)), handle(h), baud(b) {}
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;
    ~Port() {
        // Unsent bytes are dropped: a stalled line must not hold the close.
        PurgeComm(handle, PURGE_TXABORT | PURGE_TXCLEAR);
        CloseHandle(handle);
    }

    // A read of one byte waits up to the time-out for it (a zero time-out
    // returns at once with what has arrived); a write may take `writeMs` in
    // all. The "return with what has arrived, or wait for the first byte"
    // setting (both read values MAXDWORD) is not used: Wine waits out its
    // whole time-out on a pseudo-terminal.
    bool applyTimeouts(DWORD writeMs) {
        COMMTIMEOUTS t{};
        if (timeoutMs > 0) {
            t.ReadTotalTimeoutConstant = static_cast<DWORD>(timeoutMs);
        } else {
            t.ReadIntervalTimeout = MAXDWORD;
        }
        t.WriteTotalTimeoutConstant = writeMs;
        if (!SetCommTimeouts(handle, &t)) return false;
        writeLimitMs = writeMs;
        return true;
    }
};

zirok::transport::PortTable<Port> openPorts;

constexpr int kSpeeds[] = {110,   300,   600,   1200,   2400,   4800,   9600,
                           19200, 38400, 57600, 115200, 230400, 460800, 921600};

bool supportedSpeed(int baud) {
    return std::find(std::begin(kSpeeds), std::end(kSpeeds), baud) != std::end(kSpeeds);
}

}  // namespace

extern "C" {

COMDLL_EXPORT int COMDLL_API OpenCOM(const char* port, int baudRate, int handshake) {
    if (!port || !*port) return COMDLL_OPEN_UNKNOWN_PORT;
    openPorts.close(port);  // a reopen starts afresh

    if (!supportedSpeed(baudRate)) return COMDLL_OPEN_UNSUPPORTED_SPEED;
    const std::string device = zirok::platform::serialPortDevice(port);
    if (device.empty()) return COMDLL_OPEN_UNKNOWN_PORT;

    HANDLE handle = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
            return COMDLL_OPEN_BUSY;
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return COMDLL_OPEN_UNKNOWN_PORT;
        return COMDLL_OPEN_CANNOT_OPEN;
    }
    auto refuse = [handle](int result) {
        CloseHandle(handle);
        return result;
    };
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle, &dcb)) return refuse(COMDLL_OPEN_NOT_SERIAL);
    dcb.BaudRate = static_cast<DWORD>(baudRate);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = handshake ? TRUE : FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fRtsControl = handshake ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(handle, &dcb)) return refuse(COMDLL_OPEN_SETUP_FAILED);

    auto opened = std::make_unique<Port>(zirok::transport::upperCase(port), handle, baudRate);
    if (!opened->applyTimeouts(zirok::transport::kMinWriteTimeoutMs)) {
        opened.release();
        return refuse(COMDLL_OPEN_SETUP_FAILED);
    }
    PurgeComm(handle, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    openPorts.add(std::move(opened));
    return COMDLL_OPEN_OK;
}

COMDLL_EXPORT int COMDLL_API CloseCOM(const char* port) {
    return openPorts.close(port) ? 0 : COMDLL_NOT_OPEN;
}

COMDLL_EXPORT int COMDLL_API SendCOM(const char* port, const void* data, int count) {
    Port* p = openPorts.find(port);
    if (!p || !data || count <= 0) return 0;
    const auto limit =
        static_cast<DWORD>(zirok::transport::sendLimitMs(count, p->baud, p->timeoutMs));
    if (limit != p->writeLimitMs && !p->applyTimeouts(limit)) return 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    int done = 0;
    while (done < count) {
        DWORD put = 0;
        if (!WriteFile(p->handle, bytes + done, static_cast<DWORD>(count - done), &put, nullptr) ||
            put == 0)
            break;
        done += static_cast<int>(put);
    }
    p->unsentLeft = done != count;
    return done;
}

// Takes one byte a call, as the protocol layer reads: a byte already
// waiting in the driver's queue comes back at once.
COMDLL_EXPORT int COMDLL_API ReceiveCOM(const char* port, void* data, int count) {
    Port* p = openPorts.find(port);
    if (!p || !data || count < 1) return -1;
    DWORD got = 0;
    if (!ReadFile(p->handle, data, 1, &got, nullptr)) return -1;
    return got == 1 ? 1 : 0;
}

COMDLL_EXPORT int COMDLL_API SetTimeouts(const char* port, int milliseconds) {
    Port* p = openPorts.find(port);
    if (!p) return COMDLL_NOT_OPEN;
    p->timeoutMs = std::max(milliseconds, 0);
    return p->applyTimeouts(p->writeLimitMs) ? 0 : -1;
}

// Output is purged only when bytes are really stuck (a send that gave up on
// a blocked line): a completed send has left nothing of ours behind, and a
// purge racing the last frame's way out would lose it.
COMDLL_EXPORT int COMDLL_API ClearBuffer(const char* port, int input, int output) {
    Port* p = openPorts.find(port);
    if (!p) return COMDLL_NOT_OPEN;
    DWORD flags = 0;
    if (input) flags |= PURGE_RXCLEAR;
    if (output && p->unsentLeft) {
        p->unsentLeft = false;
        flags |= PURGE_TXABORT | PURGE_TXCLEAR;
    }
    if (!flags) return 0;
    return PurgeComm(p->handle, flags) ? 0 : -1;
}

}  // extern "C"

static_assert(std::is_same_v<decltype(&OpenCOM), OpenCOMFn>);
static_assert(std::is_same_v<decltype(&CloseCOM), CloseCOMFn>);
static_assert(std::is_same_v<decltype(&SendCOM), SendCOMFn>);
static_assert(std::is_same_v<decltype(&ReceiveCOM), ReceiveCOMFn>);
static_assert(std::is_same_v<decltype(&SetTimeouts), SetTimeoutsFn>);
static_assert(std::is_same_v<decltype(&ClearBuffer), ClearBufferFn>);
