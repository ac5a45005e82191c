#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/ansi_text.hpp"
#include "platform/folders.hpp"
#include "platform/reg_file.hpp"
#include "platform/registry.hpp"
#include "platform/registry_backend.hpp"
#include "platform/unicode_text.hpp"

// Each hive is one file. Readers never lock: a writer replaces the file by
// renaming a complete temporary file over it, so a reader sees the old or the
// new content, never a mix. Writers serialise on an flock()ed lock file beside
// the hive, re-read the hive under the lock and write it whole, so no change
// of another process is lost.
//
// A reader keeps the parsed hive and parses again only when the file's
// identity (device, inode, size, modification time) changed. Inode numbers are
// reused and file times are coarse, so two quick writes could leave equal
// identities; every writer therefore gives the new file a modification time
// later than the one it replaces.

namespace zirok::platform {

namespace {

using regfile::Hive;
using regfile::Key;

// A change that cannot be stored; callers turn it into their own failure.
struct StoreWriteFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The key a write goes to was deleted meanwhile.
struct KeyGone {};

StoreWriteFailure systemFailure(const std::string& what, const std::string& path) {
    return StoreWriteFailure(what + " " + path + ": " + std::strerror(errno));
}

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

struct FileIdentity {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    static FileIdentity of(const struct stat& st) {
        return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    }
    bool operator==(const FileIdentity& o) const {
        return present == o.present && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

bool later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

timespec justAfter(timespec t) {
    if (++t.tv_nsec == 1000000000L) {
        t.tv_nsec = 0;
        ++t.tv_sec;
    }
    return t;
}

void writeAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw systemFailure("cannot write", path);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::size_t hiveIndex(RegistryHive hive) {
    return hive == RegistryHive::LocalMachine ? 0 : 1;
}

constexpr std::array<RegistryHive, 2> kHives = {RegistryHive::LocalMachine,
                                                RegistryHive::CurrentUser};

class HiveFiles {
  public:
    explicit HiveFiles(std::string folder) : folder_(std::move(folder)) {}
    const std::string& folder() const { return folder_; }

    // The hive as its file holds it now.
    std::shared_ptr<const Hive> snapshot(RegistryHive hive) {
        std::lock_guard guard(mutex_);
        Cached& cached = cache_[hiveIndex(hive)];
        struct stat st {};
        FileIdentity identity;
        if (::stat(filePath(hive).c_str(), &st) == 0) identity = FileIdentity::of(st);
        if (cached.hive && cached.identity == identity) return cached.hive;
        try {
            return loadLocked(hive).hive;
        } catch (const StoreWriteFailure& failure) {
            unreadable_[hiveIndex(hive)] = failure.what();
            return std::make_shared<const Hive>();  // unreadable: nothing to see
        }
    }

    // The hive file's first bad line, or why it cannot be read at all.
    std::string damage(RegistryHive hive) {
        snapshot(hive);
        std::lock_guard guard(mutex_);
        const std::string& unreadable = unreadable_[hiveIndex(hive)];
        if (!unreadable.empty()) return unreadable;
        const std::string& found = cache_[hiveIndex(hive)].damage;
        return found.empty() ? found : filePath(hive) + ", " + found;
    }

    // Applies `change` to the latest hive and stores the result when it
    // reports a change. Returns whether it did; raises StoreWriteFailure, or
    // whatever `change` raises, with the file left as it was.
    template <class Change>
    bool modify(RegistryHive hive, Change&& change) {
        std::lock_guard guard(mutex_);
        if (!createFolders(folder_)) throw systemFailure("cannot create", folder_);
        const std::string path = filePath(hive);
        const std::string lockPath = path + ".lock";
        Fd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
        if (lock.get() < 0) throw systemFailure("cannot open", lockPath);
        while (::flock(lock.get(), LOCK_EX) != 0)
            if (errno != EINTR) throw systemFailure("cannot lock", lockPath);

        const Cached current = loadLocked(hive);
        Hive next = *current.hive;
        if (!change(next)) return false;

        const std::string text =
            std::string(regfile::kHeader) + "\n" + regfile::formatTree(next, hive, u"");
        const std::string temporary = path + ".tmp" + std::to_string(::getpid());
        struct RemoveUnlessRenamed {
            const std::string& path;
            bool renamed = false;
            ~RemoveUnlessRenamed() {
                if (!renamed) ::unlink(path.c_str());
            }
        } cleanup{temporary};

        Fd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (out.get() < 0) throw systemFailure("cannot create", temporary);
        writeAll(out.get(), text, temporary);
        struct stat st {};
        if (::fstat(out.get(), &st) != 0) throw systemFailure("cannot examine", temporary);
        if (current.identity.present && !later(st.st_mtim, current.identity.modified)) {
            const timespec times[2] = {{0, UTIME_OMIT}, justAfter(current.identity.modified)};
            if (::futimens(out.get(), times) != 0 || ::fstat(out.get(), &st) != 0)
                throw systemFailure("cannot set the time of", temporary);
        }
        if (::fsync(out.get()) != 0) throw systemFailure("cannot flush", temporary);
        if (::close(out.release()) != 0) throw systemFailure("cannot close", temporary);
        // A file with lines the store could not use loses them now; keep it
        // beside the new one, so a hand edit with a slip is not gone for good.
        if (current.unusedLines) {
            const std::string kept = path + ".bak";
            ::unlink(kept.c_str());
            ::link(path.c_str(), kept.c_str());
        }
        if (::rename(temporary.c_str(), path.c_str()) != 0)
            throw systemFailure("cannot replace", path);
        cleanup.renamed = true;
        Fd folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() >= 0) ::fsync(folder.get());  // makes the rename itself durable

        cache_[hiveIndex(hive)] = {
            FileIdentity::of(st), std::make_shared<const Hive>(std::move(next)), 0, {}};
        return true;
    }

    // Whether changes can be stored: the folder can be made and written.
    bool writable(RegistryHive hive) const {
        if (!createFolders(folder_) || ::access(folder_.c_str(), W_OK) != 0) return false;
        const std::string path = filePath(hive);
        return ::access(path.c_str(), F_OK) != 0 || ::access(path.c_str(), W_OK) == 0;
    }

  private:
    struct Cached {
        FileIdentity identity;
        std::shared_ptr<const Hive> hive;
        std::size_t unusedLines = 0;  // malformed, or of the other hive
        std::string damage;           // the first bad line, as regfile::damage tells it
    };

    std::string filePath(RegistryHive hive) const { return folder_ + hiveName(hive) + ".reg"; }

    // Reads the file unless the cache holds it already. A missing file is an
    // empty hive; one that exists and cannot be read raises StoreWriteFailure,
    // so that no write replaces content it never saw.
    Cached loadLocked(RegistryHive hive) {
        Cached& cached = cache_[hiveIndex(hive)];
        unreadable_[hiveIndex(hive)].clear();
        const std::string path = filePath(hive);
        Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (in.get() < 0) {
            if (errno != ENOENT) throw systemFailure("cannot open", path);
            if (!cached.hive || cached.identity.present)
                cached = {FileIdentity(), std::make_shared<const Hive>(), 0, {}};
            return cached;
        }
        struct stat st {};
        if (::fstat(in.get(), &st) != 0) throw systemFailure("cannot examine", path);
        const FileIdentity identity = FileIdentity::of(st);
        if (cached.hive && cached.identity == identity) return cached;

        std::string text;
        text.reserve(static_cast<std::size_t>(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw systemFailure("cannot read", path);
            if (n == 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        const regfile::ParsedText parsed = regfile::parse(text);
        auto content = std::make_shared<Hive>();
        regfile::apply(*content, hive, parsed.operations);
        std::size_t unused = parsed.skippedLines.size();
        for (const auto& op : parsed.operations) unused += op.hive != hive;
        cached = {identity, std::move(content), unused, regfile::damage(parsed)};
        return cached;
    }

    std::string folder_;
    std::mutex mutex_;
    std::array<Cached, 2> cache_;
    std::array<std::string, 2> unreadable_;  // why a hive file could not be read
};

bool sameName(std::u16string_view a, std::u16string_view b) {
    return regfile::fold(a) == regfile::fold(b);
}

// The first level of `path` and what follows it ("" when it has one level).
std::pair<std::u16string_view, std::u16string_view> firstLevel(std::u16string_view path) {
    const std::size_t slash = path.find(u'\\');
    if (slash == std::u16string_view::npos) return {path, {}};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

// Where the 32-bit view of a 64-bit system keeps a key, as Windows
// redirects it: most of HKLM\SOFTWARE under SOFTWARE\WOW6432Node, the class
// and interface keys of either hive under SOFTWARE\Classes\WOW6432Node; the
// rest of the classes (ProgIDs, type libraries) is shared.
std::u16string redirected32(RegistryHive hive, const std::u16string& path) {
    const auto [top, belowTop] = firstLevel(path);
    if (!sameName(top, u"SOFTWARE") || belowTop.empty()) return path;
    const auto [second, belowSecond] = firstLevel(belowTop);
    const std::u16string software(top);
    if (sameName(second, u"Classes")) {
        const auto [third, rest] = firstLevel(belowSecond);
        for (std::u16string_view own :
             {u"CLSID", u"Interface", u"DirectShow", u"Media Type", u"MediaFoundation"}) {
            if (sameName(third, own))
                return software + u"\\" + std::u16string(second) + u"\\WOW6432Node\\" +
                       std::u16string(belowSecond);
        }
        return path;
    }
    if (hive != RegistryHive::LocalMachine || sameName(second, u"WOW6432Node")) return path;
    return software + u"\\WOW6432Node\\" + std::u16string(belowTop);
}

// The store keeps both views in one hive file each, so a path is placed in
// its view here and every call after that ignores the view.
class FileBackend final : public RegistryStoreState {
  public:
    explicit FileBackend(std::string folder) : files_(std::move(folder)) {}

    const std::string& location() const override { return files_.folder(); }

    // The store is the calling program's own view; only a 64-bit program has
    // a second one.
    std::u16string locate(RegistryHive hive, std::u16string path, RegistryView view) override {
        if (sizeof(void*) == 8 && view == RegistryView::Bits32) return redirected32(hive, path);
        return path;
    }

    bool keyExists(RegistryHive hive, const std::u16string& path, RegistryView) override {
        return regfile::findKey(*files_.snapshot(hive), path) != nullptr;
    }

    bool canOpen(RegistryHive hive, const std::u16string& path, RegistryAccess access,
                 RegistryView view) override {
        if (!keyExists(hive, path, view)) return false;
        return access != RegistryAccess::ReadWrite || files_.writable(hive);
    }

    bool createKey(RegistryHive hive, const std::u16string& path, RegistryView) override {
        try {
            files_.modify(hive, [&](Hive& content) {
                if (regfile::findKey(content, path)) return false;
                regfile::ensureKey(content, path);
                return true;
            });
        } catch (const StoreWriteFailure&) {
            return false;
        }
        return true;
    }

    bool deleteKey(RegistryHive hive, const std::u16string& path, RegistryView) override {
        try {
            return files_.modify(hive,
                                 [&](Hive& content) { return regfile::eraseTree(content, path); });
        } catch (const StoreWriteFailure&) {
            return false;
        }
    }

    std::optional<RegistryData> readValue(RegistryHive hive, const std::u16string& path,
                                          std::u16string_view name, RegistryView) override {
        const auto content = files_.snapshot(hive);
        const Key* key = regfile::findKey(*content, path);
        if (!key) return std::nullopt;
        const regfile::Value* value = regfile::findValue(*key, name);
        if (!value) return std::nullopt;
        return value->data;
    }

    bool writeValue(RegistryHive hive, const std::u16string& path, std::u16string_view name,
                    const RegistryData& data, RegistryView) override {
        try {
            files_.modify(hive, [&](Hive& content) {
                Key* key = regfile::findKey(content, path);
                if (!key) throw KeyGone{};
                return regfile::setValue(*key, name, data);
            });
        } catch (const StoreWriteFailure&) {
            return false;
        } catch (const KeyGone&) {
            return false;
        }
        return true;
    }

    bool deleteValue(RegistryHive hive, const std::u16string& path, std::u16string_view name,
                     RegistryView) override {
        try {
            return files_.modify(hive, [&](Hive& content) {
                Key* key = regfile::findKey(content, path);
                return key && regfile::eraseValue(*key, name);
            });
        } catch (const StoreWriteFailure&) {
            return false;
        }
    }

    std::vector<std::u16string> valueNames(RegistryHive hive, const std::u16string& path,
                                           RegistryView) override {
        std::vector<std::u16string> names;
        const auto content = files_.snapshot(hive);
        if (const Key* key = regfile::findKey(*content, path))
            for (const auto& value : key->values) names.push_back(value.name);
        return names;
    }

    std::vector<std::u16string> subkeyNames(RegistryHive hive, const std::u16string& path,
                                            RegistryView) override {
        std::vector<std::u16string> names;
        const auto content = files_.snapshot(hive);
        const std::u16string folded = regfile::fold(path);
        auto it = content->keys.find(folded);
        if (it == content->keys.end()) return names;
        const std::u16string prefix = folded.empty() ? folded : folded + u'\\';
        for (++it; it != content->keys.end() && it->first.starts_with(prefix); ++it) {
            if (it->first.find(u'\\', prefix.size()) != std::u16string::npos) continue;  // deeper
            // Spelled as first written; folding keeps the length.
            names.push_back(it->second.path.substr(prefix.size()));
        }
        return names;
    }

    // The whole hive, as its file holds it: the text form is written from the
    // file's own content, not from the view.
    std::shared_ptr<const Hive> snapshot(RegistryHive hive, const std::u16string&,
                                         RegistryView) override {
        return files_.snapshot(hive);
    }

    // A hive file is written whole, so an import is one change per hive: a
    // failure leaves the hive as it was.
    bool applyAtOnce(const std::vector<regfile::Operation>& operations) override {
        for (RegistryHive hive : kHives) {
            bool touches = false;
            for (const auto& op : operations) touches |= op.hive == hive;
            if (!touches) continue;
            try {
                files_.modify(
                    hive, [&](Hive& content) { return regfile::apply(content, hive, operations); });
            } catch (const StoreWriteFailure& failure) {
                throw RegistryError(u"Cannot store the imported keys: " +
                                    utf8ToWide(failure.what()).value_or(u""));
            }
        }
        return true;
    }

    std::string damage(RegistryHive hive) override { return files_.damage(hive); }

  private:
    HiveFiles files_;
};

}  // namespace

std::shared_ptr<RegistryStoreState> makeRegistryBackend(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return std::make_shared<FileBackend>(std::move(folder));
}

RegistryStore registry() {
    static std::mutex mutex;
    static std::map<std::string, RegistryStore> stores;
    const std::string folder = zirokHome() + "registry/";
    std::lock_guard guard(mutex);
    auto it = stores.find(folder);
    if (it == stores.end()) it = stores.emplace(folder, RegistryStore(folder)).first;
    return it->second;
}

}  // namespace zirok::platform
