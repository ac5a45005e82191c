#pragma once
// The machine's serial ports as the "Port" parameter names them (COMn), for
// the value editor's list. The platform layer finds the ports and maps them
// to COM names; here only the names are cut out of their friendly names.
#include <QString>
#include <QStringList>

namespace zirok::tester {

// The port name in a friendly name: from its first "COM" written in upper
// case up to the next ")". Empty when there is no such "COM" or no ")" after
// it, so a device path shown inside the name ("/dev/comtest") is never taken
// for the port.
QString portNameOf(const QString& friendlyName);

// The present ports, in the platform's order; empty on a machine without any.
QStringList ListSerialPorts();

}  // namespace zirok::tester
