/*
 * Builds the fiscal storage's documents (receipts, shift openings and closings, settlement
 * reports, corrections and registrations) as lists of TLV blocks and files them in the register's
 * archive. Each public store function gathers its document-specific blocks and hands them to sign,
 * which adds the blocks every document shares, numbers the document one past the last, computes
 * its sign over the blocks, bumps the shift's fiscal document counter and appends the result to
 * state.archive. Shift closing reads back the current shift's archived corrections to build its
 * counters, so corrections must be stored through storeCorrection for those counts to include
 * them.
 */
#include "emulator/fiscal_storage.hpp"

#include <array>
#include <optional>

#include "emulator/tlv.hpp"

namespace zirok::emulator {

namespace {

// Written as both version blocks of shift openings and registrations and as a one-byte block in
// every signed document.
constexpr std::uint32_t kFfdVersion = 4;  // the format the storage signs in

// Payment types 13, 14 and 15 are the prepayment, credit and counter-provision
// sums; every other non-cash type is an electronic payment.
constexpr std::uint16_t kPrepaymentTags[] = {1215, 1216, 1217};

// Hashes the document number and then every byte of every block by xor and multiply, so changing
// any block, or their order, changes the sign. A result of 0 is replaced by 1, so a stored sign is
// never zero.
std::uint32_t signOf(std::uint32_t number, const std::vector<std::string>& blocks) {
    std::uint32_t hash = 2166136261u ^ number;
    for (const std::string& block : blocks) {
        for (char c : block) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 16777619u;
        }
    }
    return hash == 0 ? 1 : hash;
}

// The returned reference points at the document just appended to state.archive. The sign is
// computed before its own block is appended, so it covers every other block, including the shared
// ones added here. signedAt overrides the register's clock, as the factory registration does.
const StoredDocument& sign(RegisterState& state, int type, std::vector<std::string> blocks,
                           StoredDocument document = {},
                           std::optional<Moment> signedAt = std::nullopt) {
    const Moment now = signedAt ? *signedAt : state.now();
    document.number = state.lastDocumentNumber() + 1;
    document.type = type;
    document.when = now;
    const RegisterTables& tables = state.tables;
    blocks.push_back(tlv::time(1012, now));
    blocks.push_back(tlv::number(1040, document.number));
    blocks.push_back(tlv::text(1041, state.identity.fnNumber));
    blocks.push_back(tlv::text(1018, state.identity.inn));
    blocks.push_back(tlv::text(1037, state.identity.regNumber));
    blocks.push_back(tlv::text(1048, tables.text(table::kUserName)));
    blocks.push_back(tlv::text(1009, tables.text(table::kSettlementAddress)));
    blocks.push_back(tlv::text(1187, tables.text(table::kSettlementPlace)));
    blocks.push_back(tlv::number(1209, kFfdVersion, 1));
    document.sign = signOf(document.number, blocks);
    blocks.push_back(tlv::fiscalSign(1077, document.sign));
    document.blocks = std::move(blocks);

    // Runs after the document is complete, so the counter read by storeShiftClosing before signing
    // does not yet include the closing itself.
    state.lastFiscalMoment = now;
    ++state.shift.counters.fiscalDocuments;
    state.archive.push_back(std::move(document));
    return state.archive.back();
}

// amount is the item's final sum from the receipt totals, not price times quantity; the VAT block
// is computed from it.
std::string itemBlock(const RegisterState& state, const Item& item, Kopecks amount) {
    // The price is priceMicro divided by 10000 and rounded. A fractional quantity
    // numerator/denominator is scaled by 1000 in 128 bits so the product cannot overflow, e.g. 1/3
    // becomes 333; with no denominator the stored quantity is used as is.
    std::vector<std::string> members{
        tlv::text(1030, item.name),
        tlv::money(1079, divideRounded(item.priceMicro, 10000)),
        tlv::quantity(1023, item.denominator > 0
                                ? divideRounded(static_cast<__int128>(item.numerator) * 1000,
                                                item.denominator)
                                : item.quantity),
        tlv::number(1199, static_cast<std::uint32_t>(vatCodeOf(item.taxIndex)), 1),
    };
    // Code 6 is what vatCodeOf returns for index 3 and for any index outside 0 to 5; such items
    // carry no VAT sum block.
    if (vatCodeOf(item.taxIndex) != 6) {
        members.push_back(tlv::money(1200, vatOf(amount, state.tables.taxRate(item.taxIndex))));
    }
    members.push_back(tlv::number(1212, static_cast<std::uint32_t>(item.paymentObject), 1));
    members.push_back(tlv::number(1214, static_cast<std::uint32_t>(item.paymentMethod), 1));
    members.push_back(tlv::money(1043, amount));
    if (!item.country.empty()) members.push_back(tlv::text(1230, item.country));
    if (!item.customs.empty()) members.push_back(tlv::text(1231, item.customs));
    // A marked item adds its raw code and its check result as a one-byte number.
    if (item.mark) {
        members.push_back(tlv::raw(1162, item.mark->code));
        members.push_back(tlv::number(2106, static_cast<std::uint32_t>(item.mark->result), 1));
    }
    return tlv::container(1059, members);
}

// A value written as "#" and digits is a number (an agent flag, a code); the
// rest are texts.
std::string requisiteBlock(const Requisite& requisite) {
    // Examples: "#12" becomes a one-byte number, "#300" a four-byte one; "#" alone, "#-1", "#abc"
    // or a value above 0xFFFFFFFF fall through to a text block.
    const auto tag = static_cast<std::uint16_t>(requisite.tag);
    if (requisite.value.size() > 1 && requisite.value[0] == '#') {
        const auto number = parseInteger(std::string_view(requisite.value).substr(1));
        if (number && *number >= 0 && *number <= 0xFFFFFFFF) {
            return tlv::number(tag, static_cast<std::uint32_t>(*number), *number < 256 ? 1 : 4);
        }
    }
    return tlv::text(tag, requisite.value);
}

std::string firmwareVersion(const RegisterState& state) {
    return std::to_string(state.identity.firmware[0]) + "." +
           std::to_string(state.identity.firmware[1]) + "." +
           std::to_string(state.identity.firmware[2]);
}

// A cashless payment's details: the way it was paid (a number when it is
// one), its identifiers and anything more, each only when given.
std::string cashlessBlock(const Payment& payment) {
    std::vector<std::string> members;
    // Slot 0 is the way paid: "3" becomes a one-byte number, while "300" or a non-numeric value
    // stays text. Slots 1 and 2 are added only when non-empty.
    const std::string& way = payment.cashless[0];
    if (!way.empty()) {
        const auto number = parseInteger(way);
        members.push_back(number && *number >= 0 && *number <= 255
                              ? tlv::number(1236, static_cast<std::uint32_t>(*number), 1)
                              : tlv::text(1236, way));
    }
    if (!payment.cashless[1].empty()) members.push_back(tlv::text(1237, payment.cashless[1]));
    if (!payment.cashless[2].empty()) members.push_back(tlv::text(1238, payment.cashless[2]));
    return tlv::container(1235, members);
}

// VAT sums of a receipt by the storage's tags: the tax itself for the taxed
// rates, the whole amount for 0 % and for goods without VAT.
void addVatSums(const RegisterState& state, const Document& document, const ReceiptTotals& totals,
                std::vector<std::string>& blocks) {
    // sums and present are indexed by the item's tax index, with one tag per index; only indexes
    // that occur in the receipt produce a block, so a receipt of untaxed items has no 0 % sums.
    static constexpr std::uint16_t kTagByIndex[] = {1102, 1103, 1104, 1105, 1106, 1107};
    std::array<Kopecks, 6> sums{};
    std::array<bool, 6> present{};
    for (std::size_t i = 0; i < document.items.size(); ++i) {
        const int index = document.items[i].taxIndex;
        const Kopecks amount = totals.finalAmounts[i];
        const int code = vatCodeOf(index);
        sums[index] += code == 5 || code == 6 ? amount : vatOf(amount, state.tables.taxRate(index));
        present[index] = true;
    }
    for (int index = 0; index < 6; ++index) {
        if (present[index]) blocks.push_back(tlv::money(kTagByIndex[index], sums[index]));
    }
}

}  // namespace

