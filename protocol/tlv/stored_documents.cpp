#include "protocol/tlv/stored_documents.hpp"

#include <optional>
#include <string_view>
#include <vector>

#include "platform/int128.hpp"
#include "platform/windows1251_literal.hpp"
#include "protocol/answer_fields.hpp"
#include "protocol/commands/device_queries.hpp"
#include "protocol/commands/documents.hpp"
#include "protocol/commands/fn_info.hpp"
#include "protocol/commands/printing.hpp"
#include "protocol/commands/receipt_items.hpp"
#include "protocol/commands/table_commands.hpp"
#include "protocol/text_helpers.hpp"
#include "protocol/tlv/block_formatter.hpp"
#include "protocol/tlv/block_reader.hpp"
#include "protocol/tlv/tag_table.hpp"

namespace zirok::protocol {

namespace {

constexpr int kSelectDocument = 15;
constexpr int kNextBlock = 16;
constexpr int kReissueTimeoutMs = 20000;
constexpr std::string_view kLineBreak = "\r\n";
// A document of the fiscal storage holds at most 32 KB, so at most this many
// TLVs of 4 bytes and more; a register still handing blocks after them is
// broken, and reading on would never end.
constexpr int kMaxBlocks = 8192;
// Amounts and quantities beyond this are no value a register stores; they
// are read as 0 rather than overflow on their way to currency.
constexpr std::uint64_t kLargestAmount = 100'000'000'000'000ULL;

std::int64_t bounded(std::uint64_t value) {
    return value > kLargestAmount ? 0 : static_cast<std::int64_t>(value);
}

// Settings an operation changes for its own length and gives back on every
// way out.
class LinkSettingsGuard {
  public:
    explicit LinkSettingsGuard(RegisterLink& link)
        : link_(link), conversion_(link.activeConversion()), packageMode_(link.packageMode()) {}
    ~LinkSettingsGuard() {
        link_.setActiveConversion(conversion_);
        link_.setPackageMode(packageMode_);
    }
    LinkSettingsGuard(const LinkSettingsGuard&) = delete;
    LinkSettingsGuard& operator=(const LinkSettingsGuard&) = delete;

