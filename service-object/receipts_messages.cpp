// Free text and barcodes inside (or outside) a receipt, and voiding the
// whole receipt.
#include <string>

#include "interfaces/opos_constants.hpp"
#include "platform/ansi_text.hpp"
#include "protocol/commands.hpp"
#include "service-object/method_trace.hpp"
#include "service-object/zirok_impl.hpp"

namespace zirok::so {

namespace {

// True when the two characters after the style digit read "fT", as in ESC, '|', digit, 'f', 'T';
// the caller has already matched the first two characters.
bool fontEscapeAt4(std::string_view message) {
    return message.substr(3, 2) == "fT";
}

}  // namespace

// Barcode escapes are tried first and end the call with their own result. Otherwise a leading font
// escape picks the attribute bits and is cut off, the remaining text is checked for framing bytes,
// and PrintMessage sends it.
std::int32_t TSOZirok::PrintRecMessage(const std::u16string& message) {
    std::string text = platform::wideToAnsi(message);
    MethodTrace trace(*this, "PrintRecMessage");
    trace.quoted("Message_", text);
    resetErrorState();
    // Any state other than monitor counts as being inside a document. The flag goes to both the
    // barcode and the message command.
    const bool inDocument = printerState() != fptr::PS_MONITOR;

    int attributes = 0;
    if (text.size() >= 2 && text[0] == '\x1b' && text[1] == '|') {
        std::int32_t barcode = opos::SUCCESS;
        // When printBarcodeEscape handles the text, it returns true with its result in barcode.
        // That result is returned as it stands and no message is printed.
        if (printBarcodeEscape(text, false, inDocument, barcode)) return trace.withoutEnd(barcode);
        if (fontEscapeAt4(text)) {
            bool known = true;
            // For example, "\x1b|3fTTotal" sends "Total" with attributes 0x20. A digit outside 1
            // to 5 leaves the escape in the text and the attributes at 0.
            switch (text[2]) {
                case '1':
                    attributes = 0;
                    break;
                case '2':
                    attributes = 0x10;
                    break;
                case '3':
                    attributes = 0x20;
                    break;
                case '4':
                    attributes = 0x30;
                    break;
                case '5':
                    attributes = 1;
                    break;
                default:
                    known = false;
                    break;
            }
            // Five characters: ESC, '|', the digit, 'f' and 'T'.
            if (known) text.erase(0, 5);
        }
    }
    // The check runs after the strip, so the ESC of a recognised font escape is never refused. An
    // unrecognised escape stays in the text and is checked with it.
    if (auto refused = refuseFramingBytes("Message", text, protocol::TextKind::Printed))
        return trace.withoutEnd(*refused);
    const protocol::Result code = protocol::PrintMessage(session(), attributes, text, inDocument);
    return GetSystemError(code);
}

std::int32_t TSOZirok::PrintRecVoid(const std::u16string& description) {
    MethodTrace trace(*this, "PrintRecVoid");
    trace.quoted("Description", description);
    resetErrorState();
    if (const auto settled = settleBeforeChange(*this, "PrintRecVoid", true))
        return trace.withoutEnd(*settled);
    std::int32_t result = opos::SUCCESS;
    const protocol::Result code = protocol::GetStatus(session(), status_);
    if (code != protocol::result::Ok) {
        result = GetSystemError(code);
    } else if ((status_.doc & 0x0F) > 1) {
        logInfo("(status.doc and 15) > 1 => Call DocumentAnnul");
        protocol::Result code = protocol::DocumentAnnul(session());
        const auto annulled = [this] {
            setPrinterState(fptr::PS_MONITOR);
            sendStatusUpdate();
        };
        Change change;
        change.operation = "PrintRecVoid";
        change.command = "DocumentAnnul";
        // confirmChange uses this question when the annul's answer was lost. A low nibble of 0
        // means no document is left open, so the annul was carried out.
        change.ask = [this](Finding& finding) {
            const auto doc = so::registerDocWord(*this, finding);
            if (!doc) return Outcome::Unknown;
            return (*doc & 0x0F) == 0 ? Outcome::Done : Outcome::NotDone;
        };
        change.onDone = annulled;
        code = confirmChange(*this, code, std::move(change));
        result = GetSystemError(code);
        // The monitor state is set here once the mapped result is success. The same lambda is also
        // handed over as the change's onDone.
        if (result == opos::SUCCESS) annulled();
    }
    return result;
}

}  // namespace zirok::so
