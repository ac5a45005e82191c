/*
 * Backs the register, unregister and reg subcommands. registerServer loads a library and calls its
 * registration entry. importRegFile and exportRegText move registry-editor text in and out of the
 * store from platform::registry(). Each writes failures to err with a "zirokctl:" prefix and
 * returns 1, or returns 0, and main passes that on as the exit status.
 */
#include "tools/zirokctl/reg_commands.hpp"

#include <cstdio>

#include "platform/library.hpp"
#include "platform/registry.hpp"
#include "service-object/posix/zirok_server.h"
#include "tools/zirokctl/text_file.hpp"

namespace zirok::ctl {

namespace {

std::string hex(std::int32_t code) {
    char text[16];
    // The unsigned cast prints a negative code in two's complement, e.g. -1 as 0xFFFFFFFF.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

}  // namespace

int registerServer(const std::string& path, bool unregister, std::ostream& err) {
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    std::string error;
    // On failure, `error` holds the loader's reason for the message.
    auto library = platform::Library::load(path, &error);
    if (!library) {
        err << "zirokctl: cannot load " << path << ": " << error << "\n";
        return 1;
    }
    auto call = library->function<DllRegisterServerFn>(entry);
    if (!call) {
        err << "zirokctl: " << path << " has no " << entry << "\n";
        return 1;
    }
    const std::int32_t hr = call();
    // Any code other than kOk counts as failure.
    if (hr != platform::hresult::kOk) {
        err << "zirokctl: " << entry << " failed with " << hex(hr) << "\n";
        return 1;
    }
    return 0;
}

namespace {

// The store still works with a damaged file, short of what the file lost.
void warnOfDamage(std::ostream& err) {
    const std::string damage = platform::registry().damage();
    // An empty damage text means the store reports no damage.
    if (!damage.empty()) err << "zirokctl: the registry store is damaged: " << damage << "\n";
}

}  // namespace

int importRegFile(const std::string& file, std::ostream& err) {
    std::string problem;
    // On failure, `problem` holds the message to print.
    const auto text = readWholeFile(file, problem);
    if (!text) {
        err << "zirokctl: " << problem << "\n";
        return 1;
    }
    // Said before the import rewrites the damaged file (it keeps the old one
    // beside it as .bak).
    warnOfDamage(err);
    try {
        const auto report = platform::registry().importRegText(*text);
        // Skipped lines are only warned about; they do not fail the import by themselves.
        for (std::size_t line : report.skippedLines) {
            err << "zirokctl: " << file << ":" << line << ": line skipped\n";
        }
        // Nothing taken at all: most likely not the file that was meant.
        if (report.usedLines == 0) {
            err << "zirokctl: " << file << ": no registry key or value to import\n";
            return 1;
        }
    } catch (const platform::RegistryError& e) {
        err << "zirokctl: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

int exportRegText(const std::string& key, std::ostream& out, std::ostream& err) {
    // Warns and then still exports what the store holds.
    warnOfDamage(err);
    try {
        out << platform::registry().exportRegText(key);
    } catch (const platform::RegistryError& e) {
        err << "zirokctl: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace zirok::ctl
