// Non-fiscal documents with their text escapes, and the amount of a cash-in
// or cash-out document.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "interfaces/opos_constants.hpp"
#include "platform/ansi_text.hpp"
#include "platform/windows1251_literal.hpp"
#include "protocol/codepage.hpp"
#include "protocol/commands.hpp"
#include "service-object/error_text.hpp"
#include "service-object/method_trace.hpp"
#include "service-object/zirok_impl.hpp"

namespace zirok::so {

namespace {

using platform::Windows1251Literal;
namespace result = protocol::result;

// The extended-result text PrintNormal sets when it refuses the slip-feed escape.
constexpr Windows1251Literal kUnsupportedSequence{
    u8"Указанная последовательность не поддерживается"};
// The unit text sent with AddCashAmount; PrintRecCash decides whether it goes out converted or as
// it stands.
constexpr Windows1251Literal kRoubles{u8"руб."};

// Field values DocumentOpen gets when BeginNonFiscal opens a service document.
constexpr int kServiceDocument = 1;
constexpr int kServiceSecondField = 1;
constexpr int kCloseFlags = 1;
// PrintRecCash accepts only these two FptrFiscalReceiptType values; any other type is a wrong
// state.
constexpr std::int32_t kCashIn = 1;   // FPTR_RT_CASH_IN
constexpr std::int32_t kCashOut = 2;  // FPTR_RT_CASH_OUT

constexpr char kEscape = '\x1b';
// The escape that feeds a slip in: there is no slip station.
constexpr std::string_view kSlipFeed = "\x1b|0pI";

// True only when the text starts with ESC followed by "|"; shorter texts count as plain.
bool isEscape(const std::string& text) {
    return text.size() >= 2 && text[0] == kEscape && text[1] == '|';
}

// ESC "|" n "fT": the print attributes chosen by the digit n.
int fontAttributes(char digit) {
    // Digits 2 to 5 pick an attribute value; any other character, '1' included, gives 0, which is
    // plain print. For example, "\x1b|3fTHello" prints "Hello" with 0x20.
    switch (digit) {
        case '2':
            return 0x10;
        case '3':
            return 0x20;
        case '4':
            return 0x30;
        case '5':
            return 0x01;
        default:
            return 0;
    }
}

// Looks at the two characters at offset 3, so it matches only heads with exactly one digit after
// "|": "\x1b|1fC" matches, "\x1b|12fC" does not. The size test keeps compare from starting past
// the end of a three- or four-character text.
bool commandAt(const std::string& text, std::string_view command) {
    return text.size() >= 5 && text.compare(3, 2, command) == 0;
}

// A currency amount as the trace shows it: units with only the decimals
// that are not zero.
std::string currencyText(std::int64_t amount) {
    // Negates in unsigned arithmetic so the most negative int64 still yields its magnitude without
    // overflow.
    const std::uint64_t magnitude =
        amount < 0 ? 0 - static_cast<std::uint64_t>(amount) : static_cast<std::uint64_t>(amount);
    // Amounts are in 1/10000 units. For example, -12345000 has magnitude 12345000, which gives the
    // units "-1234" and the remainder 5000.
    std::string text = (amount < 0 ? "-" : "") + std::to_string(magnitude / 10000);
    // Adding 10000 and dropping the first digit pads the remainder to four digits: 50 becomes
    // "10050" and then "0050". Trimming trailing zeros then turns "5000" into "5", so -12345000 is
    // shown as "-1234.5".
    std::string fraction = std::to_string(magnitude % 10000 + 10000).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += "." + fraction;
    return text;
}

// Fixed 100 ms pause that EndNonFiscal makes before it does anything else.
void settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace

// Opens a service document only when the refreshed state is PS_MONITOR. DocumentOpen takes the
// pending document values and the configured cashier name. The state moves to PS_NONFISCAL only on
// Ok, so after a failed open the printer stays in monitor state and the mapped error is returned.
std::int32_t TSOZirok::BeginNonFiscal() {
    MethodTrace trace(*this, "BeginNonFiscal");
    resetErrorState();
    RefreshStatus();
    std::int32_t rc = opos::SUCCESS;
    if (printerState() == fptr::PS_MONITOR) {
        const protocol::Result code = protocol::DocumentOpen(
            session(), pending(), kServiceDocument, kServiceSecondField, options_.cashierName, 0);
        if (code == result::Ok) {
            setPrinterState(fptr::PS_NONFISCAL);
            sendStatusUpdate();
        }
        rc = GetSystemError(code);
    } else {
        rc = wrongState(false);
    }
    return rc;
}

// Converts the data to ANSI before tracing so the trace shows what is sent. The station is stored
// even when the call is then refused for a wrong state.
std::int32_t TSOZirok::PrintNormal(std::int32_t station, const std::u16string& data) {
    const std::string text = platform::wideToAnsi(data);
    MethodTrace trace(*this, "PrintNormal");
    trace.arg("Station", station);
    trace.quoted("Data", text);
    resetErrorState();
    props_.setNumber(pidx::FptrFiscalReceiptStation, station);
    // Computed before the state check; because only PS_NONFISCAL gets past that check, it is true
    // for every escape that reaches printBarcodeEscape.
    const bool inDocument = printerState() != fptr::PS_MONITOR;
    if (printerState() != fptr::PS_NONFISCAL) return trace.withoutEnd(wrongState(false));

    // Plain text is printed with attribute 0 and returns without trace.withoutEnd, unlike the
    // escape paths below.
    if (!isEscape(text)) return GetSystemError(protocol::PrintText(session(), text, 0));
    // Only an exact match is refused; the same escape followed by further text falls through the
    // checks below.
    if (text == kSlipFeed) {
        results_.setCode(opos::E_EXTENDED);
        results_.setExtended(efptr::BAD_ITEM_DESCRIPTION);
        results_.setText(kUnsupportedSequence.view());
        return trace.withoutEnd(opos::E_EXTENDED);
    }
    // Barcode escapes are tried first. Passing true lets UPC-A use the configured width and
    // height. When the text is not a barcode escape the call returns false and rc is ignored.
    if (std::int32_t rc = 0; printBarcodeEscape(text, true, inDocument, rc))
        return trace.withoutEnd(rc);
    // Prints what follows the five-character head, with attributes taken from the digit at index
    // 2.
    if (commandAt(text, "fT")) {
        // The register's refusal is mapped like every other one, so that
        // ResultCode never reads success for a line that was not printed.
        return trace.withoutEnd(GetSystemError(
            protocol::PrintText(session(), text.substr(5), fontAttributes(text[2]))));
    }
    // Only the digit 1 is accepted, and then nothing is sent. Any other fC digit falls through and
    // is printed as raw text.
    if (commandAt(text, "fC") && text[2] == '1')
        return trace.withoutEnd(GetSystemError(result::Ok));

    // Escapes not recognised above go to the register unchanged, ESC byte included.
    return GetSystemError(protocol::PrintText(session(), text, 0));
}

// Pauses before the state check. settleBeforeChange may answer the call itself, for example when
// an earlier change is still unresolved. DocumentClose takes the shared cut setting, and
// confirmChange settles a result that leaves it unclear whether the document closed.
std::int32_t TSOZirok::EndNonFiscal() {
    MethodTrace trace(*this, "EndNonFiscal");
    resetErrorState();
    settle();
    if (printerState() != fptr::PS_NONFISCAL) return trace.withoutEnd(wrongState(false));
    if (const auto settled = settleBeforeChange(*this, "EndNonFiscal"))
        return trace.withoutEnd(*settled);
    protocol::Result code =
        protocol::DocumentClose(session(), pending(), ctx().cutAfterDocument, kCloseFlags);
    // Shared by the confirmation's onDone and the Ok path, so both routes return the state to
    // monitor and report it.
    const auto closed = [this] {
        setPrinterState(fptr::PS_MONITOR);
        sendStatusUpdate();
    };
    Change change;
    change.operation = "EndNonFiscal";
    change.command = "DocumentClose";
    // Reads the register's document word; low four bits of zero mean no document is open, so the
    // close took effect. A word that cannot be read leaves the outcome Unknown.
    change.ask = [this](Finding& finding) {
        const auto doc = so::registerDocWord(*this, finding);
        if (!doc) return Outcome::Unknown;
        return (*doc & 0x0F) == 0 ? Outcome::Done : Outcome::NotDone;
    };
    change.onDone = closed;
    change.insideDocument = false;
    // The code confirmChange returns replaces the one DocumentClose gave, so a close confirmed by
    // the ask check can end as Ok.
    code = confirmChange(*this, code, std::move(change));
    if (code == result::Ok) closed();
    return GetSystemError(code);
}

// Adds a cash amount, in 1/10000 units, to an open cash-in or cash-out document.
std::int32_t TSOZirok::PrintRecCash(std::int64_t amount) {
    MethodTrace trace(*this, "PrintRecCash");
    trace.arg("Amount", [&] { return currencyText(amount); });
    resetErrorState();
    const std::int32_t type = props_.number(pidx::FptrFiscalReceiptType);
    if (type != kCashIn && type != kCashOut) return trace.withoutEnd(wrongState(false));
    // The register prints the unit in its own code page whichever way the
    // conversion setting stands; the link converts it when conversion is on.
    const std::string unit = link().activeConversion() ? std::string(kRoubles.view())
                                                       : protocol::toDeviceText(kRoubles.view());
    // Holds the raw amount. The same text names the change for settleBeforeChange and for
    // cashAmountChange.
    const std::string operation = "PrintRecCash " + std::to_string(amount);
    if (const auto settled = settleBeforeChange(*this, operation))
        return trace.withoutEnd(*settled);
    // cashAmountChange gets the current taken flag and a setter that marks the amount as added
    // once a confirmation finds it done; a direct Ok sets the flag just below.
    const protocol::Result code =
        confirmChange(*this, protocol::AddCashAmount(session(), unit, amount),
                      cashAmountChange(*this, operation, receipt_.cashAmountTaken,
                                       [this] { receipt_.cashAmountTaken = true; }));
    if (code == result::Ok) receipt_.cashAmountTaken = true;
    return GetSystemError(code);
}

}  // namespace zirok::so