// Corrections count as receipts here, so receipt numbers and the closing's receipt count run
// across both kinds.
int receiptsInShift(const RegisterState& state) {
    const ShiftCounters& counters = state.shift.counters;
    int receipts = counters.corrections;
    for (int count : counters.receipts) receipts += count;
    return receipts;
}

int vatCodeOf(int taxIndex) {
    // Maps tax index 0 to 5 onto codes 1, 2, 5, 6, 3, 4; anything else, including a negative
    // index, gives 6.
    static constexpr int kCodes[] = {1, 2, 5, 6, 3, 4};
    return taxIndex >= 0 && taxIndex < 6 ? kCodes[taxIndex] : 6;
}

int calculationSignOf(DocumentType type) {
    switch (type) {
        case DocumentType::Return:
            return 2;
        case DocumentType::Purchase:
            return 3;
        case DocumentType::PurchaseReturn:
            return 4;
        default:
            return 1;
    }
}

// A non-negative tax system is a bit position, e.g. 2 gives 4. Otherwise the lowest registered bit
// is taken: registered 0b0110 gives 0b0010, and no registered systems gives 1.
std::uint32_t taxSystemBitOf(const RegisterState& state, int taxSystem) {
    if (taxSystem >= 0) return 1u << taxSystem;
    const std::uint32_t registered = state.identity.taxSystems;
    return registered == 0 ? 1 : registered & (~registered + 1);
}

