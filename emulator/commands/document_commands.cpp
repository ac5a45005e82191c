/*
 * Handles the register's document commands: open, open again from a stored receipt, close, annul,
 * write requisite and print a field list, all acting on RegisterState. Both open commands parse
 * their fields into an Opening, and openDocument checks it, stores state.document and prints the
 * head. documentClose picks a path by document type. A receipt is written to the fiscal storage
 * and counted before its end is printed. If the paper is out, the document stays with
 * awaitingClose set, and a later close prints just the end from the stored record. finishDocument
 * clears the document together with the marking state bound to it.
 */
#include "emulator/commands/command_support.hpp"
#include "emulator/commands/commands.hpp"
#include "emulator/device_errors.hpp"
#include "emulator/fiscal_storage.hpp"
#include "emulator/printouts.hpp"
#include "emulator/receipt_math.hpp"
#include "emulator/register_model.hpp"
#include "emulator/tape.hpp"

namespace zirok::emulator {

namespace {

constexpr std::uint8_t kWriteFieldList = 0x24;
constexpr std::uint8_t kDocumentOpen = 0x30;
constexpr std::uint8_t kDocumentClose = 0x31;
constexpr std::uint8_t kDocumentAnnul = 0x32;
constexpr std::uint8_t kDocumentOpenEx = 0x53;
constexpr std::uint8_t kWriteRequisite = 0x57;

// The close flags' first bit leaves the paper uncut; 0, as the driver sends
// it while cutting after a document is on, cuts.
constexpr std::uint32_t kNoCutFlag = 0x01;
constexpr std::size_t kMaxClosingText = 128;
constexpr std::size_t kMaxBuyerAddress = 64;
constexpr std::size_t kMaxRequisite = 256;
// The one nonzero flag value writeRequisite accepts.
constexpr int kHiddenRequisite = 64;

// Values common to both open commands. first holds the document type in its low bits plus open
// flags, taxSystem -1 means none was given, and reference is set only by the re-issue form.
struct Opening {
    std::uint32_t first = 0;
    int department = 1;
    std::string cashier;
    std::int64_t number = 0;
    int taxSystem = -1;
    std::int64_t reference = 0;
};

Reply openDocument(RegisterState& state, const Opening& opening) {
    // A document opens only after the work day has started and while no other document is open.
    if (!state.workDayStarted || state.document) return failure(device_error::kWrongState);
    const auto type = static_cast<DocumentType>(opening.first & status_bit::kDocTypeMask);
    // The type must lie between Service and PurchaseReturn in DocumentType's order.
    const bool known = type >= DocumentType::Service && type <= DocumentType::PurchaseReturn;
    // Any bit outside the type mask and the known open flags is refused, and so is a tax system
    // outside -1..5.
    if (!known || (opening.first & ~(status_bit::kDocTypeMask | open_flag::kAll)) != 0 ||
        opening.taxSystem < -1 || opening.taxSystem > 5) {
        return failure(device_error::kBadParameter);
    }
    // Only the tax systems the storage was registered for.
    if (opening.taxSystem >= 0 && (state.identity.taxSystems >> opening.taxSystem & 1) == 0) {
        // Example: taxSystem 2 passes only when bit 2 (value 4) of identity.taxSystems is set; -1
        // skips this check.
        return failure(device_error::kBadParameter);
    }
    // A register that is not fiscal can open service documents alone.
    if (type != DocumentType::Service && !state.identity.fiscal) {
        return failure(device_error::kWrongState);
    }
    // The printer is checked before ensureShiftOpen, so a printer fault leaves the shift
    // untouched.
    if (const std::uint8_t error = printerError(state)) return failure(error);
    if (type != DocumentType::Service) {
        if (const std::uint8_t error = ensureShiftOpen(state, opening.cashier)) {
            return failure(error);
        }
    }
    Document document;
    document.type = type;
    document.flags = opening.first & open_flag::kAll;
    document.department = opening.department;
    document.cashier = opening.cashier;
    document.number = opening.number;
    document.taxSystem = opening.taxSystem;
    document.reference = opening.reference;
    // The document is stored first, and the head is printed from the stored copy.
    state.document = std::move(document);
    printDocumentHead(state, *state.document);
    return answer({});
}

// Field 0 (type and flags) is required and must not be negative. Department (1) defaults to 1,
// cashier is field 2, number (3) defaults to 0 and tax system (4) to -1. An empty result from
// integerOr refuses the command.
Reply documentOpen(RegisterState& state, const Request& request) {
    const FieldReader fields(request);
    const auto first = fields.integer(0);
    const auto second = fields.integerOr(1, 1);
    const auto number = fields.integerOr(3, 0);
    const auto taxSystem = fields.integerOr(4, -1);
    if (!first || *first < 0 || !second || !number || !taxSystem) {
        return failure(device_error::kBadParameter);
    }
    return openDocument(
        state, Opening{static_cast<std::uint32_t>(*first), static_cast<int>(*second),
                       std::string(fields.text(2)), *number, static_cast<int>(*taxSystem), 0});
}

// Opens a receipt issued again from a stored one; the stored date and time
// fields are not used, the document is dated now.
Reply documentOpenEx(RegisterState& state, const Request& request) {
    // Department is field 1 and the reference is field 7, defaulting to 0; no number or tax system
    // is taken.
    const FieldReader fields(request);
    const auto first = fields.integer(0);
    const auto department = fields.integerOr(1, 1);
    const auto reference = fields.integerOr(7, 0);
    if (!first || *first < 0 || !department || !reference) {
        return failure(device_error::kBadParameter);
    }
    return openDocument(state,
                        Opening{static_cast<std::uint32_t>(*first), static_cast<int>(*department),
                                std::string(fields.text(2)), 0, -1, *reference});
}

// Adds a stored receipt to the shift counters under its operation index: the receipt count, sums
// per payment type (16 of them), discounts, markups, VAT per item's tax index from its final
// amount, and the grand total. Only payment type 0 moves the drawer. Example: a sale with 1000 in
// type 0 adds 1000 to cashInDrawer, while a sale return of the same amount takes 1000 out.
void countReceipt(RegisterState& state, const Document& document, const ReceiptTotals& totals,
                  const StoredDocument& stored) {
    const auto op = static_cast<std::size_t>(operationOf(document.type));
    ShiftCounters& counters = state.shift.counters;
    ++counters.receipts[op];
    for (std::size_t type = 0; type < 16; ++type) {
        counters.byOperation[op][type] += totals.byPaymentType[type];
    }
    counters.discounts[op] += totals.itemDiscounts + totals.receiptDiscounts;
    counters.markups[op] += totals.itemSurcharges + totals.receiptSurcharges;
    for (std::size_t i = 0; i < document.items.size(); ++i) {
        const int index = document.items[i].taxIndex;
        counters.taxes[op][static_cast<std::size_t>(index)] +=
            vatOf(totals.finalAmounts[i], state.tables.taxRate(index));
    }
    state.grandTotals[op] += stored.total;
    // Sales and purchase returns bring cash in; returns of sales and purchases pay it out.
    const bool cashIn =
        document.type == DocumentType::Sale || document.type == DocumentType::PurchaseReturn;
    state.cashInDrawer += cashIn ? totals.byPaymentType[0] : -totals.byPaymentType[0];
}

// Called by the successful close paths and by annul. It also drops a marking code still waiting
// for an item and zeroes the receipt's attached-code count.
void finishDocument(RegisterState& state) {
    state.document.reset();
    state.marking.forNextItem.reset();
    state.marking.attachedInReceipt = 0;
}

// A cash document with no amount cannot close. CashIn adds to the drawer and any other type
// reaching here subtracts. The drawer balance is printed after it is updated.
Reply closeCashDocument(RegisterState& state, bool cut) {
    Document& document = *state.document;
    if (document.cashAmount == 0) return failure(device_error::kWrongState);
    if (const std::uint8_t error = printerError(state)) return failure(error);
    ShiftCounters& counters = state.shift.counters;
    if (document.type == DocumentType::CashIn) {
        ++counters.cashIns;
        counters.cashInSum += document.cashAmount;
        state.cashInDrawer += document.cashAmount;
    } else {
        ++counters.cashOuts;
        counters.cashOutSum += document.cashAmount;
        state.cashInDrawer -= document.cashAmount;
    }
    tape::print(state, tape::leftRight("ИТОГ", "=" + formatKopecks(document.cashAmount)));
    tape::print(state,
                tape::leftRight("НАЛИЧНЫХ В КАССЕ", "=" + formatKopecks(state.cashInDrawer)));
    printDocumentEnd(state, cut);
    finishDocument(state);
    return answer({});
}

// Needs at least one item and nothing still due. All texts and the cover are checked before
// storeReceipt, because after that the receipt cannot be taken back. Paper-out is checked only
// after storing.
Reply closeReceipt(RegisterState& state, const FieldReader& fields, bool cut) {
    Document& document = *state.document;
    if (document.items.empty()) return failure(device_error::kWrongState);
    const ReceiptTotals totals = totalsOf(document);
    if (dueOf(totals) > 0) return failure(device_error::kWrongState);
    // Buyer's address, attribute pair A, attribute pair B, then the four
    // additional attributes.
    std::vector<std::string> texts{std::string(fields.text(1))};
    // Field 10 is skipped.
    for (std::size_t i : {6, 7, 8, 9, 11, 12, 13, 14}) texts.emplace_back(fields.text(i));
    // The address is limited to 64 bytes and every text to 128.
    if (texts[0].size() > kMaxBuyerAddress) return failure(device_error::kBadParameter);
    for (const std::string& text : texts) {
        if (text.size() > kMaxClosingText) return failure(device_error::kBadParameter);
    }
    if (state.coverOpen) return failure(device_error::kPrinterNotReady);

    document.closingTexts = std::move(texts);
    const StoredDocument& stored = storeReceipt(state, document, totals);
    // Counted here once; the awaitingClose path later does not count again.
    countReceipt(state, document, totals, stored);
    if (state.paperOut) {
        // The storage has the receipt; the paper will get its end later.
        document.awaitingClose = true;
        document.archivedNumber = stored.number;
        // The reply is an error even though the receipt is already stored and counted.
        return failure(device_error::kPaperOut);
    }
    printReceiptEnd(state, document, totals, stored, cut);
    const std::string number = std::to_string(stored.number);
    const std::string sign = std::to_string(stored.sign);
    finishDocument(state);
    // Replies with the storage number and sign of the stored receipt.
    return answer({number, sign});
}

Reply documentClose(RegisterState& state, const Request& request) {
    if (!state.document) return failure(device_error::kWrongState);
    const FieldReader fields(request);
    // An absent flags field defaults to 1, which means no cut. Example: 0 cuts, 1 does not, 2
    // cuts.
    const auto flags = fields.integerOr(0, 1);
    if (!flags) return failure(device_error::kBadParameter);
    const bool cut = (*flags & kNoCutFlag) == 0;
    Document& document = *state.document;

    // A receipt already in storage gets only its end printed. If its record is not found, the
    // document still finishes with nothing printed.
    if (document.awaitingClose) {
        if (const std::uint8_t error = printerError(state)) return failure(error);
        const StoredDocument* stored = state.stored(document.archivedNumber);
        if (stored) printReceiptEnd(state, document, totalsOf(document), *stored, cut);
        finishDocument(state);
        return answer({});
    }
    switch (document.type) {
        case DocumentType::Service:
            if (const std::uint8_t error = printerError(state)) return failure(error);
            printDocumentEnd(state, cut);
            // Service documents are counted on close, not on open.
            ++state.shift.counters.serviceDocuments;
            finishDocument(state);
            return answer({});
        case DocumentType::CashIn:
        case DocumentType::CashOut:
            return closeCashDocument(state, cut);
        default:
            // Every receipt type closes here.
            return closeReceipt(state, fields, cut);
    }
}

Reply documentAnnul(RegisterState& state, const Request&) {
    // Once in the fiscal storage a receipt can no longer be taken back.
    if (!state.document || state.document->awaitingClose) {
        return failure(device_error::kWrongState);
    }
    // Only receipts raise the annulled counter; cash and service documents are just printed as
    // annulled.
    if (isReceipt(state.document->type)) ++state.shift.counters.annulled;
    printAnnulled(state);
    finishDocument(state);
    return answer({});
}

// Works only inside an open receipt not yet stored. The tag must be 1000..9999 and the flag 0 or
// 64. Field 3 must be present, and fields 2 and 3 hold at most 256 bytes each. Requisites are
// appended in order, and a repeated tag is kept as another entry.
Reply writeRequisite(RegisterState& state, const Request& request) {
    if (!state.document || !isReceipt(state.document->type) || state.document->awaitingClose) {
        return failure(device_error::kWrongState);
    }
    const FieldReader fields(request);
    const auto tag = fields.integer(0);
    const auto flag = fields.integerOr(1, 0);
    if (!tag || *tag < 1000 || *tag > 9999 || !flag || (*flag != 0 && *flag != kHiddenRequisite) ||
        !fields.has(3) || fields.text(3).size() > kMaxRequisite ||
        fields.text(2).size() > kMaxRequisite) {
        return failure(device_error::kBadParameter);
    }
    state.document->requisites.push_back(Requisite{static_cast<int>(*tag), static_cast<int>(*flag),
                                                   std::string(fields.text(2)),
                                                   std::string(fields.text(3))});
    return answer({});
}

// Works in any open document type and prints each non-empty field as a device line.
Reply writeFieldList(RegisterState& state, const Request& request) {
    if (!state.document || state.document->awaitingClose) {
        return failure(device_error::kWrongState);
    }
    if (const std::uint8_t error = printerError(state)) return failure(error);
    for (const std::string& field : request.fields) {
        if (!field.empty()) tape::printDevice(state, field);
    }
    return answer({});
}

}  // namespace

// Writing a requisite and printing a field list are registered as Print commands; the others are
// Plain.
void defineDocumentCommands(RegisterModel& model) {
    model.define(kDocumentOpen, CommandKind::Plain, documentOpen);
    model.define(kDocumentOpenEx, CommandKind::Plain, documentOpenEx);
    model.define(kDocumentClose, CommandKind::Plain, documentClose);
    model.define(kDocumentAnnul, CommandKind::Plain, documentAnnul);
    model.define(kWriteRequisite, CommandKind::Print, writeRequisite);
    model.define(kWriteFieldList, CommandKind::Print, writeFieldList);
}

}  // namespace zirok::emulator
