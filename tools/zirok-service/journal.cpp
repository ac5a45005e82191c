/*
 * Keeps one SQLite row per Idempotency-Key and moves it through accepted, running and done. Every
 * public method takes `mutex_` around its statements, so only one thread uses the connection at a
 * time. `admit` inserts the accepted row, `markRunning` and `finish` advance it, and `forget`
 * drops an unfinished one. `finish` and `forget` notify `settled_`, which `waitSettled` blocks on.
 * `Statement` wraps prepare, bind, step and finalize, turning every SQLite failure into
 * `std::runtime_error`.
 */
#include "tools/zirok-service/journal.hpp"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace zirok::service {

std::string requestHash(const std::string& device, const std::string& path,
                        const std::string& canonicalBody) {
    // Separated by a byte no device name or path holds, so the parts cannot
    // slide into each other.
    const std::string text = device + '\0' + path + '\0' + canonicalBody;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Throws if the digest fails. Each byte becomes two lowercase hex digits, so SHA-256 gives 64
    // characters.
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
    std::string hex;
    // Holds two hex digits plus the terminating NUL that snprintf writes.
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

namespace {

std::string nowUtc() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    // `gmtime_r` fills a caller-owned struct, which matters with many handler threads calling this
    // at once.
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// A prepared statement that finalises itself.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string("journal: ") + sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so temporaries such as the `nowUtc()`
        // result may be bound.
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // An empty optional binds SQL NULL, as an unknown `document_before` needs.
    Statement& bind(int i, std::optional<std::int64_t> v) {
        if (v) {
            sqlite3_bind_int64(stmt_, i, *v);
        } else {
            sqlite3_bind_null(stmt_, i);
        }
        return *this;
    }
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        // Any code other than ROW or DONE throws. This covers a lock still busy after the timeout
        // and a constraint failure such as a bad state value.
        throw std::runtime_error(std::string("journal: ") + sqlite3_errmsg(db_));
    }
    std::string text(int column) const {
        const auto* p = sqlite3_column_text(stmt_, column);
        // The length comes from the column, so embedded NULs survive. A NULL column, such as
        // `outcome` before done, reads as an empty string.
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
    }
    std::optional<std::int64_t> integer(int column) const {
        if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
        return sqlite3_column_int64(stmt_, column);
    }

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// The order here must match the column indexes read in `entryOf`.
constexpr const char* kColumns =
    "key, device, path, hash, body, state, document_before, outcome, created, updated";

JournalEntry entryOf(const Statement& s) {
    JournalEntry e;
    e.key = s.text(0);
    e.device = s.text(1);
    e.path = s.text(2);
    e.hash = s.text(3);
    e.body = s.text(4);
    e.state = s.text(5);
    e.documentBefore = s.integer(6);
    e.outcome = s.text(7);
    e.created = s.text(8);
    e.updated = s.text(9);
    return e;
}

}  // namespace

Journal::Journal(const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open may still allocate a handle, so it is closed before throwing.
        const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("cannot open the journal " + file + ": " + why);
    }
    // Waits up to 5000 ms for a lock held by another connection before a statement fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    try {
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec(
            "CREATE TABLE IF NOT EXISTS requests ("
            " key TEXT PRIMARY KEY,"
            " device TEXT NOT NULL,"
            " path TEXT NOT NULL,"
            " hash TEXT NOT NULL,"
            " body TEXT NOT NULL,"
            " state TEXT NOT NULL CHECK (state IN ('accepted', 'running', 'done')),"
            " document_before INTEGER,"
            " outcome TEXT,"
            " created TEXT NOT NULL,"
            " updated TEXT NOT NULL)");
    } catch (...) {
        // A throwing constructor never runs the destructor, so the handle is closed here.
        sqlite3_close(db_);
        throw;
    }
}

Journal::~Journal() {
    sqlite3_close(db_);
}

void Journal::exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string why = error ? error : "unknown error";
        // SQLite allocates the message, so it is copied first and then released with
        // `sqlite3_free`.
        sqlite3_free(error);
        throw std::runtime_error("journal: " + why);
    }
}

