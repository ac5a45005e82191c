/*
 * Turns the written form of calls into Call values. parseScript cuts the text into lines and hands
 * each one to parseCall. parseCall reads tokens left to right: the first token is the method or
 * property name, an optional = marks a property write, and each later token becomes an argument
 * through readString when quoted or readWord otherwise. Every error is a std::invalid_argument
 * raised through fail. parseScript catches it and raises it again with the line number in front.
 */
#include "tools/zirokctl/call_syntax.hpp"

#include <charconv>
#include <limits>
#include <stdexcept>

#include "platform/ansi_text.hpp"
#include "platform/unicode_text.hpp"

namespace zirok::ctl {

using platform::Variant;

namespace {

// The blank set includes '\r', so the carriage return of a CRLF line ends a token like a space
// does.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

[[noreturn]] void fail(const std::string& what) {
    throw std::invalid_argument(what);
}

// Returns -1 for anything that is not a hex digit; the \x escape tests for this value.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Raises instead of returning an empty result, so a bad UTF-8 run fails the whole call.
std::u16string widen(std::string_view utf8) {
    auto wide = platform::utf8ToWide(utf8);
    if (!wide) fail("a string is not valid UTF-8");
    return *wide;
}

// `text` starts at the opening quote; on return `pos` is past the closing one.
std::u16string readString(std::string_view text, std::size_t& pos) {
    // Text is gathered in `plain` as UTF-8 and widened only at a \x escape or at the closing
    // quote, so multi-byte characters are never split before conversion.
    std::u16string out;
    std::string plain;  // UTF-8 run between escapes
    // The first ++pos steps over the opening quote.
    for (++pos; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '"') {
            out += widen(plain);
            ++pos;
            return out;
        }
        if (c != '\\') {
            plain += c;
            continue;
        }
        // A backslash as the last character leaves the loop, which ends at the "no closing quote"
        // failure.
        if (++pos == text.size()) break;
        switch (text[pos]) {
            case '\\':
                plain += '\\';
                break;
            case '"':
                plain += '"';
                break;
            case 'n':
                plain += '\n';
                break;
            case 'r':
                plain += '\r';
                break;
            case 't':
                plain += '\t';
                break;
            case 'x': {
                // A digit position past the end counts as not hex, so a line ending in "\x4 fails
                // rather than reading out of bounds.
                const int high = pos + 1 < text.size() ? hexDigit(text[pos + 1]) : -1;
                const int low = pos + 2 < text.size() ? hexDigit(text[pos + 2]) : -1;
                if (high < 0 || low < 0) fail("\\x needs two hex digits");
                // Flushing the pending run first keeps the text in order around the converted
                // byte.
                out += widen(plain);
                plain.clear();
                // The two digits form one byte, e.g. \x41 gives 4*16+1 = 65. That byte alone is
                // converted through the ANSI code page, not as part of the UTF-8 run.
                out += platform::ansiToWide(std::string(1, static_cast<char>(high * 16 + low)));
                // Skips both digits; the loop's ++pos then moves past the second one.
                pos += 2;
                break;
            }
            default:
                fail(std::string("unknown escape \\") + text[pos]);
        }
    }
    // Reached only when the loop runs off the end of the text without finding a closing quote.
    fail("a string has no closing quote");
}

// An integer, or an amount when it has a fraction or does not fit 32 bits.
Variant readNumber(std::string_view token) {
    std::string_view digits = token;
    // Only one leading sign is stripped, so "--5" fails the digit check below, and "+5" is
    // accepted.
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
        digits.remove_prefix(1);
    const auto dot = digits.find('.');
    const std::string_view whole = digits.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view() : digits.substr(dot + 1);
    auto allDigits = [](std::string_view s) {
        for (char c : s) {
            if (!isDigit(c)) return false;
        }
        return true;
    };
    // Rejects "" and ".5" (empty whole part), "5." (dot with no fraction) and "1.2.3" (the
    // fraction holds a dot).
    if (whole.empty() || !allDigits(whole) || !allDigits(fraction) ||
        (dot != std::string_view::npos && fraction.empty())) {
        fail("not a number: " + std::string(token));
    }
    if (fraction.size() > 4) fail("more than four decimals: " + std::string(token));

    // Builds the value in ten-thousandths as text: "12.5" gives "12" + "5" + "000", so units is
    // 125000.
    std::string scaled(whole);
    scaled += fraction;
    scaled.append(4 - fraction.size(), '0');
    std::int64_t units = 0;
    // The text is only digits, so the only failure is overflow past int64, which happens around 15
    // integer digits once four zeros are added.
    const auto [end, error] = std::from_chars(scaled.data(), scaled.data() + scaled.size(), units);
    if (error != std::errc() || end != scaled.data() + scaled.size()) {
        fail("out of range: " + std::string(token));
    }
    // Negating after the parse cannot overflow, because units is never negative before this point.
    if (negative) units = -units;
    // Without a dot, `scaled` always ends in four zeros, so only "5" can come out as an integer;
    // "5.0" stays a currency amount.
    if (dot == std::string_view::npos && units % 10000 == 0) {
        const std::int64_t value = units / 10000;
        // A whole number outside int32, e.g. 3000000000, falls through and becomes
        // Currency{30000000000000}.
        if (value >= std::numeric_limits<std::int32_t>::min() &&
            value <= std::numeric_limits<std::int32_t>::max()) {
            return Variant(static_cast<std::int32_t>(value));
        }
    }
    return Variant(platform::Currency{units});
}

Variant readWord(std::string_view token) {
    // The match is exact, so "True" goes on to readNumber and fails as not a number.
    if (token == "true") return Variant(true);
    if (token == "false") return Variant(false);
    return readNumber(token);
}

bool isMethodName(std::string_view token) {
    // An ASCII identifier: letters, digits and underscore, not starting with a digit; an empty
    // token is rejected.
    if (token.empty() || isDigit(token.front())) return false;
    for (char c : token) {
        if (!(isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<Call> parseCall(std::string_view line) {
    Call call;
    std::size_t pos = 0;
    bool first = true;
    while (true) {
        while (pos < line.size() && isBlank(line[pos])) ++pos;
        // A # starts a comment only where a token would begin; inside an unquoted token it is part
        // of the token.
        if (pos == line.size() || line[pos] == '#') break;
        if (line[pos] == '"') {
            // A string cannot be the method name.
            if (first) fail("a call starts with a method name");
            const std::u16string text = readString(line, pos);
            call.args.push_back(Variant(text));
            // A closing quote must be followed by a blank or the end of the line, so "a"x and
            // "a""b" both fail.
            if (pos < line.size() && !isBlank(line[pos])) fail("a string must end its argument");
        } else if (line[pos] == '=') {
            // = is allowed once, right after the name and before any argument.
            if (first || call.assignment || !call.args.empty()) fail("misplaced =");
            call.assignment = true;
            ++pos;
        } else {
            // The first token also stops at '=', so "Name=1" splits into the name, the =, and 1;
            // later tokens keep any '=' inside them.
            const std::size_t start = pos;
            while (pos < line.size() && !isBlank(line[pos]) && !(first && line[pos] == '=')) ++pos;
            const std::string_view token = line.substr(start, pos - start);
            if (first) {
                if (!isMethodName(token)) fail("not a method name: " + std::string(token));
                call.method = token;
            } else {
                call.args.push_back(readWord(token));
            }
        }
        // Cleared after any token, so a string or = at the start is judged as the first token.
        first = false;
    }
    // Nothing but blanks or a comment was on the line.
    if (first) return std::nullopt;
    // A write needs exactly one value, so "Name =" and "Name = 1 2" both fail here.
    if (call.assignment && call.args.size() != 1) fail(call.method + " = takes one value");
    return call;
}

std::vector<Call> parseScript(std::string_view text) {
    std::vector<Call> calls;
    // Numbering starts at 1 and counts every line, including blank and comment-only ones.
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A trailing newline empties the text, so no extra empty line is counted after it.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        try {
            if (auto call = parseCall(line)) calls.push_back(std::move(*call));
        } catch (const std::invalid_argument& e) {
            // Only std::invalid_argument is caught, and it is raised again as one with "line N: "
            // prepended.
            fail("line " + std::to_string(lineNumber) + ": " + e.what());
        }
    }
    return calls;
}

}  // namespace zirok::ctl
