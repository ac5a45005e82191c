/*
 * Starts the zirok-service binary listening on a loopback address with port 0, captures its stdout
 * and stderr through close-on-exec pipes, and learns the chosen port from its "listening on" line.
 * The constructor reads stdout only until that line is complete, then closes that pipe. The stderr
 * pipe stays open and non-blocking, and stop() drains it after the child has been reaped. Both
 * stop() and kill9() reset pid_ to -1, so the destructor's stop() does nothing after either of
 * them.
 */
#include "service_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "emulator_process.hpp"

extern char** environ;

namespace zirok::testing {

ServiceProcess::ServiceProcess(const std::vector<std::string>& args) {
    const std::string program = binaryFolder() + "zirok-service";
    std::vector<std::string> all = {program, "--listen", "127.0.0.1:0"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2], err[2];
    // Returning early leaves pid_ at -1 and port_ at 0, so stop() and kill9() do nothing and the
    // process reads as not started.
    if (pipe2(out, O_CLOEXEC) != 0) return;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    const int spawned =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copies of the write ends, so that once the child exits, a read sees
    // end of file instead of waiting for ever.
    close(out[1]);
    close(err[1]);
    errFd_ = err[0];
    // With O_NONBLOCK set, a read with nothing pending returns at once, so stop()'s drain loop
    // cannot hang.
    fcntl(errFd_, F_SETFL, O_NONBLOCK);
    if (spawned != 0) {
        pid_ = -1;
        close(out[0]);
        return;
    }
    std::string seen;
    pollfd pfd{out[0], POLLIN, 0};
    const std::string marker = "listening on ";
    // The loop makes up to 400 polls of 50 ms each, about 20 s in all.
    for (int waited = 0; waited < 20000; waited += 50) {
        const auto at = seen.find(marker);
        // The port is parsed only once a newline follows the marker, so a number split across two
        // reads is never parsed half-received.
        if (at != std::string::npos && seen.find('\n', at) != std::string::npos) {
            const auto colon = seen.rfind(':', seen.find('\n', at));
            port_ = std::stoi(seen.substr(colon + 1));
            break;
        }
        if (poll(&pfd, 1, 50) > 0) {
            char buf[256];
            const ssize_t n = read(out[0], buf, sizeof buf);
            // End of file or a read error ends the wait, and port_ stays 0.
            if (n <= 0) break;
            seen.append(buf, static_cast<std::size_t>(n));
        }
    }
    close(out[0]);
}

ServiceProcess::~ServiceProcess() {
    stop();
    if (errFd_ >= 0) close(errFd_);
}

void ServiceProcess::kill9() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

int ServiceProcess::stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    char buf[4096];
    // The loop reads until the pipe is empty or at end of file, so errors_ keeps everything the
    // child wrote to stderr.
    for (ssize_t n; errFd_ >= 0 && (n = read(errFd_, buf, sizeof buf)) > 0;) {
        errors_.append(buf, static_cast<std::size_t>(n));
    }
    // Death by a signal, including the SIGTERM sent here when it is not handled, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zirok::testing
