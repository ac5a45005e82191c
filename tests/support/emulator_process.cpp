/*
 * Starts zirok-emulator from the test binary's own folder as a child process, pointing it at a
 * link path, and waits for it to print "ready" on its standard output. TempZirokHome points
 * ZIROK_HOME at a temporary folder with a ports subfolder and restores the earlier value, or
 * removes it, when destroyed. stop empties the output pipe, sends SIGTERM and reaps the child. The
 * destructor calls stop and then closes the pipe.
 */
#include "emulator_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/library.hpp"

// posix_spawn is handed the current environment, so the emulator sees the ZIROK_HOME that
// TempZirokHome set.
extern char** environ;

namespace zirok::testing {

std::string binaryFolder() {
    // The address of a static in this module locates the folder this code was loaded from.
    static const char anchor = 0;
    return platform::moduleFolder(&anchor);
}

TempZirokHome::TempZirokHome() {
    if (const char* old = std::getenv("ZIROK_HOME")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    std::filesystem::create_directories(path() + "/ports");
    setenv("ZIROK_HOME", path().c_str(), 1);
}

TempZirokHome::~TempZirokHome() {
    if (hadPrevious_)
        setenv("ZIROK_HOME", previous_.c_str(), 1);
    else
        unsetenv("ZIROK_HOME");
}

std::string TempZirokHome::portLink(int comNumber) const {
    return path() + "/ports/com" + std::to_string(comNumber);
}

EmulatorProcess::EmulatorProcess(const std::string& link, const std::vector<std::string>& args) {
    const std::string program = binaryFolder() + "zirok-emulator";
    std::vector<std::string> all = {program, "--link", link};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    // Both ends are close-on-exec, so the child keeps neither. The dup2 onto its stdout makes a
    // new descriptor without that flag, so the child still gets its output end.
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int spawned =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its copy of the write end, so a read returns 0 once the child has exited.
    close(out[1]);
    if (spawned != 0) {
        pid_ = -1;
        close(out[0]);
        return;
    }
    // Wait for the line that says the link exists.
    std::string seen;
    pollfd pfd{out[0], POLLIN, 0};
    // The budget of 200 polls of 50 ms, about ten seconds, is counted even when a poll returns
    // early. The loop ends as soon as "ready" appears.
    for (int waited = 0; waited < 10000 && seen.find("ready") == std::string::npos; waited += 50) {
        if (poll(&pfd, 1, 50) > 0) {
            char buf[256];
            const ssize_t n = read(out[0], buf, sizeof buf);
            // 0 or an error means the child closed its stdout or died before it got ready.
            if (n <= 0) break;
            seen.append(buf, static_cast<std::size_t>(n));
        }
    }
    // Kept open: an emulator that writes more must not die of a broken pipe.
    output_ = out[0];
    // Non-blocking, so the drain loop in stop ends once the pipe is empty instead of waiting for
    // more output.
    fcntl(output_, F_SETFL, O_NONBLOCK);
    started_ = seen.find("ready") != std::string::npos;
}

int EmulatorProcess::stop() {
    if (output_ >= 0) {
        char buf[4096];
        while (read(output_, buf, sizeof buf) > 0) {
        }
    }
    // pid_ is -1 after a failed spawn or an earlier stop, so the destructor's second call returns
    // -1.
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

EmulatorProcess::~EmulatorProcess() {
    stop();
    if (output_ >= 0) close(output_);
}

}  // namespace zirok::testing
