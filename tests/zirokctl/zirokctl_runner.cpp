/*
 * Starts zirokctl from the build folder with this process's environment, collects stdout and
 * stderr through two pipes, splits stdout into lines and records the exit status.
 * installFiscalPrinter builds on this: it registers two libraries and then imports a device file,
 * and returns the outcome of the first step that fails or of the import.
 */
#include "zirokctl_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "emulator_process.hpp"

extern char** environ;

namespace zirok::testing {

Outcome zirokctl(const std::vector<std::string>& args) {
    const std::string program = binaryFolder() + "zirokctl";
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2], err[2];
    Outcome run;
    // If a pipe cannot be made, the default Outcome is returned: status -1 and nothing captured.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write ends so that read sees end of file once the child exits.
    // Otherwise the loop would wait for the full timeout.
    close(out[1]);
    close(err[1]);
    // Both pipes are drained together: a child blocked on a full stderr
    // would never close its stdout.
    std::string text;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    // When the spawn failed, open starts at 0 and nothing is read.
    for (int open = spawned == 0 ? 2 : 0; open > 0;) {
        // A 30 second silence or a poll error stops reading, and whatever arrived so far is kept.
        if (poll(fds, 2, 30000) <= 0) break;
        for (pollfd& f : fds) {
            if (f.fd < 0 || !f.revents) continue;
            char buf[4096];
            const ssize_t n = read(f.fd, buf, sizeof buf);
            // End of file or a read error takes that pipe out of the set; poll ignores a negative
            // fd.
            if (n <= 0) {
                f.fd = -1;
                --open;
            } else {
                (f.fd == out[0] ? text : run.errors).append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    close(out[0]);
    close(err[0]);
    if (spawned == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal gives -1.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::istringstream lines(text);
    // A last line without a newline is still added.
    for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
    return run;
}

Outcome installFiscalPrinter(const std::string& home, const std::string& pays) {
    for (const char* library : {"libzirok.so", "libopos-controls.so"}) {
        Outcome registered = zirokctl({"register", binaryFolder() + library});
        if (registered.status != 0) return registered;
    }
    const std::string file = home + "/device.reg";
    std::ofstream(file) << "Windows Registry Editor Version 5.00\n\n"
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\"
                           "FiscalPrinter\\Zirok]\n\"Port\"=\"COM7\"\n\n"
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\"
                           "FiscalPrinter\\Zirok\\Pays]\n"
                        << pays;
    // The registry file is written into home, and the import's outcome is what gets returned.
    return zirokctl({"reg", "import", file});
}

}  // namespace zirok::testing
