/*
 * Sends the print commands: text lines, messages, barcodes, a QR size query and the 0x65 and 0x66
 * field commands. Printed text goes through deviceText with a 56-character limit. The print
 * commands use printExchange with a 20 ms pause, while the query and field commands use a plain
 * exchange. When the link's active conversion flag is off, QR data is re-encoded as UTF-8 by a
 * local Windows-1251 to UTF-8 encoder.
 */
#include "protocol/commands/printing.hpp"

#include "platform/ansi_text.hpp"
#include "protocol/codepage.hpp"
#include "protocol/commands/command_support.hpp"

namespace zirok::protocol {

namespace {

constexpr std::uint8_t kPrintText = 0x40;
constexpr std::uint8_t kPrintBarcode = 0x41;
constexpr std::uint8_t kPrintMessage = 0x49;
constexpr std::uint8_t kCommand65 = 0x65;
constexpr std::uint8_t kCommand66 = 0x66;
constexpr std::uint8_t kGetQrSize = 0x88;

constexpr int kQrSymbology = 8;
constexpr int kQrSizeRequest = 5;
constexpr std::size_t kLineLimit = 56;
constexpr unsigned kPrintPauseMs = 20;

// Windows-1251 text as UTF-8. Every character of the code page lies in the
// basic plane, so one to three bytes each.
std::string windows1251ToUtf8(std::string_view text) {
    std::string out;
    // Twice the input size is a reserve guess; Cyrillic letters take two UTF-8 bytes each.
    out.reserve(text.size() * 2);
    for (const char16_t c : platform::ansiToWide(text)) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Sends one text parameter of the Fields kind; the caller decides whether it is converted first.
Result textCommand(RegisterSession& session, std::uint8_t code, std::string_view text) {
    if (!session.transportLoaded()) return result::NotConnected;
    detail::startRequest(session).appendText(text, TextKind::Fields);
    return session.exchange(code);
}

}  // namespace

Result PrintText(RegisterSession& session, const std::string& text, int attributes) {
    if (!session.transportLoaded()) return result::NotConnected;
    // An empty text returns Ok without sending anything, but only after the transport check.
    if (text.empty()) return result::Ok;
    auto& params = detail::startRequest(session);
    params.appendText(detail::deviceText(session, text, kLineLimit), TextKind::Printed);
    params.appendInt(attributes);
    // Always sent with packaged true, unlike the barcode and message commands, which take it from
    // the caller.
    return session.printExchange(kPrintText, true, {.pauseMs = kPrintPauseMs});
}

Result PrintBarcode(RegisterSession& session, int position, int width, int height, int symbology,
                    const std::string& data, bool packaged) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    params.appendInt(position);
    params.appendInt(width);
    params.appendInt(height);
    params.appendInt(symbology);
    // For QR with conversion off, the data is turned back from the device code page into
    // Windows-1251 text and then encoded as UTF-8. Other symbologies, or QR with conversion
    // active, are sent as given.
    if (symbology == kQrSymbology && !session.link().activeConversion()) {
        params.appendText(windows1251ToUtf8(fromDeviceText(data)), TextKind::Barcode);
    } else {
        params.appendText(data, TextKind::Barcode);
    }
    return session.printExchange(kPrintBarcode, packaged, {.pauseMs = kPrintPauseMs});
}

Result PrintMessage(RegisterSession& session, int attributes, const std::string& text,
                    bool packaged) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    // Fixed zero field before the attributes.
    params.appendInt(0);
    params.appendInt(attributes);
    params.appendText(detail::deviceText(session, text, kLineLimit), TextKind::Printed);
    return session.printExchange(kPrintMessage, packaged, {.pauseMs = kPrintPauseMs});
}

Result GetQrSize(RegisterSession& session, const std::string& text, FrameBuffer& answer) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    params.appendInt(kQrSizeRequest);
    // The text is sent as barcode data without the QR re-encoding PrintBarcode applies.
    params.appendText(text, TextKind::Barcode);
    const Result outcome = session.exchange(kGetQrSize);
    if (outcome == result::Ok) detail::copyAnswer(session, answer);
    return outcome;
}

Result Command65(RegisterSession& session, const std::string& fields) {
    return textCommand(session, kCommand65, fields);
}

Result Command66(RegisterSession& session, const std::string& fields) {
    // Only 0x66 converts its fields to the device code page; 0x65 sends them unchanged.
    return textCommand(session, kCommand66, toDeviceText(fields));
}

}  // namespace zirok::protocol
