/*
 * Turns the JSON bodies of the service's requests into typed requests, and turns those requests
 * back into one canonical JSON text. nlohmann's SAX parser drives TreeBuilder, which builds a Node
 * tree that keeps each number's source text and refuses duplicate members and deep nesting.
 * ObjectReader then takes members by name from that tree. It remembers every name asked for, so
 * the leftover members can be reported as unknown. Each failure goes into the caller's FieldErrors
 * under a path such as "items[2].price". decimalUnits turns a number's text into a scaled integer
 * and decimalText turns it back. Each parse function returns nothing when the error list is not
 * empty at the end.
 */
#include "tools/zirok-service/request_parser.hpp"

#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

namespace zirok::service {

namespace {

// A JSON value as read, numbers kept as their source text.
struct Member;
// Members are kept in source order in a vector, not a map, so lookups are linear and duplicate
// keys must be caught while building.
struct Node {
    enum Kind { Null, Bool, Number, String, Object, Array } kind = Null;
    bool flag = false;
    std::string text;  // a number's text or a string's value
    std::vector<Member> members;
    std::vector<Node> elements;
};
struct Member {
    std::string first;
    Node second;
};

// Nesting deeper than any request needs is refused, so a hostile body cannot
// exhaust the stack of whatever walks the tree.
constexpr std::size_t kMaxDepth = 16;

// A SAX handler: each callback returning false stops sax_parse. The stack holds pointers to the
// open containers. A pointer stays valid because its container gains no new entries until it is
// closed and popped.
class TreeBuilder {
  public:
    using json = nlohmann::json;

    bool null() { return put(Node{}); }
    bool boolean(bool v) {
        Node n;
        n.kind = Node::Bool;
        n.flag = v;
        return put(std::move(n));
    }
    // Integers are re-formatted from their value, e.g. 12 gives "12".
    bool number_integer(json::number_integer_t v) { return number(std::to_string(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return number(std::to_string(v)); }
    // Floats keep the raw source text, so "0.1" stays "0.1" and "1e3" reaches decimalUnits, which
    // refuses the exponent.
    bool number_float(json::number_float_t, const json::string_t& s) { return number(s); }
    bool string(json::string_t& s) {
        Node n;
        n.kind = Node::String;
        n.text = std::move(s);
        return put(std::move(n));
    }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(Node::Object); }
    // A linear scan of the current object's keys. A repeat aborts the whole parse. Otherwise a
    // null placeholder is appended, which slot() fills with the value that follows.
    bool key(json::string_t& k) {
        for (const auto& m : stack_.back()->members) {
            if (m.first == k) {
                error_ = "duplicate member \"" + k + "\"";
                return false;
            }
        }
        stack_.back()->members.push_back({std::move(k), Node{}});
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Node::Array); }
    bool end_array() { return close(); }
    // Keeps a message already set by a callback, such as a depth or duplicate error, and otherwise
    // records the library's own message.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        if (error_.empty()) error_ = e.what();
        return false;
    }

    Node root;
    std::string error_;

  private:
    bool number(std::string text) {
        Node n;
        n.kind = Node::Number;
        n.text = std::move(text);
        return put(std::move(n));
    }
    // Where the next value goes: root at the top level, the placeholder just appended by key()
    // inside an object, or a fresh element inside an array.
    Node* slot() {
        if (stack_.empty()) return &root;
        Node& top = *stack_.back();
        if (top.kind == Node::Object) return &top.members.back().second;
        top.elements.emplace_back();
        return &top.elements.back();
    }
    bool put(Node n) {
        *slot() = std::move(n);
        return true;
    }
    // The depth check comes before slot(), so nothing is appended for a refused container. With
    // kMaxDepth 16, the 17th nested container fails.
    bool open(Node::Kind kind) {
        if (stack_.size() >= kMaxDepth) {
            error_ = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
            return false;
        }
        Node* n = slot();
        n->kind = kind;
        stack_.push_back(n);
        return true;
    }
    // sax_parse reports ends only for containers it opened, so the stack is never empty here.
    bool close() {
        stack_.pop_back();
        return true;
    }

    std::vector<Node*> stack_;
};

// Reads the members of one object, remembering which were asked for so the
// rest can be refused as unknown.
class ObjectReader {
  public:
    // Holds references to the node and the error list, so both must outlive the reader.
    ObjectReader(const Node& node, std::string path, FieldErrors& errors)
        : node_(node), path_(std::move(path)), errors_(errors) {}

