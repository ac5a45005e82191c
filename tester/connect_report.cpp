/*
 * Builds the lines shown for a printer after connecting or disconnecting and for a cash drawer,
 * reading OPOS properties by name from the device's OleObject in the order the lines appear.
 * appendStateLines adds the enable, claim, freeze and power lines each report shares. Numeric
 * codes appear as a number with their OposResultName, and empty strings in the list become blank
 * lines.
 */
#include "tester/connect_report.hpp"

#include "tester/code_pages.hpp"
#include "tester/opos_names.hpp"

namespace zirok::tester {

namespace {

QString numbered(std::int32_t n) {
    // Gives "<n> (<name>)" for a code.
    return QString::number(n) + QStringLiteral(" (") + QString::fromStdString(OposResultName(n)) +
           QStringLiteral(")");
}

// Only the name, for the open and claim results the caller passes in.
QString name(std::int32_t n) {
    return QString::fromStdString(OposResultName(n));
}

// The lines both reports of a device share, from DeviceEnabled on.
void appendStateLines(QStringList& lines, OleObject& device, const QString& claimNote) {
    lines << QStringLiteral("DeviceEnabled        : ") + boolText(device.getBool(u"DeviceEnabled"));
    // The connect report puts the claim result here; the other reports pass an empty note.
    lines << QStringLiteral("Claimed              : ") + boolText(device.getBool(u"Claimed")) +
                 claimNote;
    lines << QStringLiteral("FreezeEvents         : ") + boolText(device.getBool(u"FreezeEvents"));
    lines << QStringLiteral("PowerNotify          : ") + numbered(device.getInt(u"PowerNotify"));
    lines << QStringLiteral("PowerState           : ") + numbered(device.getInt(u"PowerState"));
    lines << QStringLiteral("CapPowerReporting    : ") +
                 numbered(device.getInt(u"CapPowerReporting"));
}

}  // namespace

QStringList printerConnectReport(OleObject& printer, std::int32_t openResult,
                                 std::int32_t claimResult) {
    QStringList lines;
    // The description arrives in code page 866 and is shown in 1251.
    lines << QStringLiteral("Driver OPOS : ") +
                 Cp866ToCp1251(printer.getText(u"DeviceDescription"));
    lines << QStringLiteral("DeviceControlVersion : ") +
                 QString::number(printer.getInt(u"ControlObjectVersion"));
    lines << QString();
    // The open and claim results come from the caller, as they are results of calls rather than
    // properties read here.
    lines << QStringLiteral("OpenError            : ") + name(openResult);
    lines << QStringLiteral("ErrorString          : ") + printer.getText(u"ErrorString");
    appendStateLines(lines, printer,
                     QStringLiteral(" (ClaimError=") + name(claimResult) + QStringLiteral(")"));
    lines << QStringLiteral("CapCoverSensor       : ") +
                 boolText(printer.getBool(u"CapCoverSensor"));
    lines << QStringLiteral("CapRecPresent        : ") +
                 boolText(printer.getBool(u"CapRecPresent"));
    lines << QStringLiteral("CapHasVatTable       : ") +
                 boolText(printer.getBool(u"CapHasVatTable"));
    lines << QStringLiteral("CapSetVatTable       : ") +
                 boolText(printer.getBool(u"CapSetVatTable"));
    lines << QStringLiteral("State                : ") + numbered(printer.getInt(u"State"));
    return lines;
}

QStringList printerDisconnectReport(OleObject& printer) {
    QStringList lines;
    lines << QStringLiteral("Driver OPOS : ") + printer.getText(u"DeviceDescription");
    lines << QString();
    appendStateLines(lines, printer, QString());
    lines << QStringLiteral("State                : ") + numbered(printer.getInt(u"State"));
    // Two trailing blank lines set this report apart from what follows it.
    lines << QString() << QString();
    return lines;
}

QStringList drawerReport(OleObject& drawer) {
    QStringList lines;
    lines << QStringLiteral("Driver OPOS : ") + drawer.getText(u"DeviceDescription");
    lines << QString();
    lines << QStringLiteral("ServiceObjectVersion : ") +
                 drawerVersionText(drawer.getInt(u"ServiceObjectVersion"));
    // The drawer also reports Enabled, read before the shared DeviceEnabled line.
    lines << QStringLiteral("Enabled              : ") + boolText(drawer.getBool(u"Enabled"));
    appendStateLines(lines, drawer, QString());
    lines << QStringLiteral("State                : ") + numbered(drawer.getInt(u"State"));
    return lines;
}

QString drawerVersionText(std::int32_t version) {
    // OPOS packs major, minor and build as 1000000 * major + 1000 * minor +
    // build; reading each "00" as a point instead turned 1010000 into "101..".
    // A closed drawer has no version to show.
    if (version == 0) return QStringLiteral("0");
    // Each part is unpadded: 1010000 gives "1.10.0" and 1014005 gives "1.14.5".
    return QStringLiteral("%1.%2.%3")
        .arg(version / 1000000)
        .arg(version / 1000 % 1000)
        .arg(version % 1000);
}

}  // namespace zirok::tester
