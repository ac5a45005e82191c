#pragma once
// A service object in a fresh register, registry and trace folder, called
// through DirectIO the way an application calls it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "service-object/directio.hpp"
#include "tests/service-object/receipts_fixture.hpp"

namespace zirok::so::testing {

struct DioAnswer {
    std::int32_t rc;
    std::int32_t data;
    std::u16string text;
};

class DirectIOTest : public ReceiptTest {
  protected:
    void SetUp() override {
        ReceiptTest::SetUp();
        state().workDayStarted = true;
    }
    void TearDown() override {
        context().pending = {};
        context().cutAfterDocument = true;
        ReceiptTest::TearDown();
    }

    DioAnswer dio(std::int32_t command, std::int32_t data = 0, std::u16string text = {}) {
        const std::int32_t rc = zirok->DirectIO(command, data, text);
        return {rc, data, std::move(text)};
    }
    // The caller's text as Windows-1251 bytes, for texts with control bytes.
    DioAnswer dioBytes(std::int32_t command, std::int32_t data, std::string_view bytes) {
        return dio(command, data, platform::ansiToWide(bytes));
    }
    std::string message() { return ansi(text(pidx::CheckHealthText)); }
};

}  // namespace zirok::so::testing
