// zirok-service: receipts over local HTTP/JSON, exactly once, one queue per
// register.
#include <httplib.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/zirok-service/http_server.hpp"
#include "tools/zirok-service/journal.hpp"

namespace {

// Printed for --help, and after any argument error.
constexpr const char* kUsage =
    "usage: zirok-service --device NAME [--device NAME]... [--config FILE]\n"
    "                     [--listen HOST:PORT] [--token TOKEN] [--state-dir DIR]\n"
    "                     [--claim-timeout MS]\n"
    "Serves the named OPOS fiscal printers (their device names in the OPOS\n"
    "registry) on HOST:PORT, 127.0.0.1:8723 unless told; PORT 0 takes a free\n"
    "one. A HOST other than the loopback needs --token. The journal is\n"
    "DIR/journal.sqlite, DIR being $XDG_STATE_HOME/zirok-service unless told.\n"
    "The config file is JSON: {\"devices\": [...], \"listen\": \"...\",\n"
    "\"token\": \"...\", \"stateDir\": \"...\"}; the command line wins.\n";

struct Arguments {
    std::vector<std::string> devices;
    // The defaults apply unless the config file or the command line sets a value.
    std::string listen = "127.0.0.1:8723";
    std::string token;
    std::string stateDir;
    int claimTimeoutMs = 3000;
};

std::string defaultStateDir() {
    // Falls back to $HOME/.local/state, or to ./.local/state when HOME is unset.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) {
        return std::string(state) + "/zirok-service";
    }
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.local/state/zirok-service";
}

void readConfig(const std::string& file, Arguments& args) {
    std::ifstream in(file);
    if (!in) throw std::invalid_argument("cannot read " + file);
    // Malformed JSON, or a value of the wrong type, throws and is reported like a bad argument.
    const auto j = nlohmann::json::parse(in);
    if (j.contains("devices")) {
        // Devices are appended, so a config file adds to any others rather than replacing them.
        for (const auto& d : j.at("devices")) args.devices.push_back(d.get<std::string>());
    }
    if (j.contains("listen")) args.listen = j.at("listen").get<std::string>();
    if (j.contains("token")) args.token = j.at("token").get<std::string>();
    if (j.contains("stateDir")) args.stateDir = j.at("stateDir").get<std::string>();
}

Arguments parseArguments(int argc, char** argv) {
    Arguments args;
    std::vector<std::string> devices;
    // Command-line values are held here and applied after the loop, so they beat a --config
    // wherever it appears in the arguments.
    std::string listen, token, stateDir;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::cout << kUsage;
            std::exit(0);
        }
        // Every option other than --help takes the next argument as its value.
        if (i + 1 >= argc) throw std::invalid_argument(option + " needs a value");
        const std::string value = argv[++i];
        if (option == "--device") {
            devices.push_back(value);
        } else if (option == "--config") {
            readConfig(value, args);
        } else if (option == "--listen") {
            listen = value;
        } else if (option == "--token") {
            token = value;
        } else if (option == "--state-dir") {
            stateDir = value;
        } else if (option == "--claim-timeout") {
            // `std::stoi` throws on text that is not a number, and `main` turns that into exit
            // status 2.
            args.claimTimeoutMs = std::stoi(value);
        } else {
            throw std::invalid_argument("unknown option " + option);
        }
    }
    // The config file's devices come first, then those named on the command line.
    args.devices.insert(args.devices.end(), devices.begin(), devices.end());
    // An empty value given on the command line cannot override the config or the default.
    if (!listen.empty()) args.listen = listen;
    if (!token.empty()) args.token = token;
    if (!stateDir.empty()) args.stateDir = stateDir;
    if (args.stateDir.empty()) args.stateDir = defaultStateDir();
    if (args.devices.empty()) throw std::invalid_argument("name at least one --device");
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zirok::service;
    Arguments args;
    std::string host;
    int port = 0;
    try {
        args = parseArguments(argc, argv);
        // The last colon splits off the port, so "[::1]:8723" gives host "::1" after the brackets
        // are stripped and port 8723.
        const auto colon = args.listen.rfind(':');
        if (colon == std::string::npos) throw std::invalid_argument("--listen is HOST:PORT");
        host = args.listen.substr(0, colon);
        if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
            host = host.substr(1, host.size() - 2);
        }
        port = std::stoi(args.listen.substr(colon + 1));
        if (!isLoopback(host) && args.token.empty()) {
            throw std::invalid_argument("listening on " + host + " is allowed only with --token");
        }
    } catch (const std::exception& e) {
        std::cerr << "zirok-service: " << e.what() << "\n" << kUsage;
        return 2;
    }

    // Stop signals are taken by a thread of their own, so the server is
    // stopped outside any signal handler.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    // Blocked before any thread exists, so every later thread inherits the mask and only `sigwait`
    // receives these signals.
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    // Writing to a client that has hung up then returns an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    try {
        std::filesystem::create_directories(args.stateDir);
        Journal journal(args.stateDir + "/journal.sqlite");
        DeviceWorker::Options workerOptions;
        workerOptions.claimTimeoutMs = args.claimTimeoutMs;
        ServiceOptions options;
        options.token = args.token;
        Service service(journal, args.devices, workerOptions, options);

        httplib::Server server;
        service.install(server);
        // Port 0 lets the system choose and returns the chosen port, or a negative number on
        // failure. A named port maps a failed bind to -1.
        const int bound = port == 0 ? server.bind_to_any_port(host)
                                    : (server.bind_to_port(host, port) ? port : -1);
        if (bound < 0) {
            std::cerr << "zirok-service: cannot listen on " << args.listen << "\n";
            return 1;
        }
        std::thread stopper([&] {
            int signal = 0;
            sigwait(&stops, &signal);
            server.stop();
        });
        // Prints the port actually bound, which is the only way to learn it when PORT is 0.
        std::cout << "listening on " << host << ":" << bound << std::endl;
        server.listen_after_bind();
        // A stop that came from elsewhere still ends the waiting thread.
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
    } catch (const std::exception& e) {
        std::cerr << "zirok-service: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
