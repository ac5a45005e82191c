// Windows date and time pictures, formatted the same on every platform.
#include "platform/system.hpp"

namespace zirok::platform {

namespace {

// Pads the magnitude and then puts the sign in front: -5 at width 2 gives "-05".
void appendNumber(std::string& out, int value, std::size_t minDigits) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (digits.size() < minDigits) digits.insert(0, minDigits - digits.size(), '0');
    if (value < 0) out += '-';
    out += digits;
}

}  // namespace

// A run of one letter is one field. A run of two or more pads to two digits, so "dddd" acts as
// "dd" and no names are written. "yyy" or longer gives four digits, and "y"/"yy" give the year mod
// 100. "h" maps 0 and 12 to 12, and "t"/"tt" give A/P or AM/PM. With 0:30, "h:mm tt" gives "12:30
// AM".
std::string formatDateTime(std::string_view picture, const LocalDateTime& when) {
    std::string out;
    for (std::size_t i = 0; i < picture.size();) {
        const char c = picture[i];
        // Outside quotes, '' writes one quote.
        if (c == '\'' && i + 1 < picture.size() && picture[i + 1] == '\'') {
            out += '\'';
            i += 2;
            continue;
        }
        // Text in quotes is copied up to the closing quote, and an unclosed quote runs to the end.
        // The ++i below skips the closing quote.
        if (c == '\'') {
            // Quoted text; '' inside or outside quotes is one quote.
            for (++i; i < picture.size(); ++i) {
                if (picture[i] != '\'') {
                    out += picture[i];
                } else if (i + 1 < picture.size() && picture[i + 1] == '\'') {
                    out += '\'';
                    ++i;
                } else {
                    break;
                }
            }
            ++i;
            continue;
        }
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c) ++run;
        const std::size_t width = run >= 2 ? 2 : 1;
        switch (c) {
            case 'd':
                appendNumber(out, when.day, width);
                break;
            case 'M':
                appendNumber(out, when.month, width);
                break;
            case 'y':
                if (run >= 3) {
                    appendNumber(out, when.year, 4);
                } else {
                    appendNumber(out, when.year % 100, width);
                }
                break;
            case 'H':
                appendNumber(out, when.hour, width);
                break;
            case 'h':
                appendNumber(out, when.hour % 12 == 0 ? 12 : when.hour % 12, width);
                break;
            case 'm':
                appendNumber(out, when.minute, width);
                break;
            case 's':
                appendNumber(out, when.second, width);
                break;
            case 't':
                out += when.hour < 12 ? 'A' : 'P';
                if (run >= 2) out += 'M';
                break;
            default:
                // Any other character, such as ':' or '/', is copied once for each time it
                // repeats.
                out.append(run, c);
                break;
        }
        i += run;
    }
    return out;
}

// Formats with the picture shortDateFormat returns; formatLongTime does the same with
// longTimeFormat.
std::string formatShortDate(const LocalDateTime& when) {
    return formatDateTime(shortDateFormat(), when);
}

std::string formatLongTime(const LocalDateTime& when) {
    return formatDateTime(longTimeFormat(), when);
}

}  // namespace zirok::platform
