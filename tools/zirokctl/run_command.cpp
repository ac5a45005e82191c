/*
 * Implements `zirokctl run`. parseRunOptions turns the arguments into RunOptions. runCalls works
 * in three stages: it gathers the script's calls and then the command-line calls, checks all of
 * them before any runs (so one bad call gives status 2 and nothing runs), and then creates the
 * control object or the service object and runs the calls in order. Each call writes one JSON
 * line, and the event sinks write lines for events through the same writeLine. A shared anyFailed
 * flag chooses status 3 over 0 at the end.
 */
#include "tools/zirokctl/run_command.hpp"

#include <memory>
#include <stdexcept>

#include "platform/activation.hpp"
#include "tools/zirokctl/call_runner.hpp"
#include "tools/zirokctl/control_runner.hpp"
#include "tools/zirokctl/event_sink.hpp"
#include "tools/zirokctl/service_loader.hpp"
#include "tools/zirokctl/text_file.hpp"

namespace zirok::ctl {

RunOptions parseRunOptions(const std::vector<std::string>& args) {
    RunOptions options;
    bool deviceGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the next argument by advancing i, and raises when the option is the last
        // argument.
        auto value = [&]() -> const std::string& {
            if (i + 1 == args.size()) throw std::invalid_argument(a + " needs a value");
            return args[++i];
        };
        if (a == "--class") {
            options.deviceClass = value();
            // The class is checked here, so the later classInterface and controlClass calls get a
            // known name.
            if (!classInterface(options.deviceClass)) {
                throw std::invalid_argument("--class is FiscalPrinter or CashDrawer, not " +
                                            options.deviceClass);
            }
        } else if (a == "--device") {
            options.deviceName = value();
            deviceGiven = true;
        } else if (a == "--control") {
            options.control = true;
        } else if (a == "--script") {
            options.script = value();
        } else if (a.starts_with("--")) {
            throw std::invalid_argument("unknown option " + a);
        } else {
            options.calls.push_back(a);
        }
    }
    // With --control the device is chosen by the Open call, so a --device value would go unused.
    if (options.control && deviceGiven) {
        throw std::invalid_argument("with --control the device is named by Open, not --device");
    }
    return options;
}

int runCalls(const RunOptions& options, std::ostream& out, std::ostream& err) {
    std::vector<Call> calls;
    // An empty script path means there is no script.
    if (!options.script.empty()) {
        std::string problem;
        const auto text = readWholeFile(options.script, problem);
        if (!text) {
            err << "zirokctl: " << problem << "\n";
            return kRunCannotStart;
        }
        try {
            // A script error is reported with the script's name, and nothing runs.
            calls = parseScript(*text);
        } catch (const std::invalid_argument& e) {
            err << "zirokctl: " << options.script << ": " << e.what() << "\n";
            return kRunBadlyWritten;
        }
    }
    const interfaces::InterfaceDesc* itf = classInterface(options.deviceClass);
    try {
        for (const std::string& written : options.calls) {
            // A blank or comment-only command-line call is dropped.
            if (auto call = parseCall(written)) calls.push_back(std::move(*call));
        }
        for (const Call& call : calls) {
            if (options.control) {
                checkControlCall(controlClass(options.deviceClass), call);
            } else if (call.assignment) {
                throw std::invalid_argument("property writes (" + call.method +
                                            " = ...) need --control");
            } else {
                // The result is discarded; a std::invalid_argument it raises is reported below as
                // a badly written call.
                methodOf(*itf, call);
            }
        }
    } catch (const std::invalid_argument& e) {
        err << "zirokctl: " << e.what() << "\n";
        return kRunBadlyWritten;
    }

    bool anyFailed = false;
    // Flushing after each line lets output appear as calls and events happen.
    auto writeLine = [&out](const std::string& line) { out << line << "\n" << std::flush; };
    if (options.control) {
        const controls::DeviceClass c = controlClass(options.deviceClass);
        try {
            const auto control = createControl(c);
            // The connection lives until the end of this block, so events reach the sink
            // throughout the loop.
            const auto connection =
                platform::connectEvents(control, std::make_shared<ControlEventSink>(writeLine));
            // Event lines written while a call runs come before that call's own line.
            for (const Call& call : calls) writeLine(runControlCall(*control, c, call, anyFailed));
        } catch (const platform::AutomationError& e) {
            err << "zirokctl: " << e.what() << "\n";
            return kRunCannotStart;
        }
        return anyFailed ? kRunCallFailed : kRunSucceeded;
    }
    try {
        // Raises std::runtime_error naming the failed step, which is caught below as status 1.
        LoadedService service = loadService(options.deviceClass, options.deviceName);
        // One sink is shared by every call of the run.
        const auto sink = std::make_shared<EventSink>(writeLine);
        for (const Call& call : calls) {
            const CallOutcome outcome = runCall(service.object(), service.interface(), call, sink);
            anyFailed |= callFailed(outcome);
            writeLine(callLine(outcome));
        }
    } catch (const std::runtime_error& e) {
        err << "zirokctl: " << e.what() << "\n";
        return kRunCannotStart;
    }
    return anyFailed ? kRunCallFailed : kRunSucceeded;
}

}  // namespace zirok::ctl