    // At the root "" with "price" gives "price". Under "items[2]" it gives "items[2].price".
    std::string pathOf(std::string_view name) const {
        return path_.empty() ? std::string(name) : path_ + "." + std::string(name);
    }

    // Records the name even when the member is absent, so refuseUnknown will not report it. Asking
    // twice just records it twice.
    const Node* find(std::string_view name) {
        known_.emplace_back(name);
        for (const auto& m : node_.members) {
            if (m.first == name) return &m.second;
        }
        return nullptr;
    }

    void fail(std::string_view name, std::string reason) {
        errors_.push_back({pathOf(name), std::move(reason)});
    }

    // maxLength counts bytes of the stored UTF-8 string, not characters. Only the first problem is
    // reported, and an absent optional member gives nothing without an error.
    std::optional<std::string> text(std::string_view name, bool required, std::size_t maxLength) {
        const Node* n = find(name);
        if (!n) {
            if (required) fail(name, "required");
            return std::nullopt;
        }
        if (n->kind != Node::String) {
            fail(name, "expected a string");
            return std::nullopt;
        }
        if (n->text.size() > maxLength) {
            fail(name, "longer than " + std::to_string(maxLength) + " bytes");
            return std::nullopt;
        }
        return n->text;
    }

    // A decimal as a JSON number or a JSON string holding one.
    std::optional<std::int64_t> decimal(std::string_view name, bool required, int scale,
                                        bool allowNegative, bool allowZero) {
        const Node* n = find(name);
        if (!n) {
            if (required) fail(name, "required");
            return std::nullopt;
        }
        if (n->kind != Node::Number && n->kind != Node::String) {
            fail(name, "expected a number");
            return std::nullopt;
        }
        std::string reason;
        const auto units = decimalUnits(n->text, scale, reason);
        if (!units) {
            fail(name, reason);
            return std::nullopt;
        }
        if (*units < 0 && !allowNegative) {
            fail(name, "must not be negative");
            return std::nullopt;
        }
        if (*units == 0 && !allowZero) {
            fail(name, "must not be zero");
            return std::nullopt;
        }
        return units;
    }

    // Only JSON numbers are accepted. A fraction such as 2.5 fails at scale 0, and its reason is
    // replaced by "expected a whole number". The bounds are inclusive.
    std::optional<std::int32_t> integer(std::string_view name, bool required, std::int32_t low,
                                        std::int32_t high) {
        const Node* n = find(name);
        if (!n) {
            if (required) fail(name, "required");
            return std::nullopt;
        }
        std::string reason;
        const auto v = n->kind == Node::Number ? decimalUnits(n->text, 0, reason) : std::nullopt;
        if (n->kind != Node::Number || !v) {
            fail(name, "expected a whole number");
            return std::nullopt;
        }
        if (*v < low || *v > high) {
            fail(name, "out of range " + std::to_string(low) + ".." + std::to_string(high));
            return std::nullopt;
        }
        return static_cast<std::int32_t>(*v);
    }

    // Every member nobody asked for.
    void refuseUnknown() {
        for (const auto& m : node_.members) {
            bool known = false;
            for (const auto& k : known_) known |= k == m.first;
            if (!known) errors_.push_back({pathOf(m.first), "unknown field"});
        }
    }

