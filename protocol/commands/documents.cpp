/*
 * Builds the parameter lists of the document commands: opening, reopening, closing and cancelling
 * documents, and writing field lists and attributes into an open document. Each command checks the
 * transport, starts a fresh request on the session, appends its fields in a fixed order and
 * exchanges its code. The register reads fields by position, so empty values still take a place
 * through appendTextOrEmpty or appendEmpty. DocumentOpen and DocumentClose read and reset pending
 * values, while WriteFieldList and WriteRequisite go through printExchange instead of a plain
 * exchange.
 */
#include "protocol/commands/documents.hpp"

#include <string_view>

#include "platform/windows1251_literal.hpp"
#include "protocol/codepage.hpp"
#include "protocol/commands/command_support.hpp"
#include "protocol/text_helpers.hpp"

namespace zirok::protocol {

namespace {

constexpr std::uint8_t kWriteFieldList = 0x24;
constexpr std::uint8_t kDocumentOpen = 0x30;
constexpr std::uint8_t kDocumentClose = 0x31;
constexpr std::uint8_t kDocumentAnnul = 0x32;
constexpr std::uint8_t kCommand34 = 0x34;
constexpr std::uint8_t kDocumentOpenEx = 0x53;
constexpr std::uint8_t kWriteRequisite = 0x57;
constexpr std::uint8_t kCorrectionReceipt = 0x58;

// These bits are XORed, not ORed, into the first field of the open command, so a bit already set
// in the type or the pending open mode is cleared instead.
constexpr int kPackageFlag = 0x10;
constexpr int kOneShotFlag = 0x80;
constexpr int kDelayedTotalFlag = 0x100;
constexpr unsigned kClosePauseMs = 20;
// Longer buyer addresses are cut to 64 bytes of the narrowed text before conversion to the device
// code page.
constexpr std::size_t kBuyerAddressLimit = 64;
// These counts of pieces are always sent, however many pieces the input holds.
constexpr std::size_t kFieldListPieces = 18;
constexpr std::size_t kAdditionalAttributePieces = 4;
constexpr int kSumDecimals = 2;
// Either separator splits the lists: FS (0x1C) or ';'.
constexpr std::string_view kListSeparators = "\x1C;";

// A pending text as a field that keeps its place: converted, or a lone FS.
void appendPending(RegisterSession& session, const std::u16string& text) {
    // Writes to session.params() directly, so it must only be called after startRequest has begun
    // the request it belongs to.
    detail::appendTextOrEmpty(session.params(), detail::deviceText(session, detail::narrow(text)));
}

// Used for commands with no parameters: an empty request and the bare command code.
Result simpleCommand(RegisterSession& session, std::uint8_t code) {
    if (!session.transportLoaded()) return result::NotConnected;
    detail::startRequest(session);
    return session.exchange(code);
}

}  // namespace

Result DocumentOpen(RegisterSession& session, PendingValues& pending, int type, int second,
                    const std::string& cashier, std::int64_t number) {
    // Done before the transport check, so the active conversion flag is refreshed even when the
    // open returns NotConnected.
    session.link().setActiveConversion(session.link().conversionSetting());
    if (!session.transportLoaded()) return result::NotConnected;
    // Example: type 2 with open mode 0, package mode on and the delayed total set gives 2 ^ 0x10 ^
    // 0x100 = 0x112.
    int first = type ^ pending.documentOpenMode;
    if (session.link().packageMode()) first ^= kPackageFlag;
    if (pending.delayedTotal) first ^= kDelayedTotalFlag;
    if (pending.oneShot) {
        first ^= kOneShotFlag;
        // Cleared before the exchange, so the one-shot flag is used up even if the open fails.
        pending.oneShot = false;
    }
    auto& params = detail::startRequest(session);
    params.appendInt(first);
    params.appendInt(second);
    detail::appendTextOrEmpty(params, cashier);
    params.appendInt(number);
    // A negative tax system means none is pending; a set value is sent once and reset to -1 before
    // the exchange.
    if (pending.taxSystem >= 0) {
        params.appendInt(pending.taxSystem);
        pending.taxSystem = -1;
    } else {
        params.appendEmpty();
    }
    return session.exchange(kDocumentOpen);
}

Result DocumentOpenEx(RegisterSession& session, const PendingValues& pending, int type,
                      const std::string& cashier, std::int64_t posNumber, const ZirokDate& date,
                      const ZirokTime& time, std::int64_t reference) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    // Unlike DocumentOpen this ORs the package bit, so a type that already has 0x10 keeps it.
    params.appendInt(session.link().packageMode() ? (type | kPackageFlag) : type);
    params.appendInt(pending.department);
    detail::appendTextOrEmpty(params, detail::deviceText(session, cashier));
    // Fixed zero field between the cashier and the POS number.
    params.appendInt(0);
    params.appendInt(posNumber);
    params.appendDate(date);
    params.appendTime(time);
    // When reference is 0 the field is left out entirely rather than sent empty, so the request
    // ends after the time.
    if (reference != 0) params.appendInt(reference);
    return session.exchange(kDocumentOpenEx);
}

