/*
 * Saves and restores the whole register state as a text file with one named record per line and
 * space-separated values. serializeState drives Writer to emit records in a fixed order and seals
 * the result. parseState checks the seal, reads each line through Reader into a fresh
 * RegisterState, and only then swaps it in, keeping the few fields that belong to the running
 * process. Order matters for the open document, because its item, payment and other sub-records
 * attach to the document record read before them. saveState and loadState add the file handling,
 * writing through a temporary file and rename.
 */
#include "emulator/state_file.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "emulator/decimal.hpp"

namespace zirok::emulator {

namespace {

// Must stay a single token without spaces, since Reader splits lines on whitespace and parseState
// compares the first token against this.
constexpr const char* kMagic = "zirok-emulator-state";
// Version 2 ends with a seal line (record count and a hash of everything
// before it), so a file cut short or damaged is refused instead of loading as
// a register that forgot its documents. Version 1 files carry no seal and
// still load as they are.
constexpr int kVersion = 2;
constexpr int kUnsealedVersion = 1;
// Name of the last line; sealedBody recognises the seal by this word followed by one space.
constexpr std::string_view kSeal = "end";

// 64-bit FNV-1a over the raw bytes; sealLine writes the result in lowercase hex.
std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Builds the seal, e.g. "end 12 <hash>\n" for a 12-line body; sealedBody rebuilds it from what it
// read and compares whole lines, so the count, the hash and the trailing newline must all agree.
std::string sealLine(std::string_view body, int records) {
    std::ostringstream line;
    line << kSeal << ' ' << records << ' ' << std::hex << fnv1a(body) << '\n';
    return line.str();
}

// Checks the seal of a version 2 file and returns the text it covers.
std::string_view sealedBody(const std::string& text) {
    const auto fail = [](const std::string& why) {
        throw std::runtime_error("state file is damaged or cut short: " + why);
    };
    // A file whose writing stopped mid-line fails here, before any record is parsed.
    if (text.empty() || text.back() != '\n') fail("it does not end with a whole line");
    // Searching from size - 2 skips the final newline and finds the one ending the line before the
    // seal: for "a\nend 1 h\n" it finds index 1, so the seal starts at 2 and the body is "a\n".
    const std::size_t lastLine = text.rfind('\n', text.size() - 2);
    const std::size_t sealStart = lastLine == std::string::npos ? 0 : lastLine + 1;
    const std::string_view seal(text.data() + sealStart, text.size() - sealStart);
    if (seal.substr(0, kSeal.size() + 1) != std::string(kSeal) + " ")
        fail("its end record is missing");
    const std::string_view body(text.data(), sealStart);
    int records = 0;
    // Every body line ends in a newline, so counting newlines counts lines, the same way
    // Writer::finish counted them.
    for (char c : body) records += c == '\n';
    if (seal != sealLine(body, records)) fail("its end record does not match its contents");
    return body;
}

// Every counter of a shift in one fixed order, for writing and reading alike.
template <typename Counters, typename Visit>
void forEachCounter(Counters& c, Visit&& visit) {
    // The order here is the layout of the counters record; inserting a counter in the middle
    // shifts every later value when an older file is read.
    for (auto& sums : c.byOperation) {
        for (auto& sum : sums) visit(sum);
    }
    for (auto& value : c.receipts) visit(value);
    for (auto& value : c.discounts) visit(value);
    for (auto& value : c.markups) visit(value);
    for (auto& taxes : c.taxes) {
        for (auto& tax : taxes) visit(tax);
    }
    for (auto* value : {&c.annulled, &c.corrections, &c.cashIns, &c.cashOuts, &c.fiscalDocuments,
                        &c.serviceDocuments}) {
        visit(*value);
    }
    for (auto* value : {&c.cashInSum, &c.cashOutSum, &c.voided}) visit(*value);
}

// Texts travel as hexadecimal so that spaces and control bytes survive; "-" is empty.
std::string hexText(std::string_view bytes) {
    // Example: the bytes 'A' and space become "4120". An empty text has to be written as "-",
    // because a zero-length token would vanish when Reader splits the line on whitespace.
    if (bytes.empty()) return "-";
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (char c : bytes) {
        text += kDigits[static_cast<unsigned char>(c) >> 4];
        text += kDigits[static_cast<unsigned char>(c) & 0x0F];
    }
    return text;
}

// Accumulates records in one buffer: record starts a new line with its name, and each value
// follows after a single space, integers in decimal and texts in hex.
class Writer {
  public:
    Writer& operator<<(std::int64_t value) {
        out_ << ' ' << value;
        return *this;
    }
    Writer& text(std::string_view bytes) {
        out_ << ' ' << hexText(bytes);
        return *this;
    }
    Writer& record(const char* name) {
        // The newline goes before every record except the first, so the buffer never ends in one
        // until finish adds it.
        if (started_) out_ << '\n';
        started_ = true;
        out_ << name;
        return *this;
    }
    // The body ends with exactly one newline per record, so with 5 records the count is 5; the
    // seal then follows as the last line.
    std::string finish() {
        std::string body = out_.str() + "\n";
        int records = 0;
        for (char c : body) records += c == '\n';
        return body + sealLine(body, records);
    }

