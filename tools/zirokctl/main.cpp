// zirokctl: the command-line OPOS host. It registers service-object
// libraries, moves registry-editor text in and out of the registry store,
// and plays the control object for scripts and tests.
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/zirokctl/reg_commands.hpp"
#include "tools/zirokctl/run_command.hpp"

namespace {

// Written to stderr on misuse and to stdout for --help.
constexpr const char* kUsage =
    "usage: zirokctl register PATH\n"
    "       zirokctl unregister PATH\n"
    "       zirokctl reg import FILE\n"
    "       zirokctl reg export [KEY]\n"
    "       zirokctl run [--class FiscalPrinter|CashDrawer] [--device NAME] [--script FILE]\n"
    "                    [CALL ...]\n"
    "       zirokctl run --control [--class FiscalPrinter|CashDrawer] [--script FILE] [CALL ...]\n"
    "       zirokctl --help\n"
    "A CALL is one argument, `Method arg ...`; the script's calls run first. With\n"
    "--control the calls go to the OPOS control object: `Open \"Zirok\"` names the\n"
    "device, `Name = value` writes a property and a bare `Name` reads one.\n"
    "\n"
    "Exit status: 0 done; 1 the command could not do its work (a library, file,\n"
    "registry key, device or object missing or unreadable; an import without a\n"
    "single usable line); 2 a command line or call not well written (then no call\n"
    "runs). `run` exits 3 when every call ran but at least one failed: it failed as\n"
    "a call (an \"error\" line) or left a ResultCode other than 0.\n";

// Status 2 is the one the usage text gives for a badly written command line.
int usage() {
    std::cerr << kUsage;
    return 2;
}

// Scans every argument, so "zirokctl run --help" prints the usage instead of running.
bool asksForHelp(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Drops argv[0], so args[0] is the command.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    if (asksForHelp(args)) {
        std::cout << kUsage;
        return 0;
    }
    const std::string& command = args[0];

    // Argument counts must match exactly; "register" with extra arguments falls through to the
    // usage.
    if ((command == "register" || command == "unregister") && args.size() == 2) {
        return zirok::ctl::registerServer(args[1], command == "unregister", std::cerr);
    }
    if (command == "reg" && args.size() == 3 && args[1] == "import") {
        return zirok::ctl::importRegFile(args[2], std::cerr);
    }
    // The key is optional; an empty string is passed when it is absent.
    if (command == "reg" && args.size() <= 3 && args.size() >= 2 && args[1] == "export") {
        return zirok::ctl::exportRegText(args.size() == 3 ? args[2] : "", std::cout, std::cerr);
    }
    // Only option errors from parseRunOptions become the usage status; runCalls reports and
    // returns its own statuses.
    if (command == "run") {
        try {
            const auto options =
                zirok::ctl::parseRunOptions(std::vector<std::string>(args.begin() + 1, args.end()));
            return zirok::ctl::runCalls(options, std::cout, std::cerr);
        } catch (const std::invalid_argument& e) {
            std::cerr << "zirokctl: " << e.what() << "\n";
            return usage();
        }
    }
    // Any other command or argument shape is a misuse.
    return usage();
}
