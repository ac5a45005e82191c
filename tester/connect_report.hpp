#pragma once
// The device report lines the tester writes when it connects and disconnects
// a device: one property a line, labels padded so the values line up.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "tester/ole_object.hpp"

namespace zirok::tester {

// The fiscal printer after Open and ClaimDevice, with their results.
QStringList printerConnectReport(OleObject& printer, std::int32_t openResult,
                                 std::int32_t claimResult);
// The fiscal printer after it was disabled, released and closed.
QStringList printerDisconnectReport(OleObject& printer);

// A cash drawer; "Enabled" is the control object's own flag as a hosted control.
QStringList drawerReport(OleObject& drawer);

// ServiceObjectVersion as major.minor.build: 1007000 is "1.7.0".
QString drawerVersionText(std::int32_t version);

}  // namespace zirok::tester
