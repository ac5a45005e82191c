// The register's clock and its header and trailer lines.
#include <cstdint>
#include <string>

#include "interfaces/opos_constants.hpp"
#include "platform/ansi_text.hpp"
#include "protocol/commands.hpp"
#include "service-object/date_fields.hpp"
#include "service-object/method_trace.hpp"
#include "service-object/zirok_impl.hpp"

namespace zirok::so {

namespace {

// Dates shorter than this carry a two-digit year (DDMMYYhhmm); longer ones
// a four-digit year (DDMMYYYYhhmm), of which the register keeps the last two.
constexpr std::size_t kFourDigitYearLength = 12;

// Two characters from `first` as a decimal number.
std::uint8_t pair(const std::u16string& text, std::size_t first) {
    // Parses two characters at first through dateField; the result is narrowed to 8 bits.
    return static_cast<std::uint8_t>(dateField(text, first, 2));
}

}  // namespace

// The string's length picks the layout. For example, "3112241530" (10 characters) gives day 31,
// month 12, year 24, 15:30, and "311220241530" (12 characters) reads the year at offset 6 as 24.
// The register gets no seconds.
std::int32_t TSOZirok::SetDate(const std::u16string& date) {
    MethodTrace trace(*this, "SetDate");
    trace.line([&] { return "Date: " + platform::wideToAnsi(date); });
    resetErrorState();
    // Any length below 12, including 11, is read with a two-digit year.
    const bool shortYear = date.size() < kFourDigitYearLength;
    protocol::ZirokDate day;
    protocol::ZirokTime time;
    day.Day = pair(date, 0);
    day.Month = pair(date, 2);
    day.Year = pair(date, shortYear ? 4 : 6);
    const std::size_t clock = shortYear ? 6 : 8;
    time.Hour = pair(date, clock);
    time.Min = pair(date, clock + 2);
    trace.line([&] { return "ZirokDate.Day: " + std::to_string(day.Day); });
    trace.line([&] { return "ZirokDate.Month: " + std::to_string(day.Month); });
    trace.line([&] { return "ZirokDate.Year: " + std::to_string(day.Year); });
    trace.line([&] { return "ZirokTime.Hour: " + std::to_string(time.Hour); });
    trace.line([&] { return "ZirokTime.Min: " + std::to_string(time.Min); });
    return GetSystemError(protocol::SetDateTime(session(), day, time));
}

std::int32_t TSOZirok::SetHeaderLine(std::int32_t lineNumber, const std::u16string& text,
                                     bool /*doubleWidth*/) {
    const std::string line = platform::wideToAnsi(text);
    MethodTrace trace(*this, "SetHeaderLine");
    trace.arg("LineNumber", lineNumber);
    trace.quoted("Text", line);
    resetErrorState();
    // Texts with framing bytes are refused before anything is sent, and that refusal is returned
    // as is.
    if (auto refused = refuseFramingBytes("Text", line)) return *refused;
    return GetSystemError(protocol::WriteHeaderLine(session(), lineNumber - 1, line));
}

std::int32_t TSOZirok::SetTrailerLine(std::int32_t lineNumber, const std::u16string& text,
                                      bool doubleWidth) {
    const std::string line = platform::wideToAnsi(text);
    MethodTrace trace(*this, "SetTrailerLine");
    trace.arg("LineNumber", lineNumber);
    trace.quoted("Text", line);
    // The flag is only traced; WriteTrailerLine never receives it.
    trace.arg("DoubleWidth", doubleWidth ? "True" : "False");
    resetErrorState();
    if (auto refused = refuseFramingBytes("Text", line)) return *refused;
    const protocol::Result code = protocol::WriteTrailerLine(session(), lineNumber - 1, line);
    // SUCCESS is kept for Ok, so GetSystemError runs only on failure.
    std::int32_t rc = opos::SUCCESS;
    if (code != protocol::result::Ok) {
        rc = GetSystemError(code);
    }
    // The extra report is written only for a failing write while tracing is on, and it reads the
    // properties as GetSystemError left them. A refusal of framing bytes returns earlier and
    // writes no such report.
    if (rc != opos::SUCCESS && trace.on()) {
        std::string report = "Exiting and";
        report += "\r\n\tSet Result := " + std::to_string(rc);
        report +=
            "\r\n\tSet CommonPropertyNumber[PIDX_ResultCode] := " + std::to_string(results_.code());
        report += "\r\n\tSet CommonPropertyNumber[PIDX_ResultCodeExtended] := " +
                  std::to_string(results_.extended());
        report += "\r\n\tSet CommonPropertyString[PIDX_CheckHealthText] := '" +
                  platform::wideToAnsi(props_.string(pidx::CheckHealthText)) + "'";
        report +=
            "\r\n\tSet PropertyNumber[PIDXFptr_ErrorLevel] := " + std::to_string(results_.level());
        report += "\r\n\tSet PropertyString[PIDXFptr_ErrorString] := '" +
                  platform::wideToAnsi(props_.string(pidx::FptrErrorString)) + "'";
        logError(report);
    }
    return rc;
}

}  // namespace zirok::so
