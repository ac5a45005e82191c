// DirectIO commands of the marking-code group: validating and confirming
// mark codes with the register, the fractional quantity of a marked item and
// the fiscal storage's verification keys.
//
// The code being sold and the last validation answer belong to the instance;
// the item state, quantity and modes sent with the dialogue are shared by the
// whole process. None of them is cleared after use: an application that skips
// setting the code validates the previous one again.
#include "service-object/directio_marking.hpp"

#include <fstream>
#include <string>

#include "interfaces/opos_constants.hpp"
#include "logging/client/log_folder.hpp"
#include "logging/client/logger.hpp"
#include "platform/ansi_text.hpp"
#include "platform/windows1251_literal.hpp"
#include "protocol/answer_fields.hpp"
#include "protocol/commands/mark_codes.hpp"
#include "protocol/commands/table_commands.hpp"
#include "protocol/text_helpers.hpp"

namespace zirok::so::dio::marking {

namespace {

using platform::Windows1251Literal;
using protocol::Result;
namespace result = protocol::result;

// Error texts handed to badParameter, stored as Windows-1251 literals. In order: a negative
// timeout is not allowed, there is no data, and the data ID in the parameter is not valid.
constexpr Windows1251Literal kNegativeTimeout{u8"Отрицательное значение таймаута не допустимо"};
constexpr Windows1251Literal kNoData{u8"Нет данных"};
constexpr Windows1251Literal kBadParamId{u8"Не допустимый ID данных в параметре"};

// Only request 0 goes to the register through MarkCodeRequest in readState. Every other number
// reads the state with ReadMarkCodeState.
constexpr int kRequestValidationState = 0;
constexpr int kRequestThree = 3;
// Requests 52 and 53 ask for the fiscal storage keys' state and start their update. The state
// request carries call.data as decimal text.
constexpr int kRequestKeyState = 52;
constexpr int kRequestKeyUpdate = 53;
// setOismTimeout writes the timeout in seconds to table 204. writeOismParam adds an ID of 1..3 to
// the 200 base, so it writes one of tables 201..203.
constexpr int kOismTimeoutTable = 204;
constexpr int kOismParamTable = 200;
// Appended directly to the log folder path, so the folder text must already end with its
// separator.
constexpr const char* kKeysDateFile = "fiscal_printer.info";

// Sent with validation and adding; shared by every instance in the process.
struct ProcessValues {
    // Parsed from the argument text of commands 227, 228, 237 and 244, then sent with validation
    // and adding until the next parse overwrites it.
    int itemState = 0;
    int quantityMode = 0;
    // Field 3 of the validation text, kept as text. When a fractional quantity was set, "/" and
    // that fraction are appended to it.
    std::string quantity;
    int workMode = 0;
    // Filled by 228 from the decision answer and by 237 from its own field 3.
    int validationState = 0;
};

// A function-local static, built on first use. Every service object in the process reads and
// writes this one object.
ProcessValues& shared() {
    static ProcessValues values;
    return values;
}

// Unlike shared(), this state belongs to the calling service object: the receipt mark code and the
// last validation buffer.
MarkCodeInstanceValues& instance(Call& call) {
    return call.so.markCode();
}

protocol::RegisterLink& link(Call& call) {
    return call.so.link();
}

// A list field read as an integer; 0 when it is not a number.
int intField(std::string_view text, std::size_t n) {
    // wholeNumber yields an optional, so a field that is missing or not numeric, such as "x",
    // becomes 0.
    return static_cast<int>(wholeNumber(listField(text, n)).value_or(0));
}

// Maps an Ok result to opos::SUCCESS and any other result through GetSystemError.
std::int32_t orError(Call& call, Result code) {
    return code == result::Ok ? opos::SUCCESS : call.so.GetSystemError(code);
}

// The four values of a validation, from 227 and 244.
void takeValidationFields(Call& call, std::string_view text) {
    // For example, field 3 "2" with a fractional quantity of "5" sends the quantity "2/5". The
    // fraction stays in pending and is appended again on every later parse until 226 replaces it.
    ProcessValues& v = shared();
    v.itemState = intField(text, 1);
    v.quantityMode = intField(text, 2);
    v.quantity = std::string(listField(text, 3));
    v.workMode = intField(text, 4);
    const std::u16string& fraction = call.pending.fractionalQuantity;
    if (!fraction.empty()) v.quantity += "/" + platform::wideToAnsi(fraction);
}

void traceValidation(Call& call) {
    const ProcessValues& v = shared();
    call.so.logInfo("MarkCodeValidation ReceiptMarkCode = " + instance(call).receiptMarkCode);
    call.so.logInfo("MarkCodeValidation itemState = " + std::to_string(v.itemState));
    call.so.logInfo("MarkCodeValidation quantity = " + v.quantity);
    call.so.logInfo("MarkCodeValidation quantityMode = " + std::to_string(v.quantityMode));
    call.so.logInfo("MarkCodeValidation workMode = " + std::to_string(v.workMode));
}

// Sends the instance's mark code with the shared values last parsed. If no fields were ever
// parsed, they keep their zero defaults.
Result validate(Call& call, protocol::FrameBuffer& answer) {
    const ProcessValues& v = shared();
    return protocol::MarkCodeValidation(call.session, instance(call).receiptMarkCode, v.itemState,
                                        v.quantity, v.quantityMode, v.workMode, answer);
}

// Answer fields 1..6 joined with ";"; missing ones stay empty.
std::string sixFields(const protocol::FrameBuffer& answer) {
    // For example, an answer with only two fields, "a" and "b", gives "a;b;;;;". Callers rely on
    // always getting six slots.
    std::string joined;
    for (std::size_t k = 1; k <= 6; ++k) {
        if (k > 1) joined += ';';
        joined += protocol::answerText(answer, k);
    }
    return joined;
}

// The separators of the copied validation answer's data: its last one is
// not part of the copy, so this is the number of fields less one.
std::size_t separatorsOf(const protocol::FrameBuffer& answer) {
    std::size_t count = 0;
    // Counting starts at byte 6 of the frame and stops at the first zero byte or at the buffer's
    // end. Each FS byte adds one.
    for (std::size_t i = 6; i < answer.size() && answer[i] != '\0'; ++i) {
        count += answer[i] == protocol::FS;
    }
    return count;
}

}  // namespace

// This code is read by commands 227, 228, 237 and 244. It is never cleared after use.
std::int32_t setReceiptMarkCode(Call& call) {
    instance(call).receiptMarkCode = argumentText(call);
    return opos::SUCCESS;
}

// Stored as UTF-16 in pending and converted to ANSI only when takeValidationFields appends it to
// the quantity.
std::int32_t setFractionalQuantity(Call& call) {
    call.pending.fractionalQuantity = call.text;
    return opos::SUCCESS;
}

std::int32_t markCodeValidation(Call& call) {
    // Every call parses the argument text. An empty text therefore resets the shared fields to 0
    // and the quantity to empty.
    takeValidationFields(call, argumentText(call));
    traceValidation(call);
    protocol::FrameBuffer answer{};
    const Result code = validate(call, answer);
    if (code != result::Ok) return call.so.GetSystemError(code);
    // The numeric value of the answer's first field is handed back through data, in addition to
    // the text buffer.
    call.data = static_cast<std::int32_t>(protocol::answerInteger(answer, 1));
    std::string buffer(protocol::answerText(answer, 1));
    // For example, with three fields the buffer is "f1;f2;f3". With a count of 0 or 1 the loop
    // does not run and only field 1 is kept.
    const std::size_t n = separatorsOf(answer);
    for (std::size_t k = 2; k <= n; ++k) {
        buffer += ';';
        buffer += protocol::answerText(answer, k);
    }
    // Kept for command 230 to read later. A failed validation returns earlier and leaves the
    // previous buffer in place.
    instance(call).validationBuffer = buffer;
    call.so.logInfo("MarkCodeValidation result = " + buffer);
    return opos::SUCCESS;
}

std::int32_t confirmMarkCode(Call& call) {
    // Any nonzero value, for example 5, becomes 1, so the register gets only 0 (reject) or 1
    // (accept).
    if (call.data != 0) call.data = 1;
    ProcessValues& v = shared();
    const std::string text = argumentText(call);
    v.itemState = intField(text, 1);
    v.quantityMode = intField(text, 2);
    call.so.logInfo("AddMarkCode ReceiptMarkCode = " + instance(call).receiptMarkCode);
    call.so.logInfo("AddMarkCode itemState = " + std::to_string(v.itemState));
    call.so.logInfo("AddMarkCode quantityMode = " + std::to_string(v.quantityMode));
    protocol::FrameBuffer answer{};
    Result code = protocol::MarkCodeDecision(call.session, call.data, answer);
    // A rejected code is gone from the register: there is nothing to add.
    if (code != result::Ok || call.data == 0) return call.so.GetSystemError(code);
    // The state that AddMarkCode sends comes from the register's decision answer, not from the
    // argument text. Field 3 is never read here.
    v.validationState = static_cast<int>(protocol::answerInteger(answer, 1));
    call.so.logInfo("ConfirmMarkCode validationState = " + std::to_string(v.validationState));
    code = protocol::AddMarkCode(call.session, instance(call).receiptMarkCode, v.itemState,
                                 v.validationState, v.quantityMode);
    return orError(call, code);
}

// The buffer is published both as the result text and, converted to wide text, in the
// CheckHealthText property.
std::int32_t getValidationBuffer(Call& call) {
    const std::string& buffer = instance(call).validationBuffer;
    call.so.logInfo("Get MarkCodeValidation buffer: " + buffer);
    call.so.props().setString(pidx::CheckHealthText, platform::ansiToWide(buffer));
    setResultText(call, buffer);
    return opos::SUCCESS;
}

namespace {

// For any request other than kRequestValidationState, the number itself is not sent.
// getMarkCodeState's 6 only selects the ReadMarkCodeState route.
std::int32_t readState(Call& call, int request, std::string_view traceText) {
    protocol::FrameBuffer answer{};
    const Result code = request == kRequestValidationState
                            ? protocol::MarkCodeRequest(call.session, request, "", answer)
                            : protocol::ReadMarkCodeState(call.session, answer);
    if (code != result::Ok) return call.so.GetSystemError(code);
    const std::string joined = sixFields(answer);
    setResultText(call, joined);
    call.so.logInfo(std::string(traceText) + joined);
    return opos::SUCCESS;
}

}  // namespace

std::int32_t getMarkCodeState(Call& call) {
    return readState(call, 6, "GetMarkCode validation state = ");
}

std::int32_t getValidationState(Call& call) {
    return readState(call, kRequestValidationState, "MarkCodeValidationState = ");
}

// The answer is discarded. Only the result code reaches the caller.
std::int32_t markCodeRequest3(Call& call) {
    protocol::FrameBuffer answer{};
    return orError(call, protocol::MarkCodeRequest(call.session, kRequestThree, "", answer));
}

std::int32_t setOismTimeout(Call& call) {
    // Checked before anything is sent, so a negative value never reaches the register.
    if (call.data < 0) return badParameter(call, kNegativeTimeout);
    const Result code = protocol::WriteTable(call.session, kOismTimeoutTable, 0, call.data);
    // The link's OISM timeout changes only after the register accepts the value. It is converted
    // to milliseconds, so 30 becomes 30000.
    if (code == result::Ok) link(call).setOismServerTimeout(call.data * 1000);
    return orError(call, code);
}

// Sends an accept decision without adding the code to the receipt, and returns the register's
// validation state through data.
std::int32_t saveMarkCode(Call& call) {
    protocol::FrameBuffer answer{};
    const Result code = protocol::MarkCodeDecision(call.session, 1, answer);
    if (code != result::Ok) return call.so.GetSystemError(code);
    call.data = static_cast<std::int32_t>(protocol::answerInteger(answer, 1));
    call.so.logInfo("SaveMarkCode validationState = " + std::to_string(call.data));
    return opos::SUCCESS;
}

// Adds the code with all three values taken from the argument text. No decision is sent first, so
// field 3 supplies the validation state.
std::int32_t addMarkCode(Call& call) {
    ProcessValues& v = shared();
    const std::string text = argumentText(call);
    v.itemState = intField(text, 1);
    v.quantityMode = intField(text, 2);
    v.validationState = intField(text, 3);
    call.so.logInfo("AddMarkCode ReceiptMarkCode = " + instance(call).receiptMarkCode);
    call.so.logInfo("AddMarkCode itemState = " + std::to_string(v.itemState));
    call.so.logInfo("AddMarkCode quantityMode = " + std::to_string(v.quantityMode));
    call.so.logInfo("AddMarkCode validationState = " + std::to_string(v.validationState));
    return orError(call, protocol::AddMarkCode(call.session, instance(call).receiptMarkCode,
                                               v.itemState, v.validationState, v.quantityMode));
}

std::int32_t getFnKeysState(Call& call) {
    protocol::FrameBuffer answer{};
    const Result code = protocol::MarkCodeRequest(call.session, kRequestKeyState,
                                                  std::to_string(call.data), answer);
    if (code != result::Ok) return call.so.GetSystemError(code);
    setResultText(call, protocol::answerText(answer, 1));
    call.so.logInfo("Fn keys state = " + std::to_string(call.data));
    return opos::SUCCESS;
}

// The key update can take longer than an ordinary request, so the key server's timeout is added
// for this one request. The saved value is restored before returning, whether the request failed
// or succeeded.
std::int32_t updateFnKeys(Call& call) {
    protocol::RegisterLink& l = link(call);
    const int saved = l.defaultTimeout();
    l.setDefaultTimeout(saved + l.okpServerTimeout());
    call.session.applyDefaultTimeout();
    protocol::FrameBuffer answer{};
    const std::int32_t rc = call.so.GetSystemError(
        protocol::MarkCodeRequest(call.session, kRequestKeyUpdate, "", answer));
    l.setDefaultTimeout(saved);
    call.session.applyDefaultTimeout();
    // The attempt is recorded whatever the key server answered.
    call.so.UpdateFnKeysDate();
    return rc;
}

// If the logger is absent, the process's current log folder is used. A missing file throws
// CallFailure, an empty file gives the "no data" error, and a trailing CR left by CRLF files is
// removed.
std::int32_t getFnKeysUpdateTime(Call& call) {
    logging::TLogger* logger = call.so.logger();
    const std::string path =
        (logger ? logger->LogFolder() : logging::currentLogFolder()) + kKeysDateFile;
    // The writer replaces the file whole (a rename), so one read sees one version.
    std::ifstream file(path, std::ios::binary);
    if (!file) throw CallFailure("Cannot read " + path);
    std::string line;
    if (!std::getline(file, line)) return badParameter(call, kNoData);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    setResultText(call, line);
    call.so.logInfo("FN keys update time: " + line);
    return opos::SUCCESS;
}

std::int32_t writeOismParam(Call& call) {
    // Only IDs 1..3 are accepted, so the written table is always 201, 202 or 203.
    if (call.data < 1 || call.data > 3) return badParameter(call, kBadParamId);
    const std::string value = argumentText(call);
    const Result code =
        protocol::WriteTableOptionalText(call.session, kOismParamTable + call.data, 0, value);
    if (code != result::Ok) return call.so.GetSystemError(code);
    call.so.logInfo("Saved OISM param = " + value);
    return opos::SUCCESS;
}

std::int32_t deleteMarkCode(Call& call) {
    const std::string text = argumentText(call);
    // An empty text keeps the previously parsed shared values. The stored code is then validated
    // again with them.
    if (!text.empty()) takeValidationFields(call, text);
    traceValidation(call);
    protocol::FrameBuffer answer{};
    Result code = validate(call, answer);
    if (code != result::Ok) return call.so.GetSystemError(code);
    // Rejecting with decision 0 after validating removes the code from the register.
    code = protocol::MarkCodeDecision(call.session, 0, answer);
    if (code != result::Ok) return call.so.GetSystemError(code);
    call.so.logInfo("Deleted mark code from KKT");
    return opos::SUCCESS;
}

}  // namespace zirok::so::dio::marking
