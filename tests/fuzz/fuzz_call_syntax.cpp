// zirokctl's call lines and scripts as a user may type them: every input is
// either calls or one clear refusal, never a crash or a read past the text.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "tools/zirokctl/call_syntax.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        (void)zirok::ctl::parseScript(text);
    } catch (const std::invalid_argument&) {
    }
    const std::string_view firstLine = text.substr(0, text.find('\n'));
    try {
        (void)zirok::ctl::parseCall(firstLine);
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
