#pragma once
// The registry's failures, raised by the shared calls over every backend,
// with the messages of the original's class library. Internal to the
// platform library.
#include <string>
#include <string_view>

namespace zirok::platform {

// `what` followed by the name in single quotes.
std::u16string quotedName(const char16_t* what, std::u16string_view name);

[[noreturn]] void invalidType(std::u16string_view name);
[[noreturn]] void noData(std::u16string_view name);
[[noreturn]] void cannotSet(std::u16string_view name);

}  // namespace zirok::platform
