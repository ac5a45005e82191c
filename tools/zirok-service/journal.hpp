#pragma once
// The idempotency journal: one row per Idempotency-Key with a hash of the
// request it came with, how far it got (accepted, running, done) and its
// outcome. SQLite in WAL mode with full synchronisation, so that "running"
// is on disk before the register is touched and a crash of the service, or
// of the machine, never leaves a printed receipt that the journal forgets.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace zirok::service {

// SHA-256 in hexadecimal of the device, the path and the canonical body: the
// same request hashes the same however its body was written.
std::string requestHash(const std::string& device, const std::string& path,
                        const std::string& canonicalBody);

struct JournalEntry {
    std::string key;
    std::string device;
    std::string path;
    std::string hash;
    std::string body;                            // canonical request text
    std::string state;                           // "accepted", "running" or "done"
    std::optional<std::int64_t> documentBefore;  // the register's last fiscal document at start
    std::string outcome;                         // JSON, once done
    std::string created;                         // UTC, ISO 8601
    std::string updated;
};

class Journal {
  public:
    // Opens (creating) the journal file; std::runtime_error when it cannot.
    explicit Journal(const std::string& file);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    enum class Admission {
        New,         // recorded as accepted: run it
        Done,        // the same request has an outcome: answer it
        InProgress,  // the same request is still on its way
        Conflict,    // the key came with another request
    };
    struct Admitted {
        Admission admission;
        JournalEntry entry;  // the stored row for every admission but New
    };
    Admitted admit(const std::string& key, const std::string& device, const std::string& path,
                   const std::string& hash, const std::string& body);

    // Written, and synchronised, before the register sees the request.
    void markRunning(const std::string& key, std::optional<std::int64_t> documentBefore);
    void finish(const std::string& key, const std::string& outcome);
    // A request that never reached the register is forgotten, so that a retry
    // with its key runs it.
    void forget(const std::string& key);

    std::optional<JournalEntry> find(const std::string& key);
    // Requests of the device a crash left running, oldest first.
    std::vector<JournalEntry> running(const std::string& device);
    // Requests a crash left accepted never touched a register: they go.
    void forgetAccepted();

    // Waits until the key is done (or gone) or the time is up; the entry as
    // it then stands.
    std::optional<JournalEntry> waitSettled(const std::string& key,
                                            std::chrono::milliseconds timeout);

  private:
    void exec(const char* sql);
    std::optional<JournalEntry> findLocked(const std::string& key);

    sqlite3* db_ = nullptr;
    std::mutex mutex_;
    std::condition_variable settled_;
};

}  // namespace zirok::service
