/*
 * Reads and writes settings-table entries with 0x11 and 0x12, and wraps fixed tables in named
 * helpers. Flag words are changed by a read-modify-write, so bits the caller does not name keep
 * the value the register reported.
 */
#include "protocol/commands/table_commands.hpp"

#include <algorithm>
#include <optional>

#include "protocol/answer_fields.hpp"
#include "protocol/commands/command_support.hpp"

namespace zirok::protocol {

namespace {

constexpr std::uint8_t kReadTable = 0x11;
constexpr std::uint8_t kWriteTable = 0x12;

constexpr int kPrintOptionsTable = 1;
constexpr int kTable5 = 5;
constexpr int kPosNumberTable = 10;
constexpr int kHeaderTable = 30;
constexpr int kTrailerTable = 31;
constexpr int kPaymentNameTable = 32;
constexpr int kTaxNameTable = 40;
constexpr int kTaxRateTable = 41;
constexpr int kDepartmentNameTable = 50;

constexpr std::int64_t kLogoBit = 0x04;
constexpr std::int64_t kTable5Bit1 = 0x02;
constexpr int kTaxRateDecimals = 4;

// Field 0 of a table entry as an integer; nothing when the read failed or
// the field is not a number.
std::optional<std::int64_t> readTableInteger(RegisterSession& session, int table, int index,
                                             Result& outcome) {
    FrameBuffer answer;
    outcome = ReadTable(session, table, index, answer);
    if (outcome != result::Ok) return std::nullopt;
    // The answer is copied into a local buffer only on success. A field that does not parse as a
    // number gives nothing, while outcome stays Ok.
    return parseInteger(answerText(answer, 0));
}

}  // namespace

Result ReadTable(RegisterSession& session, int table, int index, FrameBuffer& answer) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    params.appendInt(table);
    params.appendInt(index);
    const Result outcome = session.exchange(kReadTable);
    if (outcome == result::Ok) detail::copyAnswer(session, answer);
    return outcome;
}

Result WriteTable(RegisterSession& session, int table, int index, std::int64_t value) {
    if (!session.transportLoaded()) return result::NotConnected;
    // A negative POS number is refused before startRequest, so nothing is sent.
    if (table == kPosNumberTable && value < 0) return result::NotConnected;
    auto& params = detail::startRequest(session);
    params.appendInt(table);
    params.appendInt(index);
    params.appendInt(value);
    return session.exchange(kWriteTable);
}

Result WriteTableText(RegisterSession& session, int table, int index, const std::string& text) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    params.appendInt(table);
    params.appendInt(index);
    // An empty value is sent as an empty field: that is how a line is cleared.
    detail::appendTextOrEmpty(params, detail::deviceText(session, text));
    return session.exchange(kWriteTable);
}

Result WriteTableOptionalText(RegisterSession& session, int table, int index,
                              const std::string& text) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    params.appendInt(table);
    params.appendInt(index);
    // appendText is used instead of appendTextOrEmpty, so an empty text adds no field at all.
    params.appendText(detail::deviceText(session, text));
    return session.exchange(kWriteTable);
}

std::int64_t ReadPosNumber(RegisterSession& session) {
    Result outcome = result::Ok;
    // Both a failed read and a non-numeric answer fall back to 1, and the outcome is discarded.
    return readTableInteger(session, kPosNumberTable, 0, outcome).value_or(1);
}

Result SetPosNumber(RegisterSession& session, std::int64_t number) {
    return WriteTable(session, kPosNumberTable, 0, number);
}

Result WriteHeaderLine(RegisterSession& session, int line, const std::string& text) {
    return WriteTableText(session, kHeaderTable, line, text);
}

Result WriteTrailerLine(RegisterSession& session, int line, const std::string& text) {
    return WriteTableText(session, kTrailerTable, line, text);
}

Result WritePaymentName(RegisterSession& session, int index, const std::string& name) {
    // Out-of-range indices are clamped, not refused. For example, 0 is sent as 1 and 20 as 15.
    return WriteTableText(session, kPaymentNameTable, std::clamp(index, 1, 15), name);
}

Result WriteTaxName(RegisterSession& session, int index, const std::string& name) {
    return WriteTableText(session, kTaxNameTable, std::clamp(index, 0, 5), name);
}

Result WriteTaxRate(RegisterSession& session, int index, std::int64_t rate) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    params.appendInt(kTaxRateTable);
    params.appendInt(std::clamp(index, 0, 5));
    params.appendDecimal(rate, detail::kCurrencyDecimals, kTaxRateDecimals);
    return session.exchange(kWriteTable);
}

Result WriteDepartmentName(RegisterSession& session, int index, const std::string& name) {
    return WriteTableText(session, kDepartmentNameTable, index, name);
}

Result ChangeTableFlags(RegisterSession& session, int table, std::int64_t setBits,
                        std::int64_t clearBits) {
    Result outcome = result::Ok;
    const auto word = readTableInteger(session, table, 0, outcome);
    // An Ok outcome with no word means the answer was not a number, and that case returns
    // NoAnswer. Nothing is written in either case.
    if (!word) return outcome != result::Ok ? outcome : result::NoAnswer;
    // Clearing is applied after setting, so a bit named in both masks ends up cleared. For
    // example, word 0x05 with clearBits 0x04 writes 0x01.
    return WriteTable(session, table, 0, (*word | setBits) & ~clearBits);
}

Result ClearTable5Bit1(RegisterSession& session) {
    return ChangeTableFlags(session, kTable5, 0, kTable5Bit1);
}

Result SetLogoFlag(RegisterSession& session, bool on) {
    return on ? ChangeTableFlags(session, kPrintOptionsTable, kLogoBit, 0)
              : ChangeTableFlags(session, kPrintOptionsTable, 0, kLogoBit);
}

}  // namespace zirok::protocol