  private:
    const Node& node_;
    std::string path_;
    FieldErrors& errors_;
    std::vector<std::string> known_;
};

constexpr std::size_t kNameBytes = 256;
constexpr std::size_t kCodeBytes = 512;
// 10^9 currency units at 4 decimals, i.e. 10^13 Money units.
constexpr std::int64_t kMaxAmount = 1'000'000'000LL * 10000;  // a billion, far above any receipt
// 2,000,000,000 thousandths is 2,000,000 whole units.
constexpr std::int64_t kMaxQuantity =
    2'000'000'000;  // thousandths, within the OPOS 32-bit quantity
// The limit applies to each array on its own.
constexpr std::size_t kMaxLines = 500;

// The size check runs before any parsing. All errors here are for the whole body, so their field
// is "".
std::optional<Node> readTree(std::string_view body, FieldErrors& errors) {
    if (body.size() > kMaxBodyBytes) {
        errors.push_back({"", "body larger than " + std::to_string(kMaxBodyBytes) + " bytes"});
        return std::nullopt;
    }
    TreeBuilder builder;
    const bool ok = nlohmann::json::sax_parse(body, &builder);
    if (!ok) {
        errors.push_back(
            {"", "malformed JSON: " + (builder.error_.empty() ? "unreadable" : builder.error_)});
        return std::nullopt;
    }
    if (builder.root.kind != Node::Object) {
        errors.push_back({"", "expected a JSON object"});
        return std::nullopt;
    }
    return std::move(builder.root);
}

// Scale 4 with negatives always refused. Zero is refused unless the caller allows it, and the
// upper bound is checked after decoding.
std::optional<Money> amountIn(ObjectReader& r, std::string_view name, bool required,
                              bool allowZero = false) {
    auto v = r.decimal(name, required, 4, false, allowZero);
    if (v && *v > kMaxAmount) {
        r.fail(name, "too large");
        return std::nullopt;
    }
    return v;
}

// Always optional, and zero is refused. "1.5" gives 1500 thousandths.
std::optional<std::int64_t> quantityIn(ObjectReader& r, std::string_view name) {
    auto v = r.decimal(name, false, 3, false, false);
    if (v && *v > kMaxQuantity) {
        r.fail(name, "too large");
        return std::nullopt;
    }
    return v;
}

// An array member: each element an object read by `each`.
template <typename Each>
void arrayOf(ObjectReader& r, std::string_view name, bool required, FieldErrors& errors,
             Each each) {
    const Node* n = r.find(name);
    if (!n) {
        if (required) r.fail(name, "required");
        return;
    }
    if (n->kind != Node::Array) {
        r.fail(name, "expected an array");
        return;
    }
    if (n->elements.size() > kMaxLines) {
        r.fail(name, "more than " + std::to_string(kMaxLines) + " entries");
        return;
    }
    for (std::size_t i = 0; i < n->elements.size(); ++i) {
        const std::string path = r.pathOf(name) + "[" + std::to_string(i) + "]";
        if (n->elements[i].kind != Node::Object) {
            errors.push_back({path, "expected an object"});
            continue;
        }
        ObjectReader element(n->elements[i], path, errors);
        each(element);
        element.refuseUnknown();
    }
}

// All three members are read before returning, so every error in the adjustment is reported in one
// pass. An unrecognised kind is recorded in the shared list, which makes the enclosing parse
// return nothing.
std::optional<Adjustment> adjustmentIn(ObjectReader& r) {
    Adjustment a;
    const auto kind = r.text("kind", true, 16);
    if (kind && *kind != "discount" && *kind != "surcharge") {
        r.fail("kind", "expected \"discount\" or \"surcharge\"");
    }
    a.surcharge = kind && *kind == "surcharge";
    const auto amount = amountIn(r, "amount", true);
    a.description = r.text("description", false, kNameBytes).value_or("");
    if (!kind || !amount) return std::nullopt;
    a.amount = *amount;
    return a;
}

}  // namespace

// Accepts an optional '-', one or more digits, then optionally '.' and one or more digits. A
// leading '+' or '.' is refused, and leading zeros are allowed. Trace "-0.5" at scale 4: the
// integer digit 0 is pushed, then 5, 0, 0, 0 for the padded fraction, giving 5000 and so -5000.
std::optional<std::int64_t> decimalUnits(std::string_view text, int scale, std::string& reason) {
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    const std::size_t intStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    const std::size_t intDigits = i - intStart;
    std::size_t fracStart = i, fracDigits = 0;
    if (i < text.size() && text[i] == '.') {
        fracStart = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        fracDigits = i - fracStart;
        if (fracDigits == 0) {
            reason = "not a decimal number";
            return std::nullopt;
        }
    }
    // Tested before the general check so an exponent gets its own reason.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        reason = "exponent notation is not accepted";
        return std::nullopt;
    }
    if (intDigits == 0 || i != text.size()) {
        reason = "not a decimal number";
        return std::nullopt;
    }
    // E.g. "12.34567" at scale 4 has 5 decimals and is refused, not rounded.
    if (static_cast<int>(fracDigits) > scale) {
        reason = scale == 0 ? "expected a whole number"
                            : "more than " + std::to_string(scale) + " decimals";
        return std::nullopt;
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t units = 0;
    auto push = [&](char digit) {
        // units*10+d fits exactly when units <= (max-d)/10 under integer division. The magnitude
        // is capped at int64 max, so the smallest int64 is never produced.
        if (units > (kMax - (digit - '0')) / 10) return false;
        units = units * 10 + (digit - '0');
        return true;
    };
    bool fits = true;
    for (std::size_t k = 0; k < intDigits && fits; ++k) fits = push(text[intStart + k]);
    for (int k = 0; k < scale && fits; ++k) {
        fits = push(static_cast<std::size_t>(k) < fracDigits ? text[fracStart + k] : '0');
    }
    if (!fits) {
        reason = "too large";
        return std::nullopt;
    }
    return negative ? -units : units;
}