  private:
    RegisterLink& link_;
    bool conversion_;
    bool packageMode_;
};

void trace(const RegisterSession& session, std::string_view prefix, std::uint16_t tag) {
    if (TrafficLog* log = session.link().trafficLog())
        log->write(std::string(prefix) + std::to_string(tag));
}

// The block of a request-16 answer: the answer's first field, without the
// separator that closes it.
std::string_view blockOf(std::string_view data) {
    return data.substr(0, data.find(';'));
}

// The register's answer once the selected document has no more blocks
// ("no requested data"). Only it ends a document: any other failure, a lost
// answer above all, leaves the document unread past that point and is
// reported, so a cut text never passes for the whole one.
constexpr Result kNoMoreData{72};

// The next block of the selected document into `data`: Ok while there is
// one, kNoMoreData at its end, otherwise why reading stopped short.
Result nextBlock(RegisterSession& session, int& read, std::string& data) {
    if (read == kMaxBlocks) {
        if (TrafficLog* log = session.link().trafficLog())
            log->write("Stored document cut after " + std::to_string(kMaxBlocks) + " blocks");
        return result::DocumentCut;
    }
    ++read;
    return GetFnInfo(session, kNextBlock, 0, data);
}

// One stored item as it is sent again.
struct StoredItem {
    ItemLine line;
    std::uint16_t firstTag = 0;
    std::optional<std::int32_t> paymentObjectSign;
    std::optional<std::int32_t> paymentMethodSign;
    std::optional<std::uint8_t> mark;  // the mark check result, printed after it
    bool amountStored = false;         // 1043 was there
};

// Thousandths, from a stored quantity with its own count of decimals.
std::int64_t thousandths(std::string_view quantity) {
    std::int64_t scaled = bounded(tlv::littleEndian(quantity.substr(1)));
    const int places = static_cast<unsigned char>(quantity[0]);
    for (int p = places; p < 3; ++p) scaled *= 10;
    for (int p = places; p > 3; --p) scaled /= 10;
    return scaled;
}

// The item of a 1059 block: its own values in their fixed order (each taken
// only when it is the next one present), then its amount 1043 and its mark
// check result among the members after them. The amount below or above
// price × quantity is the discount or surcharge the item had, sent again
// as its adjustment. Nothing when the item is damaged: a member running
// past the item, a value wider than its kind, or no name, price or
// quantity; such an item cannot be issued again as it was.
std::optional<StoredItem> parseItem(std::string_view hex, int department) {
    static constexpr std::uint16_t kOrder[] = {1030, 1079, 1023, 1199, 1200, 1212, 1214};
    static constexpr int kTaxIndexByRate[] = {0, 0, 1, 4, 5, 2, 3};
    tlv::BlockReader reader(hex);
    tlv::TlvHeader header;
    if (!reader.readHeader(header) || header.tag != 1059) return std::nullopt;
    StoredItem item;
    item.line.article = " ";
    item.line.section = department;
    bool named = false;
    bool priced = false;
    bool counted = false;
    bool own = true;
    std::optional<std::uint64_t> amount;
    std::size_t next = 0;
    std::size_t left = header.length;
    std::string value;
    while (left > 0) {
        tlv::TlvHeader member;
        if (left < 4 || !reader.readHeader(member)) return std::nullopt;
        const std::size_t whole = member.length + std::size_t{4};
        if (whole > left || !reader.readValue(member.length, value)) return std::nullopt;
        left -= whole;
        if (item.firstTag == 0) item.firstTag = member.tag;
        if (own) {
            std::size_t at = next;
            while (at < std::size(kOrder) && kOrder[at] != member.tag) ++at;
            own = at < std::size(kOrder);
        }
        if (own) {
            while (kOrder[next] != member.tag) ++next;
            ++next;
            const bool number = member.tag != 1030 && member.tag != 1023;
            if (number && value.size() > 8) return std::nullopt;
            const std::uint64_t n = number ? tlv::littleEndian(value) : 0;
            switch (member.tag) {
                case 1030:
                    item.line.name = value;
                    named = true;
                    break;
                case 1079:
                    item.line.price = bounded(n) * 100;
                    priced = true;
                    break;
                case 1023:
                    if (value.empty() || value.size() > 9) return std::nullopt;
                    item.line.quantity = thousandths(value);
                    counted = true;
                    break;
                case 1199:
                    if (n < std::size(kTaxIndexByRate)) item.line.taxIndex = kTaxIndexByRate[n];
                    break;
                case 1212:
                    item.paymentObjectSign = static_cast<std::int32_t>(n);
                    break;
                case 1214:
                    item.paymentMethodSign = static_cast<std::int32_t>(n);
                    break;
                default:
                    break;
            }
            continue;
        }
        if (member.tag == 1043) {
            if (value.size() > 8) return std::nullopt;
            amount = tlv::littleEndian(value);
        } else if (member.tag == 2106 && !item.mark && !value.empty()) {
            item.mark = static_cast<std::uint8_t>(value[0]);
        }
    }
    if (!named || !priced || !counted) return std::nullopt;
    item.amountStored = amount.has_value();
    if (amount) {
        // price × quantity in kopecks, rounded half up as the register rounds a line.
        const Int128 product = Int128(item.line.price / 100) * Int128(item.line.quantity);
        const auto gross = static_cast<std::int64_t>((product + 500) / 1000);
        const std::int64_t stored = bounded(*amount);
        if (stored != gross) {
            item.line.adjustmentSign = stored < gross ? 2 : 4;
            item.line.adjustmentAmount = (stored < gross ? gross - stored : stored - gross) * 100;
        }
    }
    return item;
}

// The reissue reads one stored receipt's blocks and sends what they hold as
// a new receipt. Command failures along the way are not checked: only the
// close decides, as a receipt short of something does not close.
class Reissue {
  public:
    Reissue(RegisterSession& session, PendingValues& pending, std::int64_t roundingAmount,
            std::int64_t number, const std::string& cashier)
        : session_(session),
          pending_(pending),
          roundingAmount_(roundingAmount),
          number_(number),
          cashier_(cashier) {}

    // Every item of the stored receipt, read before anything is printed;
    // false when one of them is damaged.
    bool readItems(const std::vector<std::string>& blocks);
    void block(std::string_view hex);
    Result finish();

  private:
    void open(const std::string& cashier);
    void item();
    void payment(int type, std::uint64_t kopecks);

