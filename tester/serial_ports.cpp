/*
 * Cuts the COMn names out of the friendly names the platform layer reports, skipping a name with
 * no "COM" in any case and one from which no name could be cut.
 */
#include "tester/serial_ports.hpp"

#include "platform/serial_ports.hpp"

namespace zirok::tester {

QString portNameOf(const QString& friendlyName) {
    const qsizetype com = friendlyName.indexOf(QLatin1String("COM"));
    if (com < 0) return {};
    const qsizetype close = friendlyName.indexOf(QLatin1Char(')'), com);
    if (close < 0) return {};
    // mid stops just before the ")": in "USB Serial (COM3)" com is 12 and close 16, giving mid(12,
    // 4), "COM3".
    return friendlyName.mid(com, close - com);
}

QStringList ListSerialPorts() {
    QStringList names;
    for (const platform::SerialPort& port : platform::enumerateSerialPorts()) {
        const QString friendly = QString::fromStdString(port.friendlyName);
        if (!friendly.contains(QLatin1String("COM"), Qt::CaseInsensitive)) continue;
        const QString name = portNameOf(friendly);
        if (!name.isEmpty()) names.append(name);
    }
    return names;
}

}  // namespace zirok::tester
