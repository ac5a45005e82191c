#pragma once
// Runs the real zirokctl binary from the build folder and collects what it
// printed, for the end-to-end tests that drive it like a user would.
#include <string>
#include <vector>

namespace zirok::testing {

struct Outcome {
    int status = -1;                 // exit status; -1 when it did not exit normally
    std::vector<std::string> lines;  // stdout, one entry a line
    std::string errors;              // stderr
};

// `zirokctl args...` with this process's environment; waits for it to end.
Outcome zirokctl(const std::vector<std::string>& args);

// What an installation leaves for an application: the service object and the
// control objects registered, and the fiscal printer "Zirok" on COM7 with
// `pays` (lines of the registry file) as its payment names. Writes the
// registry file into `home`; the returned outcome is the first step that
// failed, or the import's.
Outcome installFiscalPrinter(const std::string& home, const std::string& pays);

}  // namespace zirok::testing
