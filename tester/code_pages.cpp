/*
 * Converts Cyrillic bytes between code page 866 and Windows-1251 one byte at a time: mapped copies
 * the input and passes each byte through from866 or to866. The QString overloads narrow the text
 * to the system code page, map those bytes and widen the result back.
 */
#include "tester/code_pages.hpp"

#include "platform/ansi_text.hpp"

namespace zirok::tester {

namespace {

unsigned char from866(unsigned char c) {
    // The tested ranges and single bytes do not overlap, so the order of tests changes no result;
    // other bytes return as they are.
    if (c >= 0x80 && c <= 0xAF) return static_cast<unsigned char>(c + 0x40);  // А–Я, а–п
    if (c >= 0xE0 && c <= 0xEF) return static_cast<unsigned char>(c + 0x10);  // р–я
    if (c == 0xFC) return 0xB9;                                               // №
    if (c == 0xF0) return 0xA8;                                               // Ё
    if (c == 0xF1) return 0xB8;                                               // ё
    return c;
}

unsigned char to866(unsigned char c) {
    if (c >= 0xC0 && c <= 0xEF) return static_cast<unsigned char>(c - 0x40);  // А–Я, а–п
    if (c >= 0xF0) return static_cast<unsigned char>(c - 0x10);               // р–я
    if (c == 0xB9) return 0xFC;                                               // №
    if (c == 0xA8) return 0xF0;                                               // Ё
    if (c == 0xB8) return 0xF1;                                               // ё
    return c;
}

template <class Map>
std::string mapped(std::string_view bytes, Map map) {
    std::string out(bytes);
    // Converting to unsigned char first makes high bytes compare as 0x80 and above instead of as
    // negative chars.
    for (char& c : out) c = static_cast<char>(map(static_cast<unsigned char>(c)));
    return out;
}

QString throughAnsi(const QString& text, std::string (*convert)(std::string_view)) {
    const std::string narrow = platform::wideToAnsi(text.toStdU16String());
    return QString::fromStdU16String(platform::ansiToWide(convert(narrow)));
}

}  // namespace

std::string Cp866ToCp1251(std::string_view bytes) {
    return mapped(bytes, from866);
}

std::string Cp1251ToCp866(std::string_view bytes) {
    return mapped(bytes, to866);
}

QString Cp866ToCp1251(const QString& text) {
    // The cast picks the string_view overload, since the bare name also names this QString
    // overload and cannot become one function pointer.
    return throughAnsi(text, static_cast<std::string (*)(std::string_view)>(Cp866ToCp1251));
}

QString Cp1251ToCp866(const QString& text) {
    return throughAnsi(text, static_cast<std::string (*)(std::string_view)>(Cp1251ToCp866));
}

}  // namespace zirok::tester
