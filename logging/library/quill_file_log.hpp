#pragma once
#include <string>

#include "logging/library/quill_source.hpp"
#include "logging/library/system_files.hpp"

namespace zirok::quillog {

class CQuillFileLog final : public IQuillSource {
  public:
    // folder gets a trailing separator when missing; an empty folder is the
    // temporary folder.
    CQuillFileLog(std::string name, std::string folder);
    ~CQuillFileLog() override;

    bool open() override;
    void close() override;
    void remove() override;
    bool writeLine(std::string_view text) override;

    const std::string& path() const { return path_; }

  private:
    std::string folder_;
    std::string path_;
    FileHandle file_ = kNoFile;
    // Reused for every line so a steady trace does not allocate.
    std::string line_;
};

}  // namespace zirok::quillog
