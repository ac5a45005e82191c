// The claim is an advisory lock on a file in $ZIROK_HOME/run/, which the
// kernel drops when the holder dies; the request to come forward is a byte
// written to a FIFO beside it, which the holder keeps open for reading.
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/folders.hpp"

namespace zirok::platform {

namespace {

class PosixSingleInstance final : public SingleInstance {
  public:
    PosixSingleInstance(int lock, int reader, int writer)
        : lock_(lock), reader_(reader), writer_(writer) {}
    ~PosixSingleInstance() override {
        ::close(reader_);
        ::close(writer_);
        ::close(lock_);
    }
    std::optional<int> requestHandle() const override { return reader_; }
    bool takeRequests() override {
        char buffer[64];
        bool any = false;
        ssize_t n;
        while ((n = ::read(reader_, buffer, sizeof buffer)) > 0) any = true;
        return any;
    }

  private:
    int lock_;
    int reader_;
    int writer_;  // held so the FIFO never reports end of file to the reader
};

// When the claim cannot be made at all (no writable home), the program runs
// unguarded rather than not at all.
class Unguarded final : public SingleInstance {
  public:
    std::optional<int> requestHandle() const override { return std::nullopt; }
    bool takeRequests() override { return false; }
};

void askHolderForward(const std::string& fifo) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;  // the holder is not listening (yet)
    const char request = 'F';
    [[maybe_unused]] const ssize_t written = ::write(fd, &request, 1);
    ::close(fd);
}

}  // namespace

std::unique_ptr<SingleInstance> claimSingleInstance(const std::string& name) {
    const std::string folder = zirokHome() + "run/";
    if (!createFolders(folder)) return std::make_unique<Unguarded>();
    const std::string lockPath = folder + name + ".lock";
    const std::string fifoPath = folder + name + ".fifo";

    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) return std::make_unique<Unguarded>();
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock);
        askHolderForward(fifoPath);
        return nullptr;
    }
    if (::mkfifo(fifoPath.c_str(), 0600) != 0 && errno != EEXIST) {
        ::close(lock);
        return std::make_unique<Unguarded>();
    }
    const int reader = ::open(fifoPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int writer =
        reader < 0 ? -1 : ::open(fifoPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader < 0 || writer < 0) {
        if (reader >= 0) ::close(reader);
        ::close(lock);
        return std::make_unique<Unguarded>();
    }
    // Requests left from a start that raced an earlier holder are stale.
    char buffer[64];
    while (::read(reader, buffer, sizeof buffer) > 0) {
    }
    return std::make_unique<PosixSingleInstance>(lock, reader, writer);
}

}  // namespace zirok::platform