  private:
    std::ostringstream out_;
    bool started_ = false;
};

// Splits one line into whitespace-separated tokens and hands them out in order; next_ starts at 1
// because token 0 is the record name. Reading past the end or reading a malformed value throws
// with the line number, and unread trailing tokens are ignored.
class Reader {
  public:
    Reader(const std::string& line, int number) : number_(number) {
        std::istringstream in(line);
        for (std::string token; in >> token;) tokens_.push_back(token);
    }
    bool empty() const { return tokens_.empty(); }
    const std::string& name() const { return tokens_.front(); }
    bool done() const { return next_ >= tokens_.size(); }

    std::int64_t integer() {
        const auto value = parseInteger(token());
        if (!value) fail("not a number");
        return *value;
    }
    template <typename T>
    void into(T& target) {
        target = static_cast<T>(integer());
    }
    std::string text() {
        const std::string& hex = token();
        // "-" is how hexText writes an empty text.
        if (hex == "-") return {};
        if (hex.size() % 2 != 0) fail("odd hexadecimal text");
        std::string bytes;
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            const int high = digit(hex[i]);
            const int low = digit(hex[i + 1]);
            if (high < 0 || low < 0) fail("not hexadecimal text");
            bytes += static_cast<char>(high << 4 | low);
        }
        return bytes;
    }
    [[noreturn]] void fail(const std::string& why) const {
        throw std::runtime_error("state file line " + std::to_string(number_) + ": " + why);
    }