std::optional<JournalEntry> Journal::findLocked(const std::string& key) {
    Statement s(db_, (std::string("SELECT ") + kColumns + " FROM requests WHERE key = ?").c_str());
    s.bind(1, key);
    if (!s.step()) return std::nullopt;
    return entryOf(s);
}

Journal::Admitted Journal::admit(const std::string& key, const std::string& device,
                                 const std::string& path, const std::string& hash,
                                 const std::string& body) {
    std::lock_guard lock(mutex_);
    if (auto stored = findLocked(key)) {
        // A hash mismatch wins over state, so a reused key with another body is a Conflict even
        // once done. Accepted and running rows both report InProgress.
        Admission a = stored->hash != hash      ? Admission::Conflict
                      : stored->state == "done" ? Admission::Done
                                                : Admission::InProgress;
        return {a, std::move(*stored)};
    }
    const std::string now = nowUtc();
    // An accepted row lost in a crash lost nothing: the register had not
    // seen the request. Its commit goes without waiting for the disk; the
    // running mark that follows is synchronised, and takes it along.
    exec("PRAGMA synchronous=NORMAL");
    // The destructor restores FULL on every way out of `admit`, including a throwing insert. It
    // swallows its own error, since a destructor must not throw.
    struct Full {
        Journal* j;
        ~Full() {
            try {
                j->exec("PRAGMA synchronous=FULL");
            } catch (...) {
            }
        }
    } restore{this};
    Statement s(db_,
                "INSERT INTO requests (key, device, path, hash, body, state, created, updated)"
                " VALUES (?, ?, ?, ?, ?, 'accepted', ?, ?)");
    s.bind(1, key).bind(2, device).bind(3, path).bind(4, hash).bind(5, body).bind(6, now).bind(7,
                                                                                               now);
    // A failed insert throws, so `admit` returns New only when the row was written.
    s.step();
    return {Admission::New, {}};
}

void Journal::markRunning(const std::string& key, std::optional<std::int64_t> documentBefore) {
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "UPDATE requests SET state = 'running', document_before = ?, updated = ?"
                " WHERE key = ?");
    s.bind(1, documentBefore).bind(2, nowUtc()).bind(3, key);
    s.step();
}

void Journal::finish(const std::string& key, const std::string& outcome) {
    {
        std::lock_guard lock(mutex_);
        Statement s(db_,
                    "UPDATE requests SET state = 'done', outcome = ?, updated = ? WHERE key = ?");
        s.bind(1, outcome).bind(2, nowUtc()).bind(3, key);
        s.step();
    }
    // The notify comes after the lock is released, so woken waiters can re-read the row at once.
    settled_.notify_all();
}

void Journal::forget(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        // The state condition means a done row, with its outcome, is never removed by `forget`.
        Statement s(db_, "DELETE FROM requests WHERE key = ? AND state <> 'done'");
        s.bind(1, key);
        s.step();
    }
    settled_.notify_all();
}

std::optional<JournalEntry> Journal::find(const std::string& key) {
    std::lock_guard lock(mutex_);
    return findLocked(key);
}

std::vector<JournalEntry> Journal::running(const std::string& device) {
    std::lock_guard lock(mutex_);
    Statement s(db_, (std::string("SELECT ") + kColumns +
                      " FROM requests WHERE device = ? AND state = 'running' ORDER BY rowid")
                         .c_str());
    s.bind(1, device);
    std::vector<JournalEntry> entries;
    while (s.step()) entries.push_back(entryOf(s));
    return entries;
}

void Journal::forgetAccepted() {
    std::lock_guard lock(mutex_);
    exec("DELETE FROM requests WHERE state = 'accepted'");
}

std::optional<JournalEntry> Journal::waitSettled(const std::string& key,
                                                 std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    std::optional<JournalEntry> entry;
    // The predicate is checked before the first wait and again on every wake, re-reading the row
    // under the lock. On timeout, `entry` holds the last read, which may still be accepted or
    // running.
    settled_.wait_for(lock, timeout, [&] {
        entry = findLocked(key);
        return !entry || entry->state == "done";
    });
    return entry;
}

}  // namespace zirok::service
