#pragma once
#include <string>

// One emulator per state file: two registers sharing one memory would each
// overwrite the other's documents, and the second would take the link over.
// The lock is an advisory lock on "<state>.lock" (the state file itself is
// replaced by rename on every save, so it cannot carry the lock); the kernel
// drops it when the process ends, however it ends.
namespace zirok::emulator {

class StateLock {
  public:
    // Throws std::runtime_error naming the file and the holder's process id
    // when another emulator holds it.
    explicit StateLock(const std::string& statePath);
    ~StateLock();
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace zirok::emulator
