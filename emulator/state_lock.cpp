/*
 * Takes an exclusive non-blocking flock on "<state>.lock" for the object's lifetime and writes the
 * holder's process id into that file. When the lock is taken, it reads that id back to name the
 * other emulator in the error.
 */
#include "emulator/state_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace zirok::emulator {

StateLock::StateLock(const std::string& statePath) {
    const std::string path = statePath + ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved first because pread and close below may overwrite it.
        const int error = errno;
        char holder[32] = {};
        const ssize_t got = ::pread(fd_, holder, sizeof holder - 1, 0);
        ::close(fd_);
        fd_ = -1;
        if (error == EWOULDBLOCK) {
            std::string who = got > 0 ? std::string(holder, static_cast<std::size_t>(got)) : "";
            while (!who.empty() && (who.back() == '\n' || who.back() == ' ')) who.pop_back();
            throw std::runtime_error("state file " + statePath + " is in use by another emulator" +
                                     (who.empty() ? "" : " (process " + who + ")"));
        }
        throw std::runtime_error("cannot lock " + path + ": " + std::strerror(error));
    }
    // The holder's process id, for the message a second emulator prints.
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Truncating first keeps a shorter id from leaving digits of a longer earlier one behind.
    if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, pid.data(), pid.size(), 0) < 0) {
        // The lock holds without the note; only the message loses the number.
    }
}

StateLock::~StateLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace zirok::emulator
