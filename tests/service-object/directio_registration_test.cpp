// Registering the fiscal storage through DirectIO 209: a factory-fresh
// register is prepared and registered, a registered one registered again,
// and a registration string the driver cannot read never reaches the register.
#include <gtest/gtest.h>

#include "tests/service-object/directio_fixture.hpp"

namespace zirok::so::testing {
namespace {

using DirectIORegistration = DirectIOTest;

TEST_F(DirectIORegistration, FreshRegisterIsPreparedAndRegistered) {
    // A register that is not yet fiscal, with a serial number that registration must leave
    // unchanged.
    state().identity.fiscal = false;
    state().identity.serialNumber = "00104600999999";
    const DioAnswer a = dio(209, 0, u"1;7707083893;0001234567012345;1;0;Магазин;;;");
    ASSERT_EQ(a.rc, opos::SUCCESS) << message();
    EXPECT_TRUE(state().identity.fiscal);
    EXPECT_EQ(state().identity.inn, "7707083893");
    EXPECT_EQ(state().identity.regNumber, "0001234567012345");
    EXPECT_EQ(state().identity.serialNumber, "00104600999999");
    // 176 with pData 12 and text "1" reports the INN, registration number and the next two fields,
    // separated by semicolons.
    const DioAnswer info = dio(176, 12, u"1");
    ASSERT_EQ(info.rc, opos::SUCCESS) << message();
    EXPECT_NE(info.text.find(u"7707083893;0001234567012345;1;0"), std::u16string::npos)
        << ansi(info.text);
}

TEST_F(DirectIORegistration, ReregistrationChangesWhatTheStorageReports) {
    // Byte 0x1C also separates fields. Each literal is split after "\x1c" so that the digits after
    // it stay out of the hex escape.
    const DioAnswer a = dio(209, 0,
                            u"0\x1c"
                            u"500100732259\x1c"
                            u"0009876543021234\x1c"
                            u"2\x1c"
                            u"0");
    ASSERT_EQ(a.rc, opos::SUCCESS) << message();
    EXPECT_EQ(state().identity.inn, "500100732259");
    EXPECT_EQ(state().identity.taxSystems, 2u);
    const std::size_t stored = state().archive.size();
    ASSERT_GE(stored, 1u);
    EXPECT_NE(dio(176, 12, u"1").text.find(u"500100732259;0009876543021234;2;0"),
              std::u16string::npos);
}

TEST_F(DirectIORegistration, UnreadableStringsNeverReachTheRegister) {
    TraceCapture trace(*zirok);
    // The four strings have an empty field, a non-numeric first field, "5a" as the last field, and
    // a first field of 2.
    for (const std::u16string text : {u"1;7707083893;0001;;0", u"x;7707083893;0001;1;0",
                                      u"1;7707083893;0001;1;5a", u"2;7707083893;0001;1;0"}) {
        markTraffic();
        const DioAnswer a = dio(209, 0, text);
        EXPECT_EQ(a.rc, opos::E_EXTENDED) << ansi(text);
        // Each string is refused with extended code 3 and no exchange, and the trace records the
        // unknown operation type.
        EXPECT_EQ(number(pidx::ResultCodeExtended), 3);
        EXPECT_EQ(message(), ansi(u"Некорректный формат или параметр команды"));
        EXPECT_EQ(traffic(), 0u);
    }
    const auto lines = trace.messages();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) {
                               return line.find("Error: Unknown operation type") !=
                                      std::string::npos;
                           }),
              lines.end());
}

TEST_F(DirectIORegistration, EmptyFieldsKeepTheirPlace) {
    script({{0x60, "", {}}});
    dio(209, 0, u"0;7707083893;;1;0;;;;");
    ASSERT_EQ(requests.size(), 1u);
    // Empty fields keep their place in the 0x60 request instead of being skipped.
    EXPECT_EQ(requests[0].rfind("60:0;7707083893;;1;0;", 0), 0u) << requests[0];
}

TEST_F(DirectIORegistration, NumbersAreCutToTheirLow32Bits) {
    script({{0x60, "", {}}});
    // 4294967297 is 2^32 + 1, so its low 32 bits give 1. -1 passes through as -1.
    dio(209, 0, u"0;7707083893;1;4294967297;-1");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("60:0;7707083893;1;1;-1;", 0), 0u) << requests[0];
}

}  // namespace
}  // namespace zirok::so::testing
