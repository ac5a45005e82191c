// The method trace: its lines with tracing on, and no formatting at all with
// tracing off, which is what every OPOS call pays for on a quiet register.
#include "service-object/method_trace.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core_fixture.hpp"

namespace zirok::so {
namespace {

using testing::Probe;
using testing::TraceCapture;
using Lines = std::vector<std::string>;

// Runs the paths out a method can take, each as a method of its own.
void traceEveryPath(Probe& so, int& formatted) {
    const auto counted = [&formatted] {
        ++formatted;
        return std::string("1.5");
    };
    {
        MethodTrace trace(so, "Normal");
        trace.arg("Number", 7);
        trace.arg("Price", counted);
        trace.quoted("Name", std::u16string(u"Чек"));
        trace.line([&] { return "Note " + counted(); });
    }
    {
        MethodTrace trace(so, "Refused");
        (void)trace.withoutEnd(5);
    }
    {
        MethodTrace trace(so, "Failing");
        trace.endAsError();
    }
    try {
        MethodTrace trace(so, "Thrown");
        throw std::runtime_error("failed call");
    } catch (const std::runtime_error&) {
    }
}

TEST(MethodTrace, WritesBeginArgumentsAndOneEndPerPathOut) {
    Probe so;
    TraceCapture capture(so);
    int formatted = 0;
    traceEveryPath(so, formatted);
    EXPECT_EQ(formatted, 2);
    EXPECT_EQ(capture.messages(),
              (Lines{"Begin Normal", "Number=7", "Price=1.5",
                     "Name='" + testing::ansi(u"Чек") + "'", "Note 1.5", "End Normal",
                     "Begin Refused", "Begin Failing", "[ERROR!] End Failing", "Begin Thrown"}));
}

TEST(MethodTrace, FormatsNothingWithTracingOff) {
    Probe so;
    ASSERT_FALSE(so.tracing());
    int formatted = 0;
    traceEveryPath(so, formatted);
    EXPECT_EQ(formatted, 0);
}

}  // namespace
}  // namespace zirok::so