// Trace 5 at scale 4: "5" is padded to "00005" and becomes "0.0005". 125000 gives "12.5000". Scale
// 0 adds no point.
std::string decimalText(std::int64_t units, int scale) {
    const bool negative = units < 0;
    // Built from the unsigned magnitude, so the smallest int64 does not overflow.
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    std::string digits = std::to_string(magnitude);
    if (scale > 0) {
        if (digits.size() <= static_cast<std::size_t>(scale)) {
            digits.insert(0, static_cast<std::size_t>(scale) + 1 - digits.size(), '0');
        }
        digits.insert(digits.size() - static_cast<std::size_t>(scale), ".");
    }
    return negative ? "-" + digits : digits;
}

// Every member is read even after failures, so one response can list all errors. An absent kind
// leaves Sale. Items with bad fields are still stored with defaults, since the result is dropped
// when any error exists.
std::optional<ReceiptRequest> parseReceipt(std::string_view body, FieldErrors& errors) {
    const auto tree = readTree(body, errors);
    if (!tree) return std::nullopt;
    ObjectReader r(*tree, "", errors);
    ReceiptRequest req;
    const auto kind = r.text("kind", false, 16);
    if (kind && *kind == "refund") {
        req.kind = ReceiptKind::Refund;
    } else if (kind && *kind != "sale") {
        r.fail("kind", "expected \"sale\" or \"refund\"");
    }
    req.cashier = r.text("cashier", false, kNameBytes).value_or("");
    req.taxSystem = r.integer("taxSystem", false, 0, 5);
    req.total = amountIn(r, "total", false, true);
    arrayOf(r, "items", true, errors, [&](ObjectReader& e) {
        Item item;
        item.name = e.text("name", true, kNameBytes).value_or("");
        item.price = amountIn(e, "price", true, true).value_or(0);
        item.quantity = quantityIn(e, "quantity").value_or(1000);
        item.vat = e.integer("vat", true, 0, 9).value_or(0);
        item.amount = amountIn(e, "amount", false, true);
        item.unit = e.text("unit", false, kNameBytes).value_or("");
        if (const Node* adj = e.find("adjustment")) {
            if (adj->kind != Node::Object) {
                e.fail("adjustment", "expected an object");
            } else {
                ObjectReader a(*adj, e.pathOf("adjustment"), errors);
                item.adjustment = adjustmentIn(a);
                a.refuseUnknown();
            }
        }
        item.paymentMethod = e.integer("paymentMethod", false, 1, 7);
        item.paymentObject = e.integer("paymentObject", false, 1, 33);
        item.markCode = e.text("markCode", false, kCodeBytes).value_or("");
        req.items.push_back(std::move(item));
    });
    // arrayOf accepts an empty array, so emptiness is checked here.
    if (const Node* items = r.find("items");
        items && items->kind == Node::Array && items->elements.empty()) {
        r.fail("items", "a receipt needs at least one item");
    }
    arrayOf(r, "voids", false, errors, [&](ObjectReader& e) {
        VoidItem v;
        v.name = e.text("name", true, kNameBytes).value_or("");
        v.amount = amountIn(e, "amount", true).value_or(0);
        v.quantity = quantityIn(e, "quantity").value_or(1000);
        v.vat = e.integer("vat", true, 0, 5).value_or(0);
        req.voids.push_back(std::move(v));
    });
    arrayOf(r, "adjustments", false, errors, [&](ObjectReader& e) {
        if (auto a = adjustmentIn(e)) req.adjustments.push_back(std::move(*a));
    });
    arrayOf(r, "payments", true, errors, [&](ObjectReader& e) {
        Payment p;
        // A payment type is a name from the device's settings or its number.
        if (const Node* t = e.find("type"); t && t->kind == Node::Number) {
            std::string reason;
            const auto n = decimalUnits(t->text, 0, reason);
            if (!n || *n < 0 || *n > 255) {
                e.fail("type", "expected a payment name or a number 0..255");
            } else {
                p.type = std::to_string(*n);
            }
        } else {
            p.type = e.text("type", true, kNameBytes).value_or("");
        }
        p.amount = amountIn(e, "amount", true).value_or(0);
        req.payments.push_back(std::move(p));
    });
    if (const Node* pays = r.find("payments");
        pays && pays->kind == Node::Array && pays->elements.empty()) {
        r.fail("payments", "a receipt needs at least one payment");
    }
    // Runs last, after every member of the root has been asked for.
    r.refuseUnknown();
    if (!errors.empty()) return std::nullopt;
    return req;
}

