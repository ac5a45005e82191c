/*
 * CQuillLogger sends one message to each of its sources. The message is prefixed with the local
 * time as HH:MM:SS and a level tag, and ended with ';'. E.g. level 1 "paper low" read at 9:05:07
 * becomes "09:05:07: [warning] paper low;".
 */
#include "logging/library/quill_logger.hpp"

#include "logging/library/system_files.hpp"

namespace zirok::quillog {

std::string_view levelPrefix(int level) {
    switch (level) {
        case 1:
            return "[warning] ";
        case 2:
            return "[ERROR!] ";
        // Any level other than 1 or 2 gets no tag.
        default:
            return {};
    }
}

CQuillLogger::~CQuillLogger() {
    for (auto& instance : instances_) instance->close();
}

void CQuillLogger::addInstance(std::unique_ptr<IQuillSource> instance) {
    instances_.push_back(std::move(instance));
}

void CQuillLogger::open() {
    for (auto& instance : instances_) {
        instance->open();
        // Counted whether or not the open succeeded, so close's count tracks opens attempted.
        ++openCount_;
    }
}

void CQuillLogger::close() {
    if (openCount_ <= 0) return;
    for (auto& instance : instances_) {
        instance->close();
        --openCount_;
    }
}

// A failed read keeps the last time rather than stamping a zero.
void CQuillLogger::readClock() {
    // now_ keeps the previous time across calls, so a failed read leaves the last stamp in place.
    readLocalTime(now_);
}

namespace {

void appendTwoDigits(std::string& out, unsigned value) {
    // Only the tens and ones digits are written, so values above 99 are cut to two digits.
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

}  // namespace

bool CQuillLogger::write(std::string_view text, int level) {
    if (instances_.empty()) return false;
    readClock();
    line_.clear();
    appendTwoDigits(line_, now_.hour);
    line_ += ':';
    appendTwoDigits(line_, now_.minute);
    line_ += ':';
    appendTwoDigits(line_, now_.second);
    line_ += ": ";
    line_ += levelPrefix(level);
    line_ += text;
    line_ += ';';
    bool all = true;
    // writeLine runs before the &&, so every source gets the line even after one fails; the result
    // is true only if all succeed.
    for (auto& instance : instances_) all = instance->writeLine(line_) && all;
    return all;
}

}  // namespace zirok::quillog
