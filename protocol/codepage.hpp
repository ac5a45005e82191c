#pragma once
// The register prints and stores code page 866; the service object works in
// Windows-1251. The Cyrillic letters, Ё, ё and № change places; ASCII and
// control bytes pass unchanged. The other Windows-1251 signs go to the same
// sign in code page 866 where it has one (°, ·, ¤, the no-break space, the
// Ukrainian and Belarusian letters Є є Ї ї Ў ў) and otherwise to a plain
// substitute, so that nothing prints as an unrelated glyph: « » „ “ ” as ",
// ‘ ’ ‚ as ', ‹ › as < >, – — ¬ and the soft hyphen as -, … as ., • as *,
// † ‡ ± as +, ‰ as %, € as E, ™ as T, © as C, ® as R, § as S, ¶ as P, ¦ as |,
// µ as u, І і as I i, Ј ј as J j, Ѕ ѕ as S s, Ґ ґ as Г г, the Serbian and
// Macedonian letters by their Latin reading (Ђ D, Ѓ G, Љ L, Њ N, Ќ K, Ћ C,
// Џ D, small alike), and the unused byte 0x98 as ?. The length never
// changes.
#include <string>
#include <string_view>

namespace zirok::protocol {

std::string toDeviceText(std::string_view windows1251);
std::string fromDeviceText(std::string_view cp866);

// Returns how many characters got a substitute, for the trace.
std::size_t toDeviceTextInPlace(std::string& text);
void fromDeviceTextInPlace(std::string& text);

}  // namespace zirok::protocol