const StoredDocument& storeReceipt(RegisterState& state, const Document& document,
                                   const ReceiptTotals& totals) {
    StoredDocument stored;
    stored.receiptType = document.type;
    stored.total = totals.total;
    stored.shift = state.shift.number;
    // Numbered before signing, so the first receipt of a shift with no receipts or corrections
    // gets 1.
    stored.receiptNumber = receiptsInShift(state) + 1;

    std::vector<std::string> blocks{
        tlv::number(1054, static_cast<std::uint32_t>(calculationSignOf(document.type)), 1),
        tlv::text(1021, document.cashier),
    };
    for (std::size_t i = 0; i < document.items.size(); ++i) {
        blocks.push_back(itemBlock(state, document.items[i], totals.finalAmounts[i]));
    }
    // Payment type 0 is cash and types 1 to 12 add up to one electronic sum; types 13 to 15 each
    // get their own block, only when positive.
    Kopecks electronic = 0;
    for (int type = 1; type <= 12; ++type) electronic += totals.byPaymentType[type];
    blocks.push_back(tlv::money(1031, totals.byPaymentType[0]));
    blocks.push_back(tlv::money(1081, electronic));
    for (int k = 0; k < 3; ++k) {
        const Kopecks sum = totals.byPaymentType[13 + k];
        if (sum > 0) blocks.push_back(tlv::money(kPrepaymentTags[k], sum));
    }
    for (const Payment& payment : document.payments) {
        if (payment.hasCashless()) blocks.push_back(cashlessBlock(payment));
    }
    blocks.push_back(tlv::money(1020, totals.total));
    addVatSums(state, document, totals, blocks);
    blocks.push_back(tlv::number(1055, taxSystemBitOf(state, document.taxSystem), 1));
    blocks.push_back(tlv::number(1038, state.shift.number));
    blocks.push_back(tlv::number(1042, static_cast<std::uint32_t>(stored.receiptNumber)));
    for (const Requisite& requisite : document.requisites)
        blocks.push_back(requisiteBlock(requisite));
    const auto& texts = document.closingTexts;
    // Buyer's contact, then the buyer's name and tax number, then the
    // additional attribute's name and value.
    if (texts.size() > 0 && !texts[0].empty()) blocks.push_back(tlv::text(1008, texts[0]));
    if (texts.size() > 1 && !texts[1].empty()) blocks.push_back(tlv::text(1227, texts[1]));
    if (texts.size() > 2 && !texts[2].empty()) blocks.push_back(tlv::text(1228, texts[2]));
    // The attribute container needs both slots 3 and 4 present and at least one non-empty; both
    // texts are written even when one is empty.
    if (texts.size() > 4 && (!texts[3].empty() || !texts[4].empty())) {
        blocks.push_back(
            tlv::container(1084, {tlv::text(1085, texts[3]), tlv::text(1086, texts[4])}));
    }
    return sign(state, fn_document::kReceipt, std::move(blocks), std::move(stored));
}

