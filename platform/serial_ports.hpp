#pragma once
// Serial ports by their Windows names. Everything above this layer names a
// port COMn; only this layer knows which device stands behind it.
#include <string>
#include <vector>

namespace zirok::platform {

struct SerialPort {
    std::string name;          // "COM3"
    std::string friendlyName;  // ends in " (COM3)", as the port-name cut expects
    std::string device;        // the device path the name stands for
    bool removable = false;    // a USB port
};

// Every port, ordered by COM number.
std::vector<SerialPort> enumerateSerialPorts();

// The device path for a port name (case-insensitive "COMn"); empty when the
// name stands for no port.
std::string serialPortDevice(const std::string& name);

// Why the serial transport refused to open a port, as it tells it.
enum class PortRefusal {
    NoSuchPort,  // the name stands for no port
    Busy,        // another program holds the device
    CannotOpen,  // the device cannot be opened
    NotSerial,   // the device is not a serial line
};

// The transport's refusal of a port in words a technician can act on ("no
// such port: its link leads to ...", "held by another program (...)", "not
// a terminal: ... is a regular file"): the reason is the transport's, this
// adds what the port stands for, without opening it again.
std::string serialPortProblem(const std::string& name, PortRefusal refusal);

}  // namespace zirok::platform
