/*
 * Answers the register's four read-only query commands, choosing the reply by the request number
 * in field 0. getCounters reads the current shift's counters. getDeviceInfo reads the identity,
 * the archive and the drawer. getReceiptData reads the document in progress or the newest archived
 * receipt. getServiceInfo reads a fixed table of printer readings. Every successful reply goes
 * through numbered, and a missing or unknown number becomes a bad-parameter failure.
 * defineQueryCommands registers all four on the model as plain, read-only commands.
 */
#include <string>

#include "emulator/commands/command_support.hpp"
#include "emulator/commands/commands.hpp"
#include "emulator/cp866_text.hpp"
#include "emulator/device_errors.hpp"
#include "emulator/fiscal_storage.hpp"
#include "emulator/receipt_math.hpp"
#include "emulator/register_model.hpp"

namespace zirok::emulator {

namespace {

// Command codes under which the four queries are registered with the model.
constexpr std::uint8_t kGetCounters = 0x01;
constexpr std::uint8_t kGetDeviceInfo = 0x02;
constexpr std::uint8_t kGetReceiptData = 0x03;
constexpr std::uint8_t kGetServiceInfo = 0x05;

// The fiscal storage is good for this long after registration (a 36-month storage).
constexpr Moment kStorageLifetime = 1095 * kSecondsPerDay;

using Fields = std::vector<std::string>;

std::string money(Kopecks value) {
    return formatKopecks(value);
}

// Numbered queries answer with the request number first, then the data.
Reply numbered(std::int64_t request, Fields data) {
    // Inserting at the front shifts the data right, so request 2 with data {"15"} is sent as {"2",
    // "15"}.
    data.insert(data.begin(), std::to_string(request));
    return answer(std::move(data));
}

// Returns nullopt for any number outside 1..11, and getCounters turns that into a bad-parameter
// failure.
std::optional<Reply> counters(const RegisterState& state, std::int64_t request) {
    const ShiftCounters& c = state.shift.counters;
    switch (request) {
        case 1:  // the shift the next Z report closes
            // A closed shift means the next Z report will close a new one. Shift 7 is reported as
            // 8 while closed and as 7 while still open.
            return numbered(request,
                            {std::to_string(state.shift.number + (state.shift.open ? 0 : 1)),
                             std::to_string(state.lastDocumentNumber())});
        case 2:  // the last receipt of the shift
            return numbered(request, {std::to_string(receiptsInShift(state))});
        case 3:
        case 4:
        case 5:
        case 6: {
            Fields sums;
            // Requests 3..6 map to byOperation rows 0..3, so request 5 lists every sum in
            // byOperation[2].
            for (Kopecks sum : c.byOperation[static_cast<std::size_t>(request - 3)]) {
                sums.push_back(money(sum));
            }
            return numbered(request, sums);
        }
        case 7:
            // The reply order is receipts[0], receipts[2], annulled, receipts[1], receipts[3],
            // corrections, which is not the array order, so keep it when touching either side.
            return numbered(request,
                            {std::to_string(c.receipts[0]), std::to_string(c.receipts[2]),
                             std::to_string(c.annulled), std::to_string(c.receipts[1]),
                             std::to_string(c.receipts[3]), std::to_string(c.corrections)});
        case 8:
            return numbered(
                request, {std::to_string(c.cashIns), money(c.cashInSum), std::to_string(c.cashOuts),
                          money(c.cashOutSum), money(state.cashInDrawer)});
        case 9:
            // Only rows 0 and 2 of the discount and markup counters are reported. The reply pairs
            // them as discount, markup, discount, markup.
            return numbered(request, {money(c.discounts[0]), money(c.markups[0]),
                                      money(c.discounts[2]), money(c.markups[2])});
        case 10:
        case 11: {
            Fields taxes;
            // Request 10 reads the tax row at index 0 and request 11 the row at index 2, the same
            // two rows used by request 9.
            const std::size_t op = request == 10 ? 0 : 2;
            for (Kopecks sum : c.taxes[op]) taxes.push_back(money(sum));
            return numbered(request, taxes);
        }
        default:
            return std::nullopt;
    }
}

Reply getCounters(RegisterState& state, const Request& request) {
    // A field 0 that is missing or not an integer fails here. An integer with no matching case
    // fails through the nullopt from counters.
    const auto number = FieldReader(request).integer(0);
    if (!number) return failure(device_error::kBadParameter);
    return counters(state, *number).value_or(failure(device_error::kBadParameter));
}

Reply getDeviceInfo(RegisterState& state, const Request& request) {
    const auto number = FieldReader(request).integer(0);
    if (!number) return failure(device_error::kBadParameter);
    const Identity& id = state.identity;
    // With an empty archive, number 5 reports the current clock instead of the time of the last
    // stored document.
    const StoredDocument* last = state.archive.empty() ? nullptr : &state.archive.back();
    const Moment lastWhen = last ? last->when : state.now();
    switch (*number) {
        case 1:
            return numbered(*number, {id.serialNumber});
        case 2:
            return numbered(*number,
                            {std::to_string(id.firmware[0]), std::to_string(id.firmware[1]),
                             std::to_string(id.firmware[2])});
        case 3:
            return numbered(*number, {id.inn});
        case 4:
            return numbered(*number, {utf8ToCp866("ЗИРОК-2Ф")});
        case 5:
            return numbered(*number, {dateField(lastWhen), timeField(lastWhen)});
        case 6:
            return numbered(*number, {id.regNumber});
        case 7:
            // The cash in the drawer: what the driver reports as totalizer 6
            // and the technician's tester shows as "Наличных в кассе".
            return numbered(*number, {money(state.cashInDrawer)});
        case 8:
            return numbered(*number, {std::to_string(state.lastDocumentNumber())});
        case 12:
            // Only grand totals 0 and 2 are reported, in that order.
            return numbered(*number, {money(state.grandTotals[0]), money(state.grandTotals[2])});
        case 14:
            // The storage end date is the registration moment plus 1095 days, shown as a date with
            // no time.
            return numbered(*number, {dateField(id.registeredAt + kStorageLifetime)});
        case 17:
            return numbered(*number, {dateField(id.registeredAt), timeField(id.registeredAt)});
        default:
            // Numbers with no case here, such as 9, 10, 11, 13, 15 and 16, are rejected as well as
            // out-of-range ones.
            return failure(device_error::kBadParameter);
    }
}

Reply getReceiptData(RegisterState& state, const Request& request) {
    // A missing or non-integer field leaves number empty, which equals neither 1 nor 2 and falls
    // through to bad parameter.
    const auto number = FieldReader(request).integer(0);
    if (number == 1) {
        ReceiptTotals totals;
        std::size_t items = 0;
        // With no receipt open, default-constructed totals and zero items are reported instead of
        // failing.
        if (state.document && isReceipt(state.document->type)) {
            totals = totalsOf(*state.document);
            items = state.document->items.size();
        }
        // Item-level and receipt-level discounts are summed into one field, and surcharges
        // likewise.
        Fields data{money(totals.total), money(totals.itemDiscounts + totals.receiptDiscounts),
                    money(totals.itemSurcharges + totals.receiptSurcharges)};
        // The extras flag grows the reply from 4 to 7 fields, counting the request number: paid,
        // change and line count are appended.
        if (state.receiptDataExtras) {
            data.insert(data.end(),
                        {money(totals.paid), money(totals.change), std::to_string(items)});
        }
        return numbered(1, data);
    }
    if (number == 2) {
        // Walks the archive newest first and skips entries whose receiptType is None, so the
        // newest receipt is reported even if other documents were stored after it. With none, the
        // reply is kNoSuchData.
        for (auto it = state.archive.rbegin(); it != state.archive.rend(); ++it) {
            if (it->receiptType == DocumentType::None) continue;
            return numbered(
                2, {std::to_string(static_cast<int>(it->receiptType)),
                    std::to_string(it->receiptNumber), std::to_string(it->shift),
                    dateField(it->when), money(it->total), timeField(it->when),
                    state.identity.fnNumber, std::to_string(it->sign), std::to_string(it->number)});
        }
        return failure(device_error::kNoSuchData);
    }
    return failure(device_error::kBadParameter);
}

// Readings of the printer mechanism; none of them change.
Reply getServiceInfo(RegisterState& state, const Request& request) {
    const auto number = FieldReader(request).integer(0);
    // The 1..9 bound keeps the index *number - 1 inside the nine entries of kReadings.
    if (!number || *number < 1 || *number > 9) return failure(device_error::kBadParameter);
    static const char* const kReadings[] = {"24.0", "35",  "1520", "48230", "0",
                                            "0",    "100", "0",    "1"};
    Fields data{kReadings[*number - 1]};
    // Readings 5 and 6 also carry the archive size as a second field, so they are the only ones
    // that vary.
    if (*number == 5 || *number == 6) data.push_back(std::to_string(state.archive.size()));
    return numbered(*number, data);
}

}  // namespace

void defineQueryCommands(RegisterModel& model) {
    model.define(kGetCounters, CommandKind::Plain, getCounters, Access::ReadOnly);
    model.define(kGetDeviceInfo, CommandKind::Plain, getDeviceInfo, Access::ReadOnly);
    model.define(kGetReceiptData, CommandKind::Plain, getReceiptData, Access::ReadOnly);
    model.define(kGetServiceInfo, CommandKind::Plain, getServiceInfo, Access::ReadOnly);
}

}  // namespace zirok::emulator