// The firmware version is written as its three numbers joined by dots, e.g. 1.4.12.
const StoredDocument& storeShiftOpening(RegisterState& state, const std::string& cashier) {
    return sign(state, fn_document::kShiftOpening,
                {tlv::text(1021, cashier), tlv::number(1038, state.shift.number),
                 tlv::text(1188, firmwareVersion(state)), tlv::number(1189, kFfdVersion, 1),
                 tlv::number(1190, kFfdVersion, 1)});
}

namespace {

// Count and sum of one kind of operation, as the counters hold them.
std::string operationCounter(std::uint16_t tag, int count, Kopecks sum) {
    // Wraps a count and a sum in one container under tag, the form every counter in shiftCounters
    // uses.
    return tlv::container(
        tag, {tlv::number(1135, static_cast<std::uint32_t>(count)), tlv::money(1136, sum)});
}

// The shift's counters: receipts by operation, then the corrections of
// income and of expenses within the correction counters, three containers
// deep as the storage writes them. Corrections are taken from the shift's
// stored documents, whose calculation sign tells income (1) from expense.
std::string shiftCounters(const RegisterState& state) {
    // Operations 0 to 3 map onto these tags in this order; an operation with no receipts in the
    // shift gets no counter.
    static constexpr std::uint16_t kTagByOperation[] = {1129, 1131, 1130, 1132};
    const ShiftCounters& counters = state.shift.counters;
    std::vector<std::string> members;
    int receipts = 0;
    for (std::size_t op = 0; op < 4; ++op) {
        receipts += counters.receipts[op];
        if (counters.receipts[op] == 0) continue;
        Kopecks sum = 0;
        for (Kopecks part : counters.byOperation[op]) sum += part;
        members.push_back(operationCounter(kTagByOperation[op], counters.receipts[op], sum));
    }
    std::array<int, 2> corrections{};
    std::array<Kopecks, 2> correctionSums{};
    // Skips documents of other shifts and any correction whose first block is too short to hold
    // the sign byte.
    for (const StoredDocument& stored : state.archive) {
        if (stored.type != fn_document::kCorrection || stored.shift != state.shift.number ||
            stored.blocks.empty() || stored.blocks[0].size() < 5)
            continue;
        // Byte 4 of the first block is read as the calculation sign value storeCorrection writes
        // first: 1 counts as income (slot 0), anything else as expense (slot 1).
        const std::size_t expense = stored.blocks[0][4] == 1 ? 0 : 1;
        ++corrections[expense];
        correctionSums[expense] += stored.total;
    }
    // The total count goes first but can only be known once corrections are counted, hence the
    // insert at the front.
    members.insert(
        members.begin(),
        tlv::number(1134, static_cast<std::uint32_t>(receipts + corrections[0] + corrections[1])));
    members.push_back(tlv::container(
        1133, {tlv::number(1144, static_cast<std::uint32_t>(corrections[0] + corrections[1])),
               operationCounter(1145, corrections[0], correctionSums[0]),
               operationCounter(1146, corrections[1], correctionSums[1])}));
    return tlv::container(1194, members);
}

}  // namespace

