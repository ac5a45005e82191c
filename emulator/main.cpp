// zirok-emulator: a Zirok register on a pseudo-terminal.
#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "emulator/commands/commands.hpp"
#include "emulator/faults.hpp"
#include "emulator/frame_server.hpp"
#include "emulator/picture_tape.hpp"
#include "emulator/pty_server.hpp"
#include "emulator/register_model.hpp"
#include "emulator/state_file.hpp"
#include "emulator/state_lock.hpp"

namespace {

// Set only from the signal handler and read by the server loop, hence a volatile sig_atomic_t.
volatile std::sig_atomic_t g_stop = 0;

// Only sets the flag; the server notices it and returns from serve, so shutdown runs normally.
void onStopSignal(int) {
    g_stop = 1;
}

constexpr const char* kUsage =
    "usage: zirok-emulator --link PATH [--password XXXX] [--fault CODE:KIND[:ARG][:COUNT]]...\n"
    "                      [--baud N] [--control FIFO] [--log FILE] [--tape FILE]\n"
    "                      [--state FILE] [--receipt-data extended|defined]\n";

// Defaults apply when an option is absent: password "MNVK", baud 0, extended receipt data; link is
// required.
struct Arguments {
    std::string link;
    std::string password = "MNVK";
    std::vector<zirok::emulator::Fault> faults;
    unsigned baud = 0;
    std::string control;
    std::string log;
    std::string tape;
    std::string state;
    bool receiptDataExtras = true;
};

// Every option but --help takes the next argument as its value. --help prints usage and exits 0 at
// once, so options after it are never checked. Errors throw, including std::stoul's own exceptions
// for a non-numeric baud.
Arguments parseArguments(int argc, char** argv) {
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::cout << kUsage;
            std::exit(0);
        }
        if (i + 1 >= argc) throw std::invalid_argument(option + " needs a value");
        const std::string value = argv[++i];
        if (option == "--link") {
            args.link = value;
        } else if (option == "--password") {
            if (value.size() != 4) throw std::invalid_argument("the password has 4 characters");
            args.password = value;
        } else if (option == "--fault") {
            args.faults.push_back(zirok::emulator::parseFault(value));
        } else if (option == "--baud") {
            std::size_t used = 0;
            const unsigned long baud = std::stoul(value, &used);
            if (used != value.size() || baud == 0 || baud > 4'000'000) {
                throw std::invalid_argument("--baud needs a positive number");
            }
            args.baud = static_cast<unsigned>(baud);
        } else if (option == "--control") {
            args.control = value;
        } else if (option == "--log") {
            args.log = value;
        } else if (option == "--tape") {
            args.tape = value;
        } else if (option == "--state") {
            args.state = value;
        } else if (option == "--receipt-data") {
            if (value != "extended" && value != "defined")
                throw std::invalid_argument("--receipt-data is extended or defined");
            args.receiptDataExtras = value == "extended";
        } else {
            throw std::invalid_argument("unknown option " + option);
        }
    }
    if (args.link.empty()) throw std::invalid_argument("--link is required");
    return args;
}

}  // namespace

// Exits with 2 on bad arguments, 1 when a file, the state or the server fails, and 0 after a stop
// signal ends serving.
int main(int argc, char** argv) {
    using namespace zirok::emulator;
    Arguments args;
    try {
        args = parseArguments(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "zirok-emulator: " << e.what() << '\n' << kUsage;
        return 2;
    }

    // Block the stop signals everywhere but inside the server's waits, so one
    // that arrives between two waits is not lost.
    sigset_t stopSignals;
    sigset_t waitMask;
    sigemptyset(&stopSignals);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stopSignals, signal);
    // waitMask receives the mask in force before blocking, i.e. one without the stop signals, for
    // serve to use during its waits.
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // The handler is installed after blocking, so no stop signal can reach the default action once
    // startup reaches here.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);

    std::ofstream logFile;
    if (!args.log.empty()) {
        // Opened for appending, so logs of several runs accumulate in one file.
        logFile.open(args.log, std::ios::app);
        if (!logFile) {
            std::cerr << "zirok-emulator: cannot open log " << args.log << '\n';
            return 1;
        }
    }

    std::ofstream tapeFile;
    if (!args.tape.empty()) {
        tapeFile.open(args.tape, std::ios::app | std::ios::binary);
        if (!tapeFile) {
            std::cerr << "zirok-emulator: cannot open tape " << args.tape << '\n';
            return 1;
        }
    }

    RegisterModel model(args.password);
    // Commands must be defined before any frame reaches the model.
    defineAllCommands(model);
    model.state().receiptDataExtras = args.receiptDataExtras;
    if (!args.tape.empty()) {
        // Drawings go to "tape/" beside the tape file, named on its lines.
        const std::filesystem::path tapePath(args.tape);
        usePictureFolder(model.state(), (tapePath.parent_path() / "tape").string(), "tape/");
    }
    // The lock is taken before the state is read and is held until main returns.
    std::optional<StateLock> stateLock;
    if (!args.state.empty()) {
        try {
            stateLock.emplace(args.state);
            loadState(model.state(), args.state);
        } catch (const std::exception& e) {
            // Never start afresh over a register the user wants kept.
            std::cerr << "zirok-emulator: " << e.what() << '\n';
            return 1;
        }
    }
    FaultPlan faults;
    for (const Fault& fault : args.faults) faults.add(fault);
    // Declared after model and faults so it is destroyed before them, and its destructor clears
    // the error injector while the model still exists.
    FrameServer frames(model, faults);

    // What the register printed goes on the tape as it prints; its memory is
    // saved after anything that may have changed it.
    auto afterEachRound = [&](bool controlApplied) {
        // Printed lines are cleared on every round even without a tape, so they never pile up.
        std::vector<std::string>& printed = model.state().printed;
        if (tapeFile.is_open() && !printed.empty()) {
            for (const std::string& line : printed) tapeFile << line << '\n';
            tapeFile.flush();
        }
        printed.clear();
        // A failed save is only reported; the register keeps serving.
        if ((model.takeChanged() || controlApplied) && !args.state.empty()) {
            try {
                saveState(model.state(), args.state);
            } catch (const std::exception& e) {
                std::cerr << "zirok-emulator: " << e.what() << '\n';
            }
        }
    };
    // A null log pointer is passed when no log file was given.
    PtyServer server(frames, model.state(), faults,
                     PtyOptions{args.link, args.control, args.baud,
                                logFile.is_open() ? &logFile : nullptr, afterEachRound});
    try {
        server.start();
        // Flushed with endl so a launcher watching stdout sees the link is ready before serving
        // begins.
        std::cout << "ready " << args.link << std::endl;
        server.serve(g_stop, waitMask);
    } catch (const std::exception& e) {
        std::cerr << "zirok-emulator: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
