/*
 * Builds a receipt's check string from a text record whose lines read "tag,label:value". Six tags
 * are looked up; the date of tag 1012 is reordered, and the other values are copied as they stand.
 * A missing tag or a malformed date gives nullopt.
 */
#include "tools/zirok-service/check_string.hpp"

#include <cctype>

namespace zirok::service {

namespace {

// The value of a top-level record line "tag,label:value".
std::optional<std::string> valueOf(std::string_view record, std::string_view tag) {
    // The first matching line wins. The tag has to be followed by a comma, so "1012" does not
    // match a line for "10120". The value starts after the line's first colon.
    std::size_t start = 0;
    while (start < record.size()) {
        std::size_t end = record.find('\n', start);
        if (end == std::string_view::npos) end = record.size();
        std::string_view line = record.substr(start, end - start);
        // Strips a carriage return so that CRLF records give the same values.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        if (line.size() <= tag.size() || line.substr(0, tag.size()) != tag ||
            line[tag.size()] != ',') {
            continue;
        }
        const std::size_t colon = line.find(':');
        // A matching line with no colon ends the search with nullopt; later lines are not tried.
        if (colon == std::string_view::npos) return std::nullopt;
        return std::string(line.substr(colon + 1));
    }
    return std::nullopt;
}

bool digitsAt(const std::string& text, std::size_t at, std::size_t count) {
    // Fails when the range runs past the end of the text.
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> checkStringFromRecord(std::string_view record) {
    const auto when = valueOf(record, "1012");
    const auto sum = valueOf(record, "1020");
    const auto fn = valueOf(record, "1041");
    const auto number = valueOf(record, "1040");
    const auto sign = valueOf(record, "1077");
    const auto kind = valueOf(record, "1054");
    if (!when || !sum || !fn || !number || !sign || !kind) return std::nullopt;
    // dd.MM.yyyy HH:mm:ss
    const std::string& w = *when;
    // Only the layout dd.MM.yyyy HH:mm is checked, so seconds may be absent or anything at all.
    if (w.size() < 16 || !digitsAt(w, 0, 2) || w[2] != '.' || !digitsAt(w, 3, 2) || w[5] != '.' ||
        !digitsAt(w, 6, 4) || w[10] != ' ' || !digitsAt(w, 11, 2) || w[13] != ':' ||
        !digitsAt(w, 14, 2)) {
        return std::nullopt;
    }
    // dd.MM.yyyy HH:mm becomes yyyyMMddTHHmm, the same form the media tests build from the stored
    // tags.
    const std::string t =
        w.substr(6, 4) + w.substr(3, 2) + w.substr(0, 2) + "T" + w.substr(11, 2) + w.substr(14, 2);
    return "t=" + t + "&s=" + *sum + "&fn=" + *fn + "&i=" + *number + "&fp=" + *sign +
           "&n=" + *kind;
}

}  // namespace zirok::service