std::optional<CashRequest> parseCash(std::string_view body, FieldErrors& errors) {
    const auto tree = readTree(body, errors);
    if (!tree) return std::nullopt;
    ObjectReader r(*tree, "", errors);
    CashRequest req;
    // Required and must be positive, since allowZero is left false.
    req.amount = amountIn(r, "amount", true).value_or(0);
    req.cashier = r.text("cashier", false, kNameBytes).value_or("");
    r.refuseUnknown();
    if (!errors.empty()) return std::nullopt;
    return req;
}

std::optional<ReportRequest> parseReport(std::string_view body, FieldErrors& errors) {
    // An empty body is an empty request.
    const auto tree = readTree(body.empty() ? std::string_view("{}") : body, errors);
    if (!tree) return std::nullopt;
    ObjectReader r(*tree, "", errors);
    ReportRequest req;
    req.cashier = r.text("cashier", false, kNameBytes).value_or("");
    r.refuseUnknown();
    if (!errors.empty()) return std::nullopt;
    return req;
}

namespace {

using nlohmann::json;

// Amounts as decimal strings: the parser reads them back exactly, and a
// binary floating value never comes near them.
std::string money(Money m) {
    return decimalText(m, 4);
}
std::string quantity(std::int64_t q) {
    return decimalText(q, 3);
}

json adjustmentJson(const Adjustment& a) {
    // The description is left out when empty, matching the parser's default "".
    json j = {{"kind", a.surcharge ? "surcharge" : "discount"}, {"amount", money(a.amount)}};
    if (!a.description.empty()) j["description"] = a.description;
    return j;
}

}  // namespace

// nlohmann's default object type is a std::map, so dump() writes keys sorted and the source member
// order does not matter. kind, items and quantities are always written. Other optional members
// appear only when set.
std::string canonicalText(const ReceiptRequest& r) {
    json j;
    j["kind"] = r.kind == ReceiptKind::Refund ? "refund" : "sale";
    if (!r.cashier.empty()) j["cashier"] = r.cashier;
    if (r.taxSystem) j["taxSystem"] = *r.taxSystem;
    if (r.total) j["total"] = money(*r.total);
    j["items"] = json::array();
    for (const Item& i : r.items) {
        json e = {{"name", i.name},
                  {"price", money(i.price)},
                  {"quantity", quantity(i.quantity)},
                  {"vat", i.vat}};
        if (i.amount) e["amount"] = money(*i.amount);
        if (!i.unit.empty()) e["unit"] = i.unit;
        if (i.adjustment) e["adjustment"] = adjustmentJson(*i.adjustment);
        if (i.paymentMethod) e["paymentMethod"] = *i.paymentMethod;
        if (i.paymentObject) e["paymentObject"] = *i.paymentObject;
        if (!i.markCode.empty()) e["markCode"] = i.markCode;
        j["items"].push_back(std::move(e));
    }
    // Indexing an absent key creates a null, which push_back turns into an array, so "voids"
    // exists only when there are voids.
    if (!r.voids.empty()) {
        for (const VoidItem& v : r.voids) {
            j["voids"].push_back({{"name", v.name},
                                  {"amount", money(v.amount)},
                                  {"quantity", quantity(v.quantity)},
                                  {"vat", v.vat}});
        }
    }
    if (!r.adjustments.empty()) {
        for (const Adjustment& a : r.adjustments) j["adjustments"].push_back(adjustmentJson(a));
    }
    // Written without a guard, since a parsed receipt always has at least one payment.
    for (const Payment& p : r.payments) {
        j["payments"].push_back({{"type", p.type}, {"amount", money(p.amount)}});
    }
    return j.dump();
}

std::string canonicalText(const CashRequest& r) {
    json j = {{"amount", money(r.amount)}};
    if (!r.cashier.empty()) j["cashier"] = r.cashier;
    return j.dump();
}

std::string canonicalText(const ReportRequest& r) {
    json j = json::object();
    if (!r.cashier.empty()) j["cashier"] = r.cashier;
    return j.dump();
}

}  // namespace zirok::service