  private:
    static int digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    const std::string& token() {
        if (next_ >= tokens_.size()) fail("too few values");
        return tokens_[next_++];
    }
    std::vector<std::string> tokens_;
    std::size_t next_ = 1;
    int number_;
};

// Writes one item as a single record in the exact order readItem reads it. The mark fields are
// written even without a mark, as an empty text and 0, so every item line carries the same number
// of values.
void writeItem(Writer& w, const Item& item) {
    w.record("item").text(item.name).text(item.article)
        << item.quantity << item.numerator << item.denominator << item.priceMicro << item.taxIndex
        << item.printTax << item.section << item.adjustmentSign << item.adjustment;
    w.text(item.extraText) << item.paymentMethod << item.paymentObject;
    w.text(item.country).text(item.customs) << item.mark.has_value();
    w.text(item.mark ? item.mark->code : "") << (item.mark ? item.mark->result : 0);
}

Item readItem(Reader& r) {
    Item item;
    item.name = r.text();
    item.article = r.text();
    r.into(item.quantity);
    r.into(item.numerator);
    r.into(item.denominator);
    r.into(item.priceMicro);
    r.into(item.taxIndex);
    r.into(item.printTax);
    r.into(item.section);
    r.into(item.adjustmentSign);
    r.into(item.adjustment);
    item.extraText = r.text();
    r.into(item.paymentMethod);
    r.into(item.paymentObject);
    item.country = r.text();
    item.customs = r.text();
    // The mark code and result are always read so the token position stays right, but the mark is
    // attached only when the flag was non-zero.
    const bool marked = r.integer() != 0;
    MarkAttachment mark{r.text(), 0};
    r.into(mark.result);
    if (marked) item.mark = std::move(mark);
    return item;
}

// Writes the document record followed by its sub-records; parseState attaches every later item,
// adjustment, payment, cashless, requisite and closing line to this document, and a cashless line
// to the payment just before it.
void writeDocument(Writer& w, const Document& d) {
    w.record("document") << static_cast<int>(d.type) << d.flags << d.department;
    w.text(d.cashier) << d.number << d.taxSystem << static_cast<int>(d.stage) << d.cashAmount
                      << d.reference << d.awaitingClose << d.archivedNumber;
    for (const Item& item : d.items) writeItem(w, item);
    for (const ReceiptAdjustment& a : d.adjustments) {
        w.record("adjustment") << a.discount;
        w.text(a.name) << a.amount;
    }
    for (const Payment& p : d.payments) {
        w.record("payment") << p.type << p.amount;
        // A record of its own, so files written before it still load.
        if (p.hasCashless())
            w.record("cashless").text(p.cashless[0]).text(p.cashless[1]).text(p.cashless[2]);
    }
    for (const Requisite& q : d.requisites) {
        w.record("requisite") << q.tag << q.flag;
        w.text(q.label).text(q.value);
    }
    for (const std::string& text : d.closingTexts) w.record("closing").text(text);
}

}  // namespace

// Records come out in a fixed order with the open document last. There is one record per table
// entry, per archived document and per picture. The logo record is omitted when there is no logo,
// and loading such a file keeps the freshly constructed state's logo.
std::string serializeState(const RegisterState& state) {
    Writer w;
    w.record(kMagic) << kVersion;
    w.record("clock") << state.clockOffsetSeconds << state.lastFiscalMoment;
    w.record("shift") << state.shift.open << state.shift.number << state.shift.openedAt;
    w.record("counters");
    ShiftCounters counters = state.shift.counters;
    forEachCounter(counters, [&w](auto value) { w << value; });
    w.record("printer") << state.drawerOpen << state.paperOut << state.coverOpen
                        << state.cashInDrawer << state.keptError;
    w.record("grand");
    for (Kopecks total : state.grandTotals) w << total;
    const Identity& id = state.identity;
    w.record("identity").text(id.serialNumber).text(id.fnNumber).text(id.inn).text(id.regNumber)
        << id.taxSystems << id.workModes << id.fiscal << id.registeredAt << id.firmware[0]
        << id.firmware[1] << id.firmware[2];
    const Marking& m = state.marking;
    w.record("marking") << m.keysDue << m.keysUpdatedAt << m.resultToReport;
    for (const auto& [key, value] : state.tables.entries()) {
        w.record("table") << key.first << key.second;
        w.text(value);
    }
    for (const StoredDocument& d : state.archive) {
        // Each stored document's blocks follow its fixed fields as the rest of the line, which
        // parseState reads until the line runs out.
        w.record("stored") << d.number << d.type << d.when << d.sign
                           << static_cast<int>(d.receiptType) << d.total << d.shift
                           << d.receiptNumber;
        for (const std::string& block : d.blocks) w.text(block);
    }
    if (!state.logo.empty()) w.record("logo").text(state.logo);
    for (const auto& [slot, picture] : state.pictures) {
        w.record("picture") << slot << picture.width << picture.height;
        w.text(picture.raster);
    }
    if (state.document) writeDocument(w, *state.document);
    return w.finish();
}

