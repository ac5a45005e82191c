/*
 * Sends the shift and report commands, most of them with the cashier name as their only field.
 * Fiscal reports that take a long time to print use a 90-second time-out. The Z report also
 * refreshes the conversion flag before sending and, on success, sets the register's clock.
 */
#include "protocol/commands/reports.hpp"

#include "protocol/commands/clock_commands.hpp"
#include "protocol/commands/command_support.hpp"

namespace zirok::protocol {

namespace {

constexpr std::uint8_t kPrintXReport = 0x20;
constexpr std::uint8_t kPrintZReport = 0x21;
constexpr std::uint8_t kOpenShift = 0x23;
constexpr std::uint8_t kPrintSettlementReport = 0x59;
constexpr std::uint8_t kPrintPeriodicReport = 0x62;
constexpr std::uint8_t kPrintNumberedReport = 0x72;
constexpr std::uint8_t kCommandA0 = 0xA0;
constexpr std::uint8_t kCommandA1 = 0xA1;
constexpr int kLongReportTimeoutMs = 90000;
// The register asks for this access code before a fiscal report by dates.
constexpr std::string_view kPeriodicReportAccessCode = "71946";

Result cashierCommand(RegisterSession& session, std::uint8_t code, const std::string& cashier) {
    if (!session.transportLoaded()) return result::NotConnected;
    detail::startRequest(session).appendText(cashier);
    return session.exchange(code);
}

}  // namespace

Result PrintXReport(RegisterSession& session, const std::string& cashier) {
    return cashierCommand(session, kPrintXReport, cashier);
}

Result PrintZReport(RegisterSession& session, const std::string& cashier) {
    // This must happen before the request is built, so that the conversion used for this report
    // follows the current setting.
    session.link().setActiveConversion(session.link().conversionSetting());
    const Result outcome = cashierCommand(session, kPrintZReport, cashier);
    // The end of a shift is when the register's clock is brought to the
    // computer's.
    if (outcome == result::Ok) SetDateTimeFromComputer(session);
    return outcome;
}

Result OpenShift(RegisterSession& session, const std::string& cashier, int number) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    detail::appendTextOrEmpty(params, cashier);
    // Numbers 1..11 add no fields, so only the cashier is sent. Any other value, for example 0 or
    // 12, is sent as the third field after two empty ones.
    if (number < 1 || number > 11) {
        params.appendEmpty();
        params.appendEmpty();
        params.appendInt(number);
    }
    return session.exchange(kOpenShift);
}

Result PrintSettlementReport(RegisterSession& session, const std::string& cashier) {
    return cashierCommand(session, kPrintSettlementReport, cashier);
}

Result PrintPeriodicReport(RegisterSession& session, const ZirokDate& first,
                           const ZirokDate& second) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    // The fields are a leading 1, the first and last dates, and then the access code the register
    // requires for this report.
    params.appendInt(1);
    params.appendDate(first);
    params.appendDate(second);
    params.appendText(kPeriodicReportAccessCode);
    return session.exchange(kPrintPeriodicReport, {.timeoutMs = kLongReportTimeoutMs});
}

Result PrintNumberedReport(RegisterSession& session, std::int64_t start) {
    if (!session.transportLoaded()) return result::NotConnected;
    detail::startRequest(session).appendInt(start);
    return session.exchange(kPrintNumberedReport, {.timeoutMs = kLongReportTimeoutMs});
}

Result CommandA0(RegisterSession& session) {
    if (!session.transportLoaded()) return result::NotConnected;
    detail::startRequest(session);
    return session.exchange(kCommandA0);
}

Result CommandA1(RegisterSession& session) {
    if (!session.transportLoaded()) return result::NotConnected;
    detail::startRequest(session).appendInt(1);
    return session.exchange(kCommandA1, {.timeoutMs = kLongReportTimeoutMs});
}

}  // namespace zirok::protocol
