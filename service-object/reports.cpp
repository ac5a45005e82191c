// Shift reports, fiscal reports by number and by period, and the reset of a
// document left open on the register.
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>

#include "interfaces/opos_constants.hpp"
#include "platform/ansi_text.hpp"
#include "protocol/commands.hpp"
#include "service-object/date_fields.hpp"
#include "service-object/method_trace.hpp"
#include "service-object/zirok_impl.hpp"

namespace zirok::so {

namespace {

namespace result = protocol::result;

constexpr std::int32_t kReportOrdinal = 1;     // FPTR_RT_ORDINAL
constexpr std::int32_t kReportEodOrdinal = 3;  // FPTR_RT_EOD_ORDINAL
constexpr std::int64_t kDocTypeMask = 0x0F;
constexpr std::int64_t kDocNonFiscal = 1;
constexpr protocol::Result kWrongRegisterState{1};

// The register gives the open document a moment to settle before it is asked
// about it again.
void settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// A Z report refused by the fiscal storage itself (its state, its exchange)
// is finished by the register's recovery command instead.
bool storageRefusal(protocol::Result result) {
    const auto code = result.value();
    return (code >= 66 && code <= 70) || (code >= 74 && code <= 75);
}

// The leading digits of a report number ("25", "25-30" and "25abc" all give
// 25); none gives 0. A number too long for the register stays at the largest
// value rather than wrapping round into an unrelated document number.
std::int64_t leadingNumber(const std::u16string& text) {
    constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') break;
        const int digit = c - u'0';
        value = value > (kLargest - digit) / 10 ? kLargest : value * 10 + digit;
    }
    return value;
}

// DDMMYY or DDMMYYYY: the register wants the year within its century either
// way, so a four-digit year is not cut to a byte of something else.
protocol::ZirokDate periodDate(const std::u16string& text) {
    protocol::ZirokDate date;
    date.Day = static_cast<std::uint8_t>(dateField(text, 0, 2) % 256);
    date.Month = static_cast<std::uint8_t>(dateField(text, 2, 2) % 256);
    date.Year = static_cast<std::uint8_t>(dateField(text, 4, 4) % 100);
    return date;
}

// Every report first clears a document the register still holds open; a
// document that cannot be cleared stops the report.
std::int32_t prepareReport(TSOZirok& so) {
    if (so.printerState() == fptr::PS_MONITOR) return opos::SUCCESS;
    return so.ResetPrinter();
}

}  // namespace

std::int32_t TSOZirok::ResetPrinter() {
    MethodTrace trace(*this, "ResetPrinter");
    resetErrorState();
    settle();
    protocol::Result code = protocol::GetStatus(session(), status_);
    if (code == result::Ok) {
        const std::int64_t open = status_.doc & kDocTypeMask;
        if (open == kDocNonFiscal) {
            code = protocol::DocumentClose(session(), pending(), false, 1);
        } else if (open > kDocNonFiscal) {
            logInfo("(status.doc and 15) > 1 => Call DocumentAnnul");
            code = protocol::DocumentAnnul(session());
        }
    }
    if (code == result::Ok) {
        setPrinterState(fptr::PS_MONITOR);
        sendStatusUpdate();
    }
    return GetSystemError(code);
}

std::int32_t TSOZirok::PrintXReport() {
    MethodTrace trace(*this, "PrintXReport");
    resetErrorState();
    RefreshStatus();
    if (const auto settled = settleBeforeChange(*this, "PrintXReport"))
        return trace.withoutEnd(*settled);
    if (const std::int32_t rc = prepareReport(*this); rc != opos::SUCCESS)
        return trace.withoutEnd(rc);
    Change change;
    change.operation = "PrintXReport";
    change.command = "PrintXReport";
    // No query tells whether the report printed; it stores and moves nothing.
    change.ask = [this](Finding& finding) {
        so::registerDocWord(*this, finding);
        return Outcome::Unknown;
    };
    change.insideDocument = false;
    change.paperOnly = true;
    return GetSystemError(confirmChange(
        *this, protocol::PrintXReport(session(), options_.cashierName), std::move(change)));
}

std::int32_t TSOZirok::PrintZReport() {
    MethodTrace trace(*this, "PrintZReport");
    resetErrorState();
    RefreshStatus();
    if (const std::int32_t rc = prepareReport(*this); rc != opos::SUCCESS)
        return trace.withoutEnd(rc);
    protocol::Result code = kWrongRegisterState;
    if (GetPropertyNumber(pidx::FptrDayOpened) == 1) {
        code = protocol::PrintZReport(session(), options_.cashierName);
        code = reconcileLost(code, "PrintZReport", [this](std::string& how) {
            protocol::Status status;
            const protocol::Result read = protocol::GetStatus(session(), status);
            how = "status flags = " + std::to_string(status.flags);
            if (read != result::Ok) return Carried::Unknown;
            return (status.flags & 0x04) == 0 ? Carried::Yes : Carried::No;
        });
        if (storageRefusal(code)) code = protocol::CommandA0(session());
        if (code == result::Ok) props_.setNumber(pidx::FptrDayOpened, 0);
    }
    return GetSystemError(code);
}

std::int32_t TSOZirok::PrintReport(std::int32_t reportType, const std::u16string& startNum,
                                   const std::u16string& endNum) {
    MethodTrace trace(*this, "PrintReport");
    trace.arg("ReportType", reportType);
    trace.quoted("StartNum", startNum);
    trace.quoted("EndNum", endNum);
    resetErrorState();
    if (reportType != kReportOrdinal && reportType != kReportEodOrdinal) return notSupported();
    if (const std::int32_t rc = prepareReport(*this); rc != opos::SUCCESS)
        return trace.withoutEnd(rc);
    const std::int64_t start = leadingNumber(startNum);
    std::int64_t end = leadingNumber(endNum);
    if (end == 0) end = start;
    // The register reports from one number on; the end only decides whether
    // numbers were given at all.
    const protocol::Result code = start != 0 || end != 0
                                      ? protocol::PrintNumberedReport(session(), start)
                                      : protocol::CommandA1(session());
    return GetSystemError(code);
}

std::int32_t TSOZirok::PrintperiodicTotalsReport(const std::u16string& date1,
                                                 const std::u16string& date2) {
    MethodTrace trace(*this, "PrintPeriodicTotalsReport");
    trace.quoted("Date1", date1);
    trace.quoted("Date2", date2);
    resetErrorState();
    const protocol::ZirokDate first = periodDate(date1);
    const protocol::ZirokDate second = periodDate(date2);
    return GetSystemError(protocol::PrintPeriodicReport(session(), first, second));
}

}  // namespace zirok::so
