#pragma once
// The few checks the Wine test programs need. Each program ends by printing
// "N passed, N failed" and exits non-zero on any failure, so the script that
// runs it under Wine cannot mistake a silent stop for success.
#include <cstdio>
#include <string>

namespace zirok::wine {

class Checks {
  public:
    explicit Checks(const char* program) : program_(program) {}

    bool check(bool ok, const std::string& what) {
        if (ok) {
            ++passed_;
        } else {
            ++failed_;
            std::printf("%s: FAILED: %s\n", program_, what.c_str());
            std::fflush(stdout);
        }
        return ok;
    }

    int finish() const {
        std::printf("%s: %d passed, %d failed\n", program_, passed_, failed_);
        std::fflush(stdout);
        return failed_ == 0 && passed_ > 0 ? 0 : 1;
    }

  private:
    const char* program_;
    int passed_ = 0;
    int failed_ = 0;
};

}  // namespace zirok::wine