// Builds the new state entirely in a local RegisterState, so any throw leaves the caller's state
// as it was.
void parseState(const std::string& text, RegisterState& state) {
    // A version 2 file is read only as far as its seal covers, once the seal holds.
    const std::string sealedStart = std::string(kMagic) + ' ' + std::to_string(kVersion) + '\n';
    // A file counts as sealed only when its very first line is exactly the version 2 header; then
    // only the body covered by a valid seal is parsed, and the loop never sees the seal line
    // itself.
    const bool sealed = text.starts_with(sealedStart);
    RegisterState loaded;
    std::istringstream in{sealed ? std::string(sealedBody(text)) : text};
    std::string line;
    int number = 0;
    bool sawMagic = false;
    while (std::getline(in, line)) {
        Reader r(line, ++number);
        // Blank lines are skipped anywhere, including before the header.
        if (r.empty()) continue;
        const std::string& name = r.name();
        if (!sawMagic) {
            const std::int64_t version = name == kMagic ? r.integer() : -1;
            // A version 2 header that missed the exact sealed prefix, for example one preceded by
            // a blank line or spaced differently, means the seal was never checked, so the file is
            // refused instead of being read unsealed.
            if (version == kVersion && !sealed) r.fail("damaged first line");
            // Version 1 passes without a seal; any other version, or a first line with another
            // name (which yields -1), is refused.
            if (version != kVersion && version != kUnsealedVersion) {
                r.fail("not an emulator state file");
            }
            sawMagic = true;
        } else if (name == "clock") {
            r.into(loaded.clockOffsetSeconds);
            r.into(loaded.lastFiscalMoment);
        } else if (name == "shift") {
            r.into(loaded.shift.open);
            r.into(loaded.shift.number);
            r.into(loaded.shift.openedAt);
        } else if (name == "counters") {
            // Fills the same counters forEachCounter visited when writing, in the same order.
            forEachCounter(loaded.shift.counters, [&r](auto& value) { r.into(value); });
        } else if (name == "printer") {
            r.into(loaded.drawerOpen);
            r.into(loaded.paperOut);
            r.into(loaded.coverOpen);
            r.into(loaded.cashInDrawer);
            r.into(loaded.keptError);
        } else if (name == "grand") {
            for (Kopecks& total : loaded.grandTotals) r.into(total);
        } else if (name == "identity") {
            Identity& id = loaded.identity;
            id.serialNumber = r.text();
            id.fnNumber = r.text();
            id.inn = r.text();
            id.regNumber = r.text();
            r.into(id.taxSystems);
            r.into(id.workModes);
            r.into(id.fiscal);
            r.into(id.registeredAt);
            for (int& part : id.firmware) r.into(part);
        } else if (name == "marking") {
            r.into(loaded.marking.keysDue);
            r.into(loaded.marking.keysUpdatedAt);
            r.into(loaded.marking.resultToReport);
        } else if (name == "table") {
            const auto table = static_cast<int>(r.integer());
            const auto index = static_cast<int>(r.integer());
            // A table entry the current tables do not accept is refused rather than dropped.
            if (!loaded.tables.restore(table, index, r.text())) r.fail("no such table entry");
        } else if (name == "stored") {
            StoredDocument d;
            r.into(d.number);
            r.into(d.type);
            r.into(d.when);
            r.into(d.sign);
            d.receiptType = static_cast<DocumentType>(r.integer());
            r.into(d.total);
            r.into(d.shift);
            r.into(d.receiptNumber);
            while (!r.done()) d.blocks.push_back(r.text());
            loaded.archive.push_back(std::move(d));
        } else if (name == "logo") {
            loaded.logo = r.text();
        } else if (name == "picture") {
            const auto slot = static_cast<int>(r.integer());
            Picture picture;
            r.into(picture.width);
            r.into(picture.height);
            picture.raster = r.text();
            // Rows hold eight dots per byte, so the raster must be width / 8 * height bytes: 16 by
            // 3 dots needs 6 bytes, and a width of 12 is refused.
            if (picture.width <= 0 || picture.width % 8 != 0 || picture.height <= 0 ||
                picture.raster.size() !=
                    static_cast<std::size_t>(picture.width / 8 * picture.height)) {
                r.fail("picture size does not match its dots");
            }
            loaded.pictures[slot] = std::move(picture);
        } else if (name == "document") {
            Document d;
            d.type = static_cast<DocumentType>(r.integer());
            r.into(d.flags);
            r.into(d.department);
            d.cashier = r.text();
            r.into(d.number);
            r.into(d.taxSystem);
            d.stage = static_cast<Stage>(r.integer());
            r.into(d.cashAmount);
            r.into(d.reference);
            r.into(d.awaitingClose);
            r.into(d.archivedNumber);
            // Type and stage are checked against the enum ranges before the document is kept.
            if (d.type < DocumentType::Service || d.type > DocumentType::PurchaseReturn ||
                d.stage > Stage::ReadyToClose) {
                r.fail("unknown document");
            }
            loaded.document = std::move(d);
        } else if (name == "item" || name == "adjustment" || name == "payment" ||
                   name == "cashless" || name == "requisite" || name == "closing") {
            // Sub-records need a document record earlier in the file; serializeState writes the
            // document record before them.
            if (!loaded.document) r.fail(name + " outside a document");
            Document& d = *loaded.document;
            if (name == "item") {
                Item item = readItem(r);
                // Only tax indexes 0 to 5 are accepted.
                if (item.taxIndex < 0 || item.taxIndex > 5) r.fail("no such tax");
                d.items.push_back(std::move(item));
            } else if (name == "adjustment") {
                ReceiptAdjustment a;
                r.into(a.discount);
                a.name = r.text();
                r.into(a.amount);
                d.adjustments.push_back(std::move(a));
            } else if (name == "payment") {
                Payment p;
                r.into(p.type);
                r.into(p.amount);
                // Payment types are limited to 0 to 15, the same sixteen positions
                // printShiftTotals walks.
                if (p.type < 0 || p.type > 15) r.fail("no such payment type");
                d.payments.push_back(p);
            } else if (name == "cashless") {
                if (d.payments.empty()) r.fail("cashless details without a payment");
                // Fills the three cashless texts of the payment read last.
                for (std::string& text : d.payments.back().cashless) text = r.text();
            } else if (name == "requisite") {
                Requisite q;
                r.into(q.tag);
                r.into(q.flag);
                q.label = r.text();
                q.value = r.text();
                d.requisites.push_back(std::move(q));
            } else {
                d.closingTexts.push_back(r.text());
            }
        } else {
            r.fail("unknown record '" + name + "'");
        }
    }
    // Only a text with no non-blank lines gets here, since any other first line either sets
    // sawMagic or throws.
    if (!sawMagic) throw std::runtime_error("state file is empty");

    // What does not survive a power cycle stays with the running register.
    loaded.workDayStarted = state.workDayStarted;
    loaded.hostClock = std::move(state.hostClock);
    loaded.printed = std::move(state.printed);
    loaded.pictureFolder = std::move(state.pictureFolder);
    state = std::move(loaded);
}

void saveState(const RegisterState& state, const std::string& path) {
    // The process id keeps two processes saving to the same path from writing one temporary file.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << serializeState(state);
        // Flushing before the check makes a failed write show up while only the temporary file has
        // been touched.
        out.flush();
        if (!out) throw std::runtime_error("cannot write " + temporary);
    }
    // Rename replaces the old file in one step, so the path holds either the previous state or the
    // complete new one.
    std::filesystem::rename(temporary, path);
}

// Returns false only when the file does not exist; an existing file that cannot be opened or
// parsed throws.
bool loadState(RegisterState& state, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (!std::filesystem::exists(path)) return false;
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    parseState(text.str(), state);
    return true;
}

}  // namespace zirok::emulator