    RegisterSession& session_;
    PendingValues& pending_;
    std::int64_t roundingAmount_;
    std::int64_t number_;
    const std::string& cashier_;
    int documentType_ = 2;
    bool opened_ = false;
    bool paid_ = false;
    std::vector<StoredItem> items_;
    std::size_t nextItem_ = 0;
    bool amountsStored_ = false;
    std::string value_;
};

void Reissue::open(const std::string& cashier) {
    const std::int64_t pos = ReadPosNumber(session_);
    const Result outcome = DocumentOpenEx(session_, pending_, documentType_, cashier, pos,
                                          ZirokDate{0, 1, 1}, ZirokTime{}, number_);
    if (outcome == result::Ok) opened_ = true;
}

void Reissue::payment(int type, std::uint64_t kopecks) {
    AddPayment(session_, pending_, type, bounded(kopecks) * 100, {});
    paid_ = true;
}

void Reissue::block(std::string_view hex) {
    tlv::BlockReader reader(hex);
    tlv::TlvHeader header;
    if (!reader.readHeader(header)) return;
    trace(session_, "TLV Tag: ", header.tag);
    if (header.tag == 1059) {
        item();
        return;
    }
    if (!reader.readValue(header.length, value_)) return;
    // Amounts and signs wider than 8 bytes are no value the storage writes.
    const std::uint64_t number = tlv::littleEndian(value_);
    switch (header.tag) {
        case 1054: {
            static constexpr int kTypeBySign[] = {0, 2, 3, 6, 7};
            if (number >= 1 && number <= 4) documentType_ = kTypeBySign[number];
            break;
        }
        case 1021:
            // The stored name is in the register's code page already, and
            // conversion is off.
            if (!opened_) open(value_);
            break;
        case 1031:
            // Stored item amounts already hold every discount of the receipt,
            // its rounding among them; only items stored without theirs leave
            // the rounding to be sent on its own.
            if (roundingAmount_ > 0 && !amountsStored_) {
                static constexpr platform::Windows1251Literal kRounding{u8"Округление"};
                session_.link().setActiveConversion(true);
                AddDiscount(session_, AdjustmentKind::Sum, std::string(kRounding.view()),
                            roundingAmount_);
                session_.link().setActiveConversion(false);
            }
            // A stored cash sum pays the receipt as the other payments do, so
            // it is not paid a second time in cash at the end.
            if (number > 0) payment(0, number);
            break;
        case 1081:
            if (number > 0) payment(1, number);
            break;
        case 1215:
        case 1216:
        case 1217:
            if (number > 0) payment(13 + (header.tag - 1215), number);
            break;
        default:
            break;
    }
}

bool Reissue::readItems(const std::vector<std::string>& blocks) {
    for (const std::string& hex : blocks) {
        tlv::BlockReader reader(hex);
        tlv::TlvHeader header;
        if (!reader.readHeader(header) || header.tag != 1059) continue;
        std::optional<StoredItem> item = parseItem(hex, pending_.department);
        if (!item) {
            if (TrafficLog* log = session_.link().trafficLog())
                log->write("Stored receipt " + std::to_string(number_) +
                           " holds a damaged item; it is not issued again");
            return false;
        }
        amountsStored_ = amountsStored_ || item->amountStored;
        items_.push_back(std::move(*item));
    }
    return true;
}

void Reissue::item() {
    if (!opened_) open(cashier_);
    if (nextItem_ >= items_.size()) return;
    const StoredItem& item = items_[nextItem_++];
    if (item.firstTag != 0) trace(session_, "STLV Tag: ", item.firstTag);
    if (item.paymentObjectSign) pending_.paymentObjectSign = *item.paymentObjectSign;
    if (item.paymentMethodSign) pending_.paymentMethodSign = *item.paymentMethodSign;
    AddPosition(session_, pending_, item.line);
    if (item.mark) PrintText(session_, std::string(MarkLabel(*item.mark)), 0);
}

Result Reissue::finish() {
    if (!paid_) {
        FrameBuffer answer{};
        if (GetReceiptData(session_, 1, answer) == result::Ok) {
            AddPayment(session_, pending_, 0, answerDecimal(answer, 1), {});
        }
    }
    paid_ = false;
    opened_ = false;
    const Result closed = DocumentClose(session_, pending_, true, 1);
    if (closed == result::Ok) return closed;
    // The receipt must not stay open; its failure is still what the caller
    // hears, even when cancelling it worked.
    const Result annulled = DocumentAnnul(session_);
    (void)annulled;
    return closed;
}

}  // namespace

Result ReadStoredDocumentText(RegisterSession& session, std::int64_t number, bool showTagNumbers,
                              std::string& text) {
    LinkSettingsGuard settings(session.link());
    session.link().setActiveConversion(false);
    std::string data;
    const Result selected = GetFnInfo(session, kSelectDocument, number, data);
    if (selected != result::Ok) return selected;
    text.clear();
    const auto type = parseInteger(splitKeeping(data, ";", 2));
    const std::string_view name = type ? tlv::documentTypeName(*type) : std::string_view{};
    if (!name.empty()) {
        text += name;
        text += kLineBreak;
    }
    int read = 0;
    Result outcome;
    while ((outcome = nextBlock(session, read, data)) == result::Ok) {
        tlv::formatBlock(blockOf(data), showTagNumbers, text, session.link().trafficLog());
    }
    return outcome == kNoMoreData ? result::Ok : outcome;
}

Result ReissueStoredReceipt(RegisterSession& session, PendingValues& pending,
                            std::int64_t& roundingAmount, std::int64_t number,
                            const std::string& cashier) {
    LinkSettingsGuard settings(session.link());
    session.link().setActiveConversion(false);
    session.link().setPackageMode(false);

    FrameBuffer last{};
    // The rounding discount belongs to the receipt the service object just
    // printed; any other receipt is issued again without it.
    if (GetReceiptData(session, 2, last) != result::Ok || answerInteger(last, 9) != number) {
        roundingAmount = 0;
    }
    std::string data;
    const Result selected = GetFnInfo(session, kSelectDocument, number, data);
    if (selected != result::Ok) return selected;

    const int savedTimeout = session.link().defaultTimeout();
    session.link().setDefaultTimeout(kReissueTimeoutMs);
    session.applyDefaultTimeout();
    Reissue reissue(session, pending, roundingAmount, number, cashier);
    // The whole document is read and its items checked before anything is
    // printed: a receipt that cannot be issued as it was is not begun.
    std::vector<std::string> blocks;
    int read = 0;
    Result outcome;
    while ((outcome = nextBlock(session, read, data)) == result::Ok)
        blocks.emplace_back(blockOf(data));
    if (outcome == kNoMoreData && !reissue.readItems(blocks)) outcome = result::DocumentDamaged;
    if (outcome == kNoMoreData) {
        for (const std::string& block : blocks) reissue.block(block);
        outcome = reissue.finish();
    }
    session.link().setDefaultTimeout(savedTimeout);
    session.applyDefaultTimeout();
    return outcome;
}

Result ReceiptCheckString(RegisterSession& session, std::string& check) {
    FrameBuffer answer{};
    Result outcome = GetDeviceInfo(session, 5, answer);
    if (outcome != result::Ok) return outcome;
    const auto date = answerDate(answer, 1);
    const auto time = answerTime(answer, 2);
    if (!date || !time) return result::BadDateTime;
    const auto two = [](int value) { return padLeft(std::to_string(value), '0', 2); };
    std::string text = "t=2" + padLeft(std::to_string(date->Year), '0', 3) + two(date->Month) +
                       two(date->Day) + "T" + two(time->Hour) + two(time->Min);

    outcome = GetReceiptData(session, 2, answer);
    if (outcome != result::Ok) return outcome;
    const std::int64_t kind = answerInteger(answer, 1);
    const std::string sum(answerText(answer, 5));
    const std::int64_t sign = answerInteger(answer, 8);
    text += "&s=" + sum;

    outcome = GetFnInfoAnswer(session, 1, answer);
    if (outcome != result::Ok) return outcome;
    text += "&fn=";
    text += answerText(answer, 1);
    outcome = GetFnInfoAnswer(session, 3, answer);
    if (outcome != result::Ok) return outcome;
    text += "&i=";
    text += answerText(answer, 1);

    text += "&fp=" + std::to_string(sign);
    text += "&n=" + std::to_string(kind == 2 ? 1 : kind == 3 ? 2 : kind);
    check = std::move(text);
    return result::Ok;
}

std::string_view MarkLabel(std::uint8_t checkResult) {
    const auto bit = [checkResult](int n) { return (checkResult >> n & 1) != 0; };
    std::string_view label = "[M]";
    if (bit(3) && bit(1)) label = "[M+]";
    if (bit(2) && !bit(3)) label = "[M-]";
    if (bit(0) && !bit(1)) label = "[M-]";
    return label;
}

}  // namespace zirok::protocol
