#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.hpp"

namespace zirok::logging::testing {

// A fresh folder, removed with everything in it at the end of the test.
struct ScratchFolder {
    std::string operator/(const std::string& rest) const { return path + "/" + rest; }

  private:
    zirok::testing::ScratchFolder folder_{"quillog"};  // made before `path` is taken from it

  public:
    const std::string path = folder_.path();
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// "HH:MM:SS: " (any valid time of day) followed by exactly body and ";".
inline ::testing::AssertionResult isTraceLine(const std::string& line, const std::string& body) {
    auto stamp = ::testing::MatchesRegex("([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]: ");
    if (line.size() >= 10 && ::testing::Matches(stamp)(line.substr(0, 10)) &&
        line.substr(10) == body + ";") {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "line \"" << line << "\" is not a stamp + \"" << body << ";\"";
}

}  // namespace zirok::logging::testing
