/*
 * Answers the OPOS fiscal-printer queries GetData, GetTotalizer, GetVatEntry and GetDate for
 * TSOZirok by sending protocol requests through session() into a FrameBuffer and reading numbered
 * fields back out of the answer. Amounts are read as 128-bit values with four implied decimals and
 * turned into text by the local helpers: digits for whole numbers, decimalText and shortestText
 * for fractions, and kopecksText for rounded kopecks. Each method traces its arguments, builds an
 * ANSI string and converts it to UTF-16 with ansiToWide. GetData and GetTotalizer keep their
 * default or partly built text when a device request fails and still return SUCCESS, while unknown
 * items go out through notSupported.
 */
#include <cstdint>
#include <string>
#include <string_view>

#include "interfaces/opos_constants.hpp"
#include "platform/ansi_text.hpp"
#include "platform/int128.hpp"
#include "platform/windows1251_literal.hpp"
#include "protocol/answer_fields.hpp"
#include "protocol/codepage.hpp"
#include "protocol/commands.hpp"
#include "service-object/method_trace.hpp"
#include "service-object/zirok_impl.hpp"

namespace zirok::so {

namespace {

using platform::Windows1251Literal;
using protocol::FrameBuffer;
namespace result = protocol::result;

// Sums and differences of register fields are worked out wide enough that no
// answer, however odd, can overflow them.
using Wide = Int128;

constexpr int kFourDecimals = 4;  // amounts as OPOS currency holds them

constexpr Windows1251Literal kNotSupported{u8"Команда не поддерживается"};
constexpr Windows1251Literal kDayTotalizerOnly{
    u8"Команда поддерживается только для TotalizerType = FPTR_TT_DAY"};
constexpr Windows1251Literal kBadVatNumber{u8"Неверный номер налоговой ставки"};

// GetData items.
constexpr std::int32_t kCurrentTotal = 1;
constexpr std::int32_t kDailyTotal = 2;
constexpr std::int32_t kReceiptNumber = 3;
constexpr std::int32_t kRefund = 4;
constexpr std::int32_t kMidVoid = 6;
constexpr std::int32_t kZReport = 7;
constexpr std::int32_t kGrandTotal = 8;
constexpr std::int32_t kPrinterId = 9;
constexpr std::int32_t kFirmware = 10;
constexpr std::int32_t kFiscalDocument = 18;
constexpr std::int32_t kFiscalDocumentVoid = 19;
constexpr std::int32_t kFiscalReceipt = 20;
constexpr std::int32_t kTender = 26;

// GetTotalizer kinds and totalizer types.
constexpr std::int32_t kGross = 1;
constexpr std::int32_t kNet = 2;
constexpr std::int32_t kDiscount = 3;
constexpr std::int32_t kItem = 5;
constexpr std::int32_t kItemVoid = 6;
constexpr std::int32_t kRefundTotal = 8;
constexpr std::int32_t kSurcharge = 14;
constexpr std::int32_t kDayTotals = 2;
constexpr std::int32_t kReceiptTotals = 3;
constexpr std::int32_t kGrandTotals = 4;

// Receipt numbering counts refunds as well when this bit of table 2 is set.
constexpr std::int64_t kNumberingWithRefunds = 0x80;

// Builds the decimal digits by hand, because no standard conversion takes a 128-bit value; zero
// still yields "0" because the loop runs at least once.
std::string digits(Wide value) {
    const bool negative = value < 0;
    std::string text;
    do {
        // C++ remainder truncates toward zero, so for -123 the digit is -3 and is negated to 3,
        // giving "3", "23", "123" and finally "-123"; the value itself is never negated, so even
        // the most negative value prints.
        const int digit = static_cast<int>(value % 10);
        text.insert(text.begin(), static_cast<char>('0' + (negative ? -digit : digit)));
        value /= 10;
    } while (value != 0);
    if (negative) text.insert(text.begin(), '-');
    return text;
}

// `value` has `decimals` implied decimals; trailing zeros of the fraction are
// dropped unless `keepDecimals` asks for a fixed number of them.
std::string decimalText(Wide value, int decimals, bool keepDecimals) {
    // scale becomes 10^decimals, for example 10000 for four decimals.
    Wide scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    const bool negative = value < 0;
    const Wide magnitude = negative ? -value : value;
    // Adding scale before printing keeps leading zeros of the fraction: 50 gives 10050, then
    // "0050", which is trimmed to "005" without keepDecimals, so the result is "0.005"; 15000
    // gives "1.5" and 10000 gives "1".
    std::string fraction = digits(magnitude % scale + scale).substr(1);
    if (!keepDecimals) {
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    }
    std::string text = digits(magnitude / scale);
    if (!fraction.empty()) text += "." + fraction;
    if (negative) text.insert(text.begin(), '-');
    return text;
}

// The platform's shortest decimal form of an amount in 1/10000.
std::string shortestText(Wide amount) {
    return decimalText(amount, kFourDecimals, false);
}

// An amount in 1/10000 as whole kopecks, rounded half away from zero.
std::string kopecksText(Wide amount) {
    // Adding or subtracting 50 before dividing by 100 rounds half away from zero: 12350 gives 124,
    // -12350 gives -124 and 12349 gives 123.
    const Wide kopecks = amount >= 0 ? (amount + 50) / 100 : (amount - 50) / 100;
    return digits(kopecks);
}

// Four implied decimals, so an amount of 1.50 comes back as 15000.
Wide amountField(const FrameBuffer& answer, std::size_t k) {
    return protocol::answerDecimal(answer, k, kFourDecimals);
}

Wide integerField(const FrameBuffer& answer, std::size_t k) {
    return protocol::answerInteger(answer, k);
}

Wide sumOfAmounts(const FrameBuffer& answer) {
    Wide sum = 0;
    // Adds fields 1 to 16 of a counter answer, the sixteen payment sums.
    for (std::size_t k = 1; k <= 16; ++k) sum += amountField(answer, k);
    return sum;
}

// Keeps only the last two digits, zero-padded, so 7 gives "07" and a four-digit year keeps its
// last two.
std::string twoDigits(int value) {
    return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// The payment type each tender argument names, as table 32 numbers them.
int tenderIndex(std::int32_t optArgs) {
    // OptArgs values 1, 16, 22 and 4 select rows 0 to 3 of table 32, and any other value gives -1,
    // which GetData reports as not supported.
    switch (optArgs) {
        case 1:
            return 0;
        case 16:
            return 1;
        case 22:
            return 2;
        case 4:
            return 3;
        default:
            return -1;
    }
}

}  // namespace

std::int32_t TSOZirok::GetData(std::int32_t dataItem, std::int32_t& optArgs, std::u16string& data) {
    MethodTrace trace(*this, "GetData");
    trace.arg("DataItem", dataItem);
    trace.arg("OptArgs", optArgs);
    resetErrorState();

    // Register failures are not reported here: the data stays as far as it
    // was built, and the call succeeds.
    std::string text;
    // One answer buffer is shared by every case, and each case reads only the request it sent
    // itself.
    FrameBuffer answer{};
    switch (dataItem) {
        case kCurrentTotal:
            if (protocol::GetReceiptData(session(), 1, answer) == result::Ok)
                text = decimalText(protocol::answerDecimal(answer, 1, 2), 2, true);
            // OptArgs is set to 1 whether or not the request succeeded.
            optArgs = 1;
            break;
        case kDailyTotal:
        case kRefund:
            // Counter request 3 serves the daily total and request 5 serves refunds; both sum the
            // sixteen payment fields.
            if (protocol::GetCounters(session(), dataItem == kDailyTotal ? 3 : 5, answer) ==
                result::Ok)
                text = shortestText(sumOfAmounts(answer));
            break;
        case kReceiptNumber: {
            FrameBuffer numbering{};
            // The result of this read is not checked, so field 0 of the answer is taken as the
            // numbering bit flags as it stands.
            protocol::ReadTable(session(), 2, 0, numbering);
            const std::int64_t setting = protocol::answerInteger(numbering, 0);
            if (setting & kNumberingWithRefunds) {
                if (protocol::GetCounters(session(), 7, answer) == result::Ok) {
                    // With refunds counted, the number is the sum of fields 1 and 2 of counter
                    // request 7.
                    const Wide count = integerField(answer, 1) + integerField(answer, 2);
                    text = digits(count);
                    optArgs = static_cast<std::int32_t>(count);
                }
            } else {
                if (protocol::GetCounters(session(), 2, answer) == result::Ok)
                    text = protocol::answerText(answer, 1);
                optArgs = static_cast<std::int32_t>(setting);
            }
            break;
        }
        case kMidVoid:
        case kFiscalDocumentVoid:
        case kFiscalReceipt:
            if (protocol::GetCounters(session(), 7, answer) == result::Ok) {
                // Counter request 7 gives the fiscal receipt count in field 1, and the two void
                // items read field 3.
                const Wide count = integerField(answer, dataItem == kFiscalReceipt ? 1 : 3);
                text = digits(count);
                optArgs = static_cast<std::int32_t>(count);
            }
            break;
        case kZReport:
            if (protocol::GetCounters(session(), 1, answer) == result::Ok) {
                const Wide count = integerField(answer, 1);
                // The text is one less than the counter, while OptArgs carries the counter itself.
                text = digits(count - 1);
                optArgs = static_cast<std::int32_t>(count);
            }
            break;
        case kGrandTotal:
            // Stays "0" if the device-info request fails.
            text = "0";
            if (protocol::GetDeviceInfo(session(), 12, answer) == result::Ok)
                text = shortestText(amountField(answer, 1));
            break;
        case kPrinterId:
            // Read once: the claim normally fills it already.
            if (factoryNumber_.empty() &&
                protocol::GetDeviceInfo(session(), 1, answer) == result::Ok)
                factoryNumber_ = protocol::fromDeviceText(protocol::answerText(answer, 1));
            // When the cached factory number is empty and the read fails, the data comes back
            // empty.
            text = factoryNumber_;
            break;
        case kFirmware:
            if (protocol::GetDeviceInfo(session(), 2, answer) == result::Ok) {
                // Fields 1, 2 and 3 of 3, 12 and 7 give "3.12.7", and the major number 3 is also
                // returned in OptArgs and cached in firmwareVersion_.
                const std::int64_t major = protocol::answerInteger(answer, 1);
                text = std::to_string(major) + "." +
                       std::to_string(protocol::answerInteger(answer, 2)) + "." +
                       std::to_string(protocol::answerInteger(answer, 3));
                optArgs = static_cast<std::int32_t>(major);
                firmwareVersion_ = static_cast<std::int32_t>(major);
            }
            break;
        case kFiscalDocument: {
            // Without a successful read the number stays 0, so the data is "0".
            Wide number = 0;
            if (protocol::GetDeviceInfo(session(), 8, answer) == result::Ok)
                number = integerField(answer, 1);
            text = digits(number);
            optArgs = static_cast<std::int32_t>(number);
            break;
        }
        case kTender: {
            const int index = tenderIndex(optArgs);
            // Tender names outside the four mapped values are rejected before any table read.
            if (index < 0) return trace.withoutEnd(notSupported(std::string(kNotSupported)));
            if (protocol::ReadTable(session(), 32, index, answer) == result::Ok)
                text = protocol::fromDeviceText(protocol::answerText(answer, 0));
            break;
        }
        default:
            return trace.withoutEnd(notSupported(std::string(kNotSupported)));
    }

    // Converted and traced only on the success paths; every early return skips it.
    data = platform::ansiToWide(text);
    trace.quoted("Data", text);
    return opos::SUCCESS;
}

std::int32_t TSOZirok::GetTotalizer(std::int32_t vatId, std::int32_t optArgs,
                                    std::u16string& data) {
    MethodTrace trace(*this, "GetTotalizer");
    trace.arg("VatID", vatId);
    trace.arg("OPtArgs", optArgs);
    resetErrorState();
    // Any request that fails leaves this "0" as the returned data.
    data.assign(1, u'0');  // GCC 12 warns falsely on a literal here

    // The totalizer type property picks the day, receipt or grand-total source for each kind
    // below.
    const std::int32_t type = props_.number(pidx::FptrTotalizerType);
    const bool day = type == kDayTotals;
    const bool receipt = type == kReceiptTotals;
    const bool grand = type == kGrandTotals;
    std::string text = "0";
    FrameBuffer answer{};

    // The day's sales or refunds: the sixteen payment sums of one counter.
    auto daySum = [&](int request, Wide& sum, bool traced) {
        if (protocol::GetCounters(session(), request, answer) != result::Ok) return false;
        sum = 0;
        for (std::size_t k = 1; k <= 16; ++k) {
            const Wide value = amountField(answer, k);
            if (traced)
                trace.line([&] {
                    return "getDoubleValue(recData," + std::to_string(k) +
                           ")=" + shortestText(value);
                });
            sum += value;
        }
        return true;
    };
    // The open receipt's total, discounts and surcharges.
    auto receiptData = [&](FrameBuffer& into) {
        return protocol::GetReceiptData(session(), 1, into) == result::Ok;
    };

    switch (optArgs) {
        case kGross:
        case kItem: {
            trace.arg("TotalizerType", type);
            // Gross is refused for receipt totals, while the item kind in receipt mode falls
            // through to the receipt branch.
            if (optArgs == kGross && receipt)
                return trace.withoutEnd(notSupported(std::string(kDayTotalizerOnly)));
            if (day) {
                Wide sales = 0;
                Wide refunds = 0;
                // Short-circuit evaluation skips the refund request for the item kind, so refunds
                // stays 0 and the item total is the sales alone.
                if (daySum(3, sales, true) && (optArgs == kItem || daySum(5, refunds, true)))
                    text = kopecksText(sales - refunds);
                trace.arg("Data", text);
            } else if (receipt && receiptData(answer)) {
                // Field 2, which the discount kind reads, is added, and field 3, which the
                // surcharge kind reads, is subtracted from the total in field 1.
                text = kopecksText(amountField(answer, 1) + amountField(answer, 2) -
                                   amountField(answer, 3));
            }
            break;
        }
        case kNet:
            // sales is declared in the if, so it lives only for this chain of branches.
            if (Wide sales = 0; day && daySum(3, sales, false)) {
                text = kopecksText(sales);
            } else if (receipt && receiptData(answer)) {
                text = kopecksText(amountField(answer, 1));
            }
            break;
        case kDiscount:
        case kSurcharge: {
            // Counter 9 interleaves discounts (fields 1 and 3) with
            // surcharges (2 and 4); the open receipt has one of each.
            const std::size_t first = optArgs == kDiscount ? 1 : 2;
            if (day && protocol::GetCounters(session(), 9, answer) == result::Ok) {
                // With first set to 1, fields 1 and 3 are summed; with first set to 2, fields 2
                // and 4.
                text = kopecksText(amountField(answer, first) + amountField(answer, first + 2));
            } else if (receipt && receiptData(answer)) {
                text = kopecksText(amountField(answer, optArgs == kDiscount ? 2 : 3));
            }
            break;
        }
        case kItemVoid:
            // Read from device-info request 7 whatever the totalizer type is.
            if (protocol::GetDeviceInfo(session(), 7, answer) == result::Ok)
                text = kopecksText(amountField(answer, 1));
            break;
        case kRefundTotal:
            if (Wide refunds = 0; day && daySum(5, refunds, false)) {
                text = kopecksText(refunds);
            } else if (receipt) {
                if (receiptData(answer))
                    text = kopecksText(amountField(answer, 1) + amountField(answer, 2) -
                                       amountField(answer, 3));
            } else if (grand && protocol::GetDeviceInfo(session(), 12, answer) == result::Ok) {
                // Grand totals keep the shortest decimal form instead of rounded kopecks.
                text = shortestText(amountField(answer, 2));
            }
            break;
        default:
            return trace.withoutEnd(notSupported(std::string(kNotSupported)));
    }

    data = platform::ansiToWide(text);
    trace.quoted("Data", text);
    return opos::SUCCESS;
}

std::int32_t TSOZirok::GetVatEntry(std::int32_t vatId, std::int32_t optArgs,
                                   std::int32_t& vatRate) {
    MethodTrace trace(*this, "GetVatEntry");
    trace.arg("VatID", vatId);
    trace.arg("OPtArgs", optArgs);
    resetErrorState();
    // Only rows 0 to 5 are accepted; anything else is refused before touching the device.
    if (vatId < 0 || vatId > 5) return trace.withoutEnd(notSupported(std::string(kBadVatNumber)));

    FrameBuffer answer{};
    const protocol::Result outcome = protocol::ReadTable(session(), 41, vatId, answer);
    // A failed read leaves vatRate unchanged.
    if (outcome != result::Ok) return trace.withoutEnd(GetSystemError(outcome));
    // Percent with four implied decimals: 20.00 % reads as 200000.
    vatRate = static_cast<std::int32_t>(protocol::answerDecimal(answer, 0, kFourDecimals));
    // The Ok outcome is still mapped through GetSystemError, so its mapping decides the return
    // value.
    const std::int32_t mapped = GetSystemError(outcome);
    trace.arg("VatRate", vatRate);
    return mapped;
}

std::int32_t TSOZirok::GetDate(std::u16string& date) {
    MethodTrace trace(*this, "GetDate");
    protocol::ZirokDate day;
    protocol::ZirokTime time;
    const protocol::Result outcome = protocol::GetDateTime(session(), day, time);
    // On failure the date argument is left unchanged.
    if (outcome != result::Ok) return trace.withoutEnd(GetSystemError(outcome));
    // DDMMYYYYHHNN, as OPOS reads dates.
    const std::string text = twoDigits(day.Day) + twoDigits(day.Month) + "20" +
                             twoDigits(day.Year) + twoDigits(time.Hour) + twoDigits(time.Min);
    date = platform::ansiToWide(text);
    const std::int32_t mapped = GetSystemError(outcome);
    trace.quoted("Date", text);
    return mapped;
}

}  // namespace zirok::so
