/*
 * Prints text, messages and barcodes, handles the free-form 0x65 and QR 0x66 commands, and answers
 * a QR size query. Printing commands check the document state (mayPrintLoose, or an open document
 * for printText) and printer errors first, then write through tape::printDevice or printBarcode.
 * 0x34 and the QR size query only answer and are registered read-only.
 */
#include <algorithm>

#include "emulator/commands/command_support.hpp"
#include "emulator/commands/commands.hpp"
#include "emulator/device_errors.hpp"
#include "emulator/printouts.hpp"
#include "emulator/register_model.hpp"
#include "emulator/tape.hpp"

namespace zirok::emulator {

namespace {

constexpr std::uint8_t kCommand34 = 0x34;
constexpr std::uint8_t kPrintText = 0x40;
constexpr std::uint8_t kPrintBarcode = 0x41;
constexpr std::uint8_t kPrintMessage = 0x49;
constexpr std::uint8_t kCommand65 = 0x65;
constexpr std::uint8_t kCommand66 = 0x66;
constexpr std::uint8_t kGetQrSize = 0x88;

// Limits are on byte length, so multibyte text reaches 56 sooner than 56 characters.
constexpr std::size_t kLineWidth = 56;
constexpr std::size_t kMaxBarcodeData = 512;
constexpr int kQrSymbology = 8;
constexpr int kMaxBarModule = 8;
constexpr int kMaxBarHeight = 255;
constexpr int kMaxQrModule = 16;
constexpr int kDefaultQrModule = 4;

// Bytes a QR code of each version holds at the medium error correction level.
constexpr int kQrCapacity[] = {14,   26,   42,   62,   84,   106,  122,  152,  180,  213,
                               251,  287,  331,  362,  412,  450,  504,  560,  624,  666,
                               711,  779,  857,  911,  997,  1059, 1125, 1190, 1264, 1370,
                               1452, 1538, 1628, 1722, 1809, 1911, 1989, 2099, 2213, 2331};

// Something may be printed now: outside a document, or inside one that is not
// already in the storage waiting for its end.
bool mayPrintLoose(const RegisterState& state) {
    return !state.document || !state.document->awaitingClose;
}

// Unlike printMessage, this needs an open document. Field 0 is the text; field 1 must be an
// integer when present.
Reply printText(RegisterState& state, const Request& request) {
    if (!state.document || state.document->awaitingClose) {
        return failure(device_error::kWrongState);
    }
    const FieldReader fields(request);
    if (!fields.has(0) || fields.text(0).size() > kLineWidth || !fields.integerOr(1, 0)) {
        return failure(device_error::kBadParameter);
    }
    if (const std::uint8_t error = printerError(state)) return failure(error);
    tape::printDevice(state, fields.text(0));
    return answer({});
}

Reply printMessage(RegisterState& state, const Request& request) {
    if (!mayPrintLoose(state)) return failure(device_error::kWrongState);
    const FieldReader fields(request);
    // The printed text is field 2.
    if (fields.text(2).size() > kLineWidth || !fields.integerOr(1, 0)) {
        return failure(device_error::kBadParameter);
    }
    if (const std::uint8_t error = printerError(state)) return failure(error);
    tape::printDevice(state, fields.text(2));
    return answer({});
}

Reply barcodeCommand(RegisterState& state, const Request& request) {
    if (!mayPrintLoose(state)) return failure(device_error::kWrongState);
    const FieldReader fields(request);
    const auto symbology = fields.integer(3);
    // Symbology is field 3 (0..9, not 7) and the data field 4 (at most 512 bytes). The module is
    // field 1: up to 16 for QR and 8 for other codes. Height is field 2 (1..255) for non-QR codes
    // and is forced to 0 for QR.
    if (!symbology || *symbology < 0 || *symbology > 9 || *symbology == 7 || !fields.has(4) ||
        fields.text(4).size() > kMaxBarcodeData) {
        return failure(device_error::kBadParameter);
    }
    // A QR code's size is its module alone; other codes have a bar width and height.
    const bool qr = *symbology == kQrSymbology;
    const auto module = fields.integer(1);
    const auto height = qr ? std::optional<std::int64_t>(0) : fields.integer(2);
    if (!module || *module < 1 || *module > (qr ? kMaxQrModule : kMaxBarModule) || !height ||
        (!qr && (*height < 1 || *height > kMaxBarHeight))) {
        return failure(device_error::kBadParameter);
    }
    if (const std::uint8_t error = printerError(state)) return failure(error);
    // printBarcode refusing the data also answers bad parameter.
    if (!printBarcode(state, static_cast<int>(*symbology), fields.text(4),
                      static_cast<int>(*module), static_cast<int>(*height))) {
        return failure(device_error::kBadParameter);
    }
    return answer({});
}

// Free-form output: numeric fields only set up the layout, texts are printed.
Reply command65(RegisterState& state, const Request& request) {
    if (!mayPrintLoose(state)) return failure(device_error::kWrongState);
    // If every field is an integer or empty, nothing prints and the printer is not checked.
    // Example: {"1", "", "2"} answers at once, while {"1", "ABC"} prints both "1" and "ABC".
    const bool layoutOnly =
        std::all_of(request.fields.begin(), request.fields.end(),
                    [](const std::string& f) { return parseInteger(f) || f.empty(); });
    if (layoutOnly) return answer({});
    if (const std::uint8_t error = printerError(state)) return failure(error);
    for (const std::string& field : request.fields) {
        if (!field.empty()) tape::printDevice(state, field);
    }
    return answer({});
}

// A QR code: its data is the last field, a caption beside it the fifth, its
// module size the second (a size outside what the register draws keeps the
// default, as hosts send 0 there).
Reply command66(RegisterState& state, const Request& request) {
    if (!mayPrintLoose(state)) return failure(device_error::kWrongState);
    const auto& fields = request.fields;
    // Searches from the end for the last non-empty field.
    auto data = std::find_if(fields.rbegin(), fields.rend(),
                             [](const std::string& f) { return !f.empty(); });
    // Needs at least 3 fields and some non-empty data.
    if (fields.size() < 3 || data == fields.rend() || data->size() > kMaxBarcodeData) {
        return failure(device_error::kBadParameter);
    }
    // A missing, non-numeric or out-of-range module (e.g. 0) falls back to 4.
    const auto module = parseInteger(fields[1]);
    if (const std::uint8_t error = printerError(state)) return failure(error);
    if (!printBarcode(state, kQrSymbology, *data,
                      module && *module >= 1 && *module <= kMaxQrModule ? static_cast<int>(*module)
                                                                        : kDefaultQrModule,
                      0)) {
        return failure(device_error::kBadParameter);
    }
    // The caption is printed only with more than 5 fields, and only if field 4 is not the data
    // field itself (compared by address).
    if (fields.size() > 5 && !fields[4].empty() && &fields[4] != &*data) {
        tape::printDevice(state, fields[4]);
    }
    return answer({});
}

// Field 0 is the module size (1..16) and field 1 the data; the result is the side in dots.
// Example: 30 bytes, module 4: the first capacity ≥ 30 is 42 at index 2, so version 3 gives 17+12
// = 29 modules and 116 dots. Data over 2331 bytes is refused.
Reply getQrSize(RegisterState&, const Request& request) {
    const FieldReader fields(request);
    const auto module = fields.integer(0);
    const std::size_t length = fields.text(1).size();
    if (!module || *module < 1 || *module > kMaxQrModule || length == 0) {
        return failure(device_error::kBadParameter);
    }
    const int* version =
        std::find_if(std::begin(kQrCapacity), std::end(kQrCapacity),
                     [length](int capacity) { return capacity >= static_cast<int>(length); });
    if (version == std::end(kQrCapacity)) return failure(device_error::kBadParameter);
    // A QR symbol of version v has 17 + 4v modules per side.
    const int modules = 17 + 4 * static_cast<int>(version - std::begin(kQrCapacity) + 1);
    return answer({std::to_string(modules * *module)});
}

}  // namespace

void definePrintCommands(RegisterModel& model) {
    // Answers empty without doing anything.
    model.define(
        kCommand34, CommandKind::Plain, [](RegisterState&, const Request&) { return answer({}); },
        Access::ReadOnly);
    model.define(kPrintText, CommandKind::Print, printText);
    model.define(kPrintBarcode, CommandKind::Print, barcodeCommand);
    model.define(kPrintMessage, CommandKind::Print, printMessage);
    model.define(kCommand65, CommandKind::Plain, command65);
    model.define(kCommand66, CommandKind::Plain, command66);
    model.define(kGetQrSize, CommandKind::Plain, getQrSize, Access::ReadOnly);
}

}  // namespace zirok::emulator
