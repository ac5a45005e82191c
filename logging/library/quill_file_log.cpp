/*
 * CQuillFileLog is one trace file, the folder plus the name plus ".log", opened for appending.
 * Each line is converted to the file encoding, ended with CR LF and written with one append, and
 * writeLine does nothing before open or after close. Example: name "trace" with folder "/var/log"
 * gives "/var/log/trace.log".
 */
#include "logging/library/quill_file_log.hpp"

#include "logging/library/file_text.hpp"
#include "logging/library/system_files.hpp"

namespace zirok::quillog {

CQuillFileLog::CQuillFileLog(std::string name, std::string folder)
    : IQuillSource(std::move(name)), folder_(std::move(folder)) {
    if (folder_.empty()) {
        folder_ = temporaryFolder();
    } else if (!isFolderSeparator(folder_.back())) {
        folder_ += folderSeparator();
    }
    // The path is fixed here, so later open, remove and write calls all use this one file.
    path_ = folder_ + this->name() + ".log";
}

CQuillFileLog::~CQuillFileLog() {
    close();
}

bool CQuillFileLog::open() {
    // Opening again must not strand the descriptor of the earlier open.
    close();
    createMissingFolders(folder_);
    file_ = openForAppend(path_);
    return file_ != kNoFile;
}

void CQuillFileLog::close() {
    closeFile(file_);
    file_ = kNoFile;
    // Swapping with an empty string frees the line buffer's memory, which clear alone would keep.
    std::string().swap(line_);
}

void CQuillFileLog::remove() {
    close();
    // The file is closed first so no descriptor stays open on the removed file.
    removeFile(path_);
}

bool CQuillFileLog::writeLine(std::string_view text) {
    // Empty text returns false and writes nothing, so no blank lines reach the file.
    if (file_ == kNoFile || text.empty()) return false;
    line_.clear();
    appendFileText(line_, text);
    line_ += "\r\n";
    return appendBytes(file_, line_);
}

}  // namespace zirok::quillog
