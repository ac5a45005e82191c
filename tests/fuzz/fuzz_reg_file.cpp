// The registry store's text form, as found on disk after anything may have
// happened to it. Reading never fails hard, and whatever was read, written
// out and read again is the same registry: the store rewrites its file from
// what it read, so a change here would change a user's settings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/reg_file.hpp"

using namespace zirok::platform;
using namespace zirok::platform::regfile;

namespace {

std::string textOf(const Hive& hive, RegistryHive which) {
    return std::string(kHeader) + formatTree(hive, which, u"");
}

Hive read(std::string_view text, RegistryHive which) {
    Hive hive;
    (void)apply(hive, which, parse(text).operations);
    return hive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (RegistryHive which : {RegistryHive::LocalMachine, RegistryHive::CurrentUser}) {
        const std::string once = textOf(read(text, which), which);
        const std::string twice = textOf(read(once, which), which);
        if (once != twice) __builtin_trap();
    }
    return 0;
}