Result DocumentClose(RegisterSession& session, PendingValues& pending, bool cut, int closeFlags) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    // When cut is true, closeFlags is ignored and 0 is sent.
    params.appendInt(cut ? 0 : closeFlags);
    std::string address = detail::narrow(pending.buyerAddress);
    if (address.size() > kBuyerAddressLimit) address.resize(kBuyerAddressLimit);
    detail::appendTextOrEmpty(params, detail::deviceText(session, address));
    params.appendInt(pending.saleMode);
    appendPending(session, pending.saleModeText);
    // Two fields this command always leaves empty, holding later fields at their positions.
    params.appendEmpty();
    params.appendEmpty();
    // Pair A is sent before pair B, and each text is cleared right after it is appended, before
    // the exchange.
    for (auto* pair : {&pending.attributePairA, &pending.attributePairB}) {
        for (auto& text : *pair) {
            appendPending(session, text);
            text.clear();
        }
    }
    params.appendEmpty();
    // With no additional attributes nothing follows the empty field above; otherwise exactly four
    // pieces are sent and the list is cleared.
    if (!pending.additionalAttributes.empty()) {
        const std::string list = detail::narrow(pending.additionalAttributes);
        for (std::size_t k = 1; k <= kAdditionalAttributePieces; ++k) {
            detail::appendTextOrEmpty(
                params, detail::deviceText(session, splitKeeping(list, kListSeparators, k)));
        }
        pending.additionalAttributes.clear();
    }
    // Cleared whether or not the exchange succeeds; the sale mode number itself is not reset.
    pending.buyerAddress.clear();
    pending.saleModeText.clear();
    // Only this command in the file passes a pause option to the exchange.
    return session.exchange(kDocumentClose, {.pauseMs = kClosePauseMs});
}

Result DocumentAnnul(RegisterSession& session) {
    return simpleCommand(session, kDocumentAnnul);
}

Result Command34(RegisterSession& session) {
    return simpleCommand(session, kCommand34);
}

Result WriteFieldList(RegisterSession& session, const std::string& fields) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    // Exactly 18 fields are always appended, each converted to the device code page.
    for (std::size_t k = 1; k <= kFieldListPieces; ++k) {
        detail::appendTextOrEmpty(
            params, detail::deviceText(session, splitKeeping(fields, kListSeparators, k)));
    }
    return session.printExchange(kWriteFieldList, true);
}

Result WriteRequisite(RegisterSession& session, int tag, const std::string& value) {
    static constexpr platform::Windows1251Literal kBuyerEmail{u8"Эл.адр.покупателя: "};
    static constexpr platform::Windows1251Literal kBuyerPhone{u8"Тел.покупателя: "};
    static constexpr platform::Windows1251Literal kSenderAddress{u8"Адрес отправителя: "};
    if (!session.transportLoaded()) return result::NotConnected;

    // Tags other than 1008, 1117, 1057 and 1271 get a single space as label and flag 0.
    std::string_view label = " ";
    std::string shown = value;
    int flag = 0;
    switch (tag) {
        case 1008:
            // Tag 1008 picks its label by content: any '@' in the value means an e-mail, otherwise
            // a phone.
            label = value.find('@') != std::string::npos ? kBuyerEmail.view() : kBuyerPhone.view();
            break;
        case 1117:
            label = kSenderAddress;
            break;
        case 1057:
        case 1271:
            // For 1057 and 1271 the label stays a space, and only the printed value gets the
            // leading '#'.
            shown = "#" + value;
            flag = 64;
            break;
        default:
            break;
    }
    auto& params = detail::startRequest(session);
    params.appendInt(tag);
    params.appendInt(flag);
    // The labels are the driver's own Windows-1251 texts, so they always go
    // through the code page whatever the application's texts need.
    params.appendText(toDeviceText(label));
    params.appendText(detail::deviceText(session, shown));
    return session.printExchange(kWriteRequisite, true);
}

Result CorrectionReceipt(RegisterSession& session, const std::string& cashier,
                         std::int64_t firstSum, std::int64_t secondSum, int correctionType,
                         const ZirokDate& date, std::int64_t number) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    // The cashier is sent as given, not passed through deviceText as in DocumentOpenEx.
    detail::appendTextOrEmpty(params, cashier);
    // Both sums are rescaled by appendDecimal from detail::kCurrencyDecimals places to two.
    params.appendDecimal(firstSum, detail::kCurrencyDecimals, kSumDecimals);
    params.appendDecimal(secondSum, detail::kCurrencyDecimals, kSumDecimals);
    // Three fixed zero fields sit between the sums and the correction type.
    params.appendInt(0);
    params.appendInt(0);
    params.appendInt(0);
    params.appendInt(correctionType);
    params.appendDate(date);
    params.appendInt(number);
    return session.exchange(kCorrectionReceipt);
}

}  // namespace zirok::protocol