const StoredDocument& storeShiftClosing(RegisterState& state, const std::string& cashier) {
    const ShiftCounters& counters = state.shift.counters;
    // The fiscal document count is taken plus one because sign increments the counter only after
    // this closing has been built.
    return sign(state, fn_document::kShiftClosing,
                {tlv::text(1021, cashier), tlv::number(1038, state.shift.number),
                 tlv::number(1118, static_cast<std::uint32_t>(receiptsInShift(state))),
                 tlv::number(1111, static_cast<std::uint32_t>(counters.fiscalDocuments + 1)),
                 shiftCounters(state), tlv::number(1097, 0)});
}

// Both numeric blocks are always written as 0.
const StoredDocument& storeSettlementReport(RegisterState& state, const std::string& cashier) {
    return sign(state, fn_document::kSettlementReport,
                {tlv::text(1021, cashier), tlv::number(1097, 0), tlv::number(1116, 0)});
}

const StoredDocument& storeCorrection(RegisterState& state, const Correction& correction) {
    // Bit 1 of the correction type: a correction of expenses rather than income.
    const std::uint32_t calculationSign = (correction.type & 0x02) != 0 ? 3 : 1;
    // The total is cash plus electronic; the shift and receipt number follow the same rules as for
    // receipts.
    StoredDocument stored;
    stored.total = correction.cash + correction.electronic;
    stored.shift = state.shift.number;
    stored.receiptNumber = receiptsInShift(state) + 1;
    return sign(state, fn_document::kCorrection,
                {tlv::number(1054, calculationSign, 1), tlv::text(1021, correction.cashier),
                 tlv::number(1173, 0, 1),
                 tlv::container(1174, {tlv::time(1178, correction.eventDate),
                                       tlv::text(1179, std::to_string(correction.number))}),
                 tlv::money(1031, correction.cash), tlv::money(1081, correction.electronic),
                 tlv::money(1020, stored.total), tlv::number(1055, taxSystemBitOf(state, -1), 1),
                 tlv::number(1038, state.shift.number)},
                std::move(stored));
}

namespace {

// The registration's work modes, one flag a bit as RegisterFn sends them:
// encryption, autonomous, automatic, services, forms of strict
// accountability, internet.
constexpr std::uint16_t kWorkModeTags[] = {1056, 1002, 1001, 1109, 1110, 1108};

// Work modes are written as one 0/1 flag per bit of id.workModes, bit 0 first, in the order of
// kWorkModeTags.
std::vector<std::string> registrationBlocks(const RegisterState& state,
                                            const std::string& cashier) {
    const Identity& id = state.identity;
    std::vector<std::string> blocks{
        tlv::text(1021, cashier),
        tlv::text(1013, id.serialNumber),
        tlv::number(1062, id.taxSystems, 1),
    };
    for (std::size_t bit = 0; bit < std::size(kWorkModeTags); ++bit) {
        blocks.push_back(tlv::number(kWorkModeTags[bit], id.workModes >> bit & 1, 1));
    }
    blocks.push_back(tlv::text(1117, state.tables.text(table::kSenderEmail)));
    blocks.push_back(tlv::text(1060, "www.nalog.gov.ru"));
    blocks.push_back(tlv::text(1188, firmwareVersion(state)));
    blocks.push_back(tlv::number(1189, kFfdVersion, 1));
    blocks.push_back(tlv::number(1190, kFfdVersion, 1));
    return blocks;
}

}  // namespace

const StoredDocument& storeRegistration(RegisterState& state, bool first,
                                        const std::string& cashier) {
    return sign(state, first ? fn_document::kRegistration : fn_document::kReregistration,
                registrationBlocks(state, cashier));
}

// Empties the archive and signs a registration with no cashier at the fixed factory moment instead
// of the clock. Counters are reset after signing, so the registration's own fiscal document count
// does not remain in the new shift.
void registerAtFactory(RegisterState& state) {
    state.archive.clear();
    state.identity.registeredAt = kFactoryRegistration;
    sign(state, fn_document::kRegistration, registrationBlocks(state, {}), {},
         kFactoryRegistration);
    state.shift.counters = ShiftCounters{};
}

}  // namespace zirok::emulator
