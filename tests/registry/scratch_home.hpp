/*
 * Gives each registry test a private temporary home: SetUp points ZIROK_HOME at it, and TearDown
 * puts back the previous value before the folder is removed. Tests write hive text with writeFile,
 * act through store() and inspect the result with readFile, all on paths built by folder() and
 * hiveFile().
 */
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/registry.hpp"
#include "tests/support/scratch_folder.hpp"

namespace zirok::platform::testing {

// A fresh ZIROK_HOME for each test, removed afterwards. Every store() is a new
// store object on the same files, as another process would have.
class ScratchHome : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_.emplace("zirok-reg");
        home_ = folder_->path();
        // The earlier value is saved only if it was set, so TearDown knows whether to restore it
        // or unset the variable.
        if (const char* old = std::getenv("ZIROK_HOME")) oldHome_ = old;
        setenv("ZIROK_HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        if (oldHome_) {
            setenv("ZIROK_HOME", oldHome_->c_str(), 1);
        } else {
            unsetenv("ZIROK_HOME");
        }
        // The folder is removed last, after ZIROK_HOME no longer names it.
        folder_.reset();
    }

    std::string folder() const { return home_ + "/registry/"; }
    std::string hiveFile(RegistryHive hive = RegistryHive::LocalMachine) const {
        // One file per hive, named by hiveName with a .reg ending, inside folder().
        return folder() + hiveName(hive) + ".reg";
    }
    RegistryStore store() const { return RegistryStore(folder()); }

    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    void writeFile(const std::string& path, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Binary mode keeps CR, NUL and every other byte exactly as the test gives it.
        std::ofstream(path, std::ios::binary) << text;
    }

    std::optional<zirok::testing::ScratchFolder> folder_;
    std::string home_;
    std::optional<std::string> oldHome_;
};

inline constexpr auto HKLM = RegistryHive::LocalMachine;
inline constexpr auto HKCU = RegistryHive::CurrentUser;

}  // namespace zirok::platform::testing
