/*
 * TLogger drives the quillog library through six entry points looked up at run time. All loggers
 * in the process share one loaded copy, counted by acquireLibrary and releaseLibrary under a
 * mutex: the first logger loads it and the last one unloads it. A logger whose library failed to
 * load keeps entries_ null, and each of its methods then does nothing, so tracing stops without an
 * error. The library handle is created in the constructor, and is closed and deleted in the
 * destructor before the count drops.
 */
#include "logging/client/logger.hpp"

#include <memory>
#include <mutex>
#include <string_view>

#include "logging/client/log_folder.hpp"
#include "logging/library/quillog.h"
#include "platform/library.hpp"

namespace zirok::logging {

struct QuillEntries {
    QuillCreateLoggerFn createLogger = nullptr;
    QuillDeleteLoggerFn deleteLogger = nullptr;
    QuillAddLogInstanceFn addLogInstance = nullptr;
    QuillOpenLoggerFn openLogger = nullptr;
    QuillCloseLoggerFn closeLogger = nullptr;
    QuillWriteMessageFn writeMessage = nullptr;

    // Each of the six entry points is required; one missing one counts as a failed load.
    bool complete() const {
        return createLogger && deleteLogger && addLogInstance && openLogger && closeLogger &&
               writeMessage;
    }
};

namespace {

// Counted so that one logger going away does not pull the library from under
// the others, whose lines would otherwise be lost.
struct LoadedLibrary {
    std::mutex mutex;
    std::unique_ptr<platform::Library> library;
    QuillEntries entries;
    // The number of live loggers holding the library; it is 0 exactly when no library is loaded.
    int users = 0;
};

LoadedLibrary& loaded() {
    static LoadedLibrary instance;
    return instance;
}

const QuillEntries* acquireLibrary(const std::string& nameOrPath) {
    LoadedLibrary& shared = loaded();
    std::lock_guard lock(shared.mutex);
    // Only the first acquirer loads; later ones get the same entries even if they pass a different
    // name or path.
    if (!shared.library) {
        auto library = platform::Library::load(nameOrPath);
        if (!library) return nullptr;
        QuillEntries entries;
        entries.createLogger = library->function<QuillCreateLoggerFn>("CreateLogger");
        entries.deleteLogger = library->function<QuillDeleteLoggerFn>("DeleteLogger");
        entries.addLogInstance = library->function<QuillAddLogInstanceFn>("AddLogInstance");
        entries.openLogger = library->function<QuillOpenLoggerFn>("OpenLogger");
        entries.closeLogger = library->function<QuillCloseLoggerFn>("CloseLogger");
        entries.writeMessage = library->function<QuillWriteMessageFn>("WriteMessage");
        // A library short of an entry point is as good as none.
        if (!entries.complete()) return nullptr;
        shared.library = std::move(library);
        shared.entries = entries;
    }
    ++shared.users;
    return &shared.entries;
}

void releaseLibrary() {
    LoadedLibrary& shared = loaded();
    std::lock_guard lock(shared.mutex);
    // Must pair one-to-one with a successful acquire; clearing entries leaves no function pointers
    // into the unloaded library.
    if (--shared.users == 0) {
        shared.library.reset();
        shared.entries = {};
    }
}

}  // namespace

std::string TLogger::defaultLibraryName() {
    return platform::libraryFileName("quillog");
}

TLogger::TLogger() : TLogger(defaultLibraryName()) {}

TLogger::TLogger(const std::string& libraryNameOrPath) {
    entries_ = acquireLibrary(libraryNameOrPath);
    if (!entries_) return;
    handle_ = entries_->createLogger();
    // Computed once here and passed to every AddInstance; it stays empty when the library failed
    // to load.
    logFolder_ = currentLogFolder();
}

TLogger::~TLogger() {
    if (!entries_) return;
    // The handle is closed before it is deleted, and both calls precede the release that may
    // unload the library.
    entries_->closeLogger(handle_);
    entries_->deleteLogger(handle_);
    releaseLibrary();
}

// The name becomes a file name: a character no file name can hold (a short
// date written with "/" under some regional settings) would lose the whole
// trace, so it becomes "-".
void TLogger::AddInstance(const std::string& name) {
    if (!entries_) return;
    std::string fileName = name;
    for (char& c : fileName) {
        // Each reserved character becomes '-', e.g. "a/b:c" becomes "a-b-c".
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '-';
    }
    entries_->addLogInstance(handle_, fileName.c_str(), logFolder_.c_str());
}

void TLogger::Open() {
    if (entries_) entries_->openLogger(handle_);
}

void TLogger::writeMessage(const std::string& message, int level) {
    if (entries_) entries_->writeMessage(handle_, message.c_str(), level);
}

void TLogger::LogInfo(const std::string& message) {
    writeMessage(message, QUILL_INFO);
}
void TLogger::LogWarning(const std::string& message) {
    writeMessage(message, QUILL_WARNING);
}
void TLogger::LogError(const std::string& message) {
    writeMessage(message, QUILL_ERROR);
}

const std::string& TLogger::LogFolder() {
    // Covers the logger without a library, whose constructor returned before computing the folder.
    if (logFolder_.empty()) logFolder_ = currentLogFolder();
    return logFolder_;
}

void TLogger::write(std::string_view line) {
    if (!entries_) return;
    // The view is copied into a reused member string because the entry point needs a
    // null-terminated text.
    traffic_.assign(line);
    writeMessage(traffic_, QUILL_INFO);
}

}  // namespace zirok::logging
