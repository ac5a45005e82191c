#pragma once
// The tester's own Cyrillic conversions between Windows-1251 and code page
// 866, in which it exchanges texts with a service object that does not
// convert them itself. The letters А–я, Ё, ё and the sign № move (a letter
// left in 1251 prints as a pseudo-graphic sign); every other byte passes
// unchanged, so a text keeps its length.
#include <QString>
#include <string>
#include <string_view>

namespace zirok::tester {

std::string Cp866ToCp1251(std::string_view bytes);
std::string Cp1251ToCp866(std::string_view bytes);

// The same on wide text, through the system's 8-bit code page, as an
// automation string is narrowed before the bytes are mapped and widened after.
QString Cp866ToCp1251(const QString& text);
QString Cp1251ToCp866(const QString& text);

}  // namespace zirok::tester
