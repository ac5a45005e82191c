#pragma once
// zirokctl run: creates a device's service object, or with --control its OPOS
// control object, and drives it call by call.
#include <ostream>
#include <string>
#include <vector>

namespace zirok::ctl {

struct RunOptions {
    std::string deviceClass = "FiscalPrinter";
    std::string deviceName = "Zirok";
    bool control = false;            // through the control object; the calls name the device
    std::string script;              // empty: none
    std::vector<std::string> calls;  // each `Method arg ...`, after the script's
};

// The arguments after "run". Raises std::invalid_argument for a bad option.
RunOptions parseRunOptions(const std::vector<std::string>& args);

// Exit statuses of `zirokctl run`.
inline constexpr int kRunSucceeded = 0;     // every call ran and succeeded
inline constexpr int kRunCannotStart = 1;   // no object created, or the script unreadable
inline constexpr int kRunBadlyWritten = 2;  // a bad option or call; then none runs
inline constexpr int kRunCallFailed = 3;    // all ran; one failed as a call or left ResultCode != 0

// Prints a JSON line per call and per event on `out`, and returns one of the
// statuses above.
int runCalls(const RunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace zirok::ctl
