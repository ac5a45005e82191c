// The marking-code dialogue and the verification keys through DirectIO,
// against the in-process register: what the register was sent, what it kept,
// and what the application gets back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "logging/client/log_folder.hpp"
#include "tests/service-object/receipts_fixture.hpp"

namespace zirok::so::testing {
namespace {

// DirectIO can write answers back into pData and pString, as the checks of lastData and lastText
// show. The fixture therefore keeps both in members that the tests read after each call.
class MarkingDio : public ReceiptTest {
  protected:
    std::int32_t dio(std::int32_t command, std::int32_t data = 0, std::u16string text = u"") {
        lastData = data;
        lastText = std::move(text);
        return zirok->DirectIO(command, lastData, lastText);
    }
    const emulator::Marking& marking() { return state().marking; }
    // The verification-key time is kept in fiscal_printer.info inside the current log folder.
    std::string keysFile() { return logging::currentLogFolder() + "fiscal_printer.info"; }

    std::int32_t lastData = 0;
    std::u16string lastText;
};

TEST_F(MarkingDio, AcceptedCodeGoesWithTheNextItemSold) {
    // Makes the emulated register answer a validation with 15. Command 227 then returns that value
    // in pData.
    state().marking.resultToReport = 15;
    EXPECT_EQ(dio(225, 0, u"010460406000600021N4N57RSCBUZTQ"), opos::SUCCESS);
    EXPECT_EQ(dio(226, 0, u"3"), opos::SUCCESS);
    // itemState 1, quantityMode 0, quantity 2, workMode 1; the fraction makes it 2/3.
    EXPECT_EQ(dio(227, 0, u"1;0;2;1"), opos::SUCCESS);
    // 227 reported the register's validation result through pData.
    EXPECT_EQ(lastData, 15);
    EXPECT_EQ(marking().code, "010460406000600021N4N57RSCBUZTQ");
    EXPECT_EQ(marking().quantity, "2/3");
    EXPECT_EQ(marking().itemState, 1);
    EXPECT_EQ(marking().workMode, 1);
    // The register answered 1;15;0;1;0;0: the buffer is fields 1..5.
    EXPECT_EQ(dio(230), opos::SUCCESS);
    // The leading field of the register's answer is dropped. The remaining five fields go to both
    // pString and CheckHealthText.
    EXPECT_EQ(lastText, u"15;0;1;0;0");
    EXPECT_EQ(text(pidx::CheckHealthText), u"15;0;1;0;0");

    EXPECT_EQ(dio(228, 5, u"1;0"), opos::SUCCESS);  // any non-zero accepts
    // Accepting the code keeps it and its validation result for the next item sold.
    ASSERT_TRUE(marking().forNextItem);
    EXPECT_EQ(marking().forNextItem->code, "010460406000600021N4N57RSCBUZTQ");
    EXPECT_EQ(marking().forNextItem->result, 15);

    EXPECT_EQ(dio(235), opos::SUCCESS);
    EXPECT_EQ(lastText, u"0;15;0;1;0;100");
    // The item sold after acceptance carries the kept code.
    open();
    item(100'0000);
    ASSERT_TRUE(document().items.back().mark);
    EXPECT_EQ(document().items.back().mark->code, "010460406000600021N4N57RSCBUZTQ");
}

TEST_F(MarkingDio, RejectedCodeIsDroppedAndNeverAdded) {
    dio(225, 0, u"CODE-1");
    ASSERT_EQ(dio(227, 0, u"1;0;1;0"), opos::SUCCESS);
    EXPECT_EQ(dio(228, 0, u"1;0"), opos::SUCCESS);
    // Rejecting with pData 0 clears the code and keeps nothing for the next item.
    EXPECT_TRUE(marking().code.empty());
    EXPECT_FALSE(marking().forNextItem);
    // Adding it anyway is out of sequence for the register.
    EXPECT_EQ(dio(237, 0, u"1;0;15"), opos::E_EXTENDED);
    // The register's refusal of the out-of-order add surfaces as E_EXTENDED, with its code 115 in
    // ResultCodeExtended.
    EXPECT_EQ(number(pidx::ResultCodeExtended), 115);
    open();
    item(100'0000);
    EXPECT_FALSE(document().items.back().mark);
}

TEST_F(MarkingDio, DeleteReusesTheLastValidationAndSaveReportsWithoutAdding) {
    dio(225, 0, u"CODE-2");
    ASSERT_EQ(dio(227, 0, u"2;1;5;1"), opos::SUCCESS);
    // 236 returns the last validation result, 15, in pData and keeps nothing for the next item.
    EXPECT_EQ(dio(236), opos::SUCCESS);
    EXPECT_EQ(lastData, 15);
    EXPECT_FALSE(marking().forNextItem);

    // Clears the emulated marking state so that the values checked below can only have come from
    // 244.
    state().marking = {};
    EXPECT_EQ(dio(244, 77, u""), opos::SUCCESS);
    EXPECT_EQ(lastData, 77) << "pData is left alone";
    // 244 sent the item state, quantity mode and quantity given to the last 227, added no code,
    // and left the dialogue idle.
    EXPECT_EQ(marking().itemState, 2);
    EXPECT_EQ(marking().quantityMode, 1);
    EXPECT_EQ(marking().quantity, "5");
    EXPECT_EQ(marking().step, emulator::Marking::Step::Idle);
    EXPECT_TRUE(marking().code.empty());
}

TEST_F(MarkingDio, SettingsAreCheckedBeforeAnyExchange) {
    const struct {
        std::int32_t command;
        std::int32_t data;
        const char16_t* message;
    } refused[] = {
        {233, -1, u"Отрицательное значение таймаута не допустимо"},
        {241, 0, u"Не допустимый ID данных в параметре"},
        {241, 4, u"Не допустимый ID данных в параметре"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.command);
        markTraffic();
        // A negative timeout and data IDs 0 and 4 are refused with TECHNICAL_ASSISTANCE, and no
        // exchange is counted.
        EXPECT_EQ(dio(r.command, r.data, u"x"), opos::E_EXTENDED);
        EXPECT_EQ(number(pidx::ResultCodeExtended), efptr::TECHNICAL_ASSISTANCE);
        EXPECT_EQ(text(pidx::FptrErrorString), r.message);
        EXPECT_EQ(traffic(), 0u);
    }
    // A timeout of 0 is accepted and stored both in the link and in register table 204.
    EXPECT_EQ(dio(233, 0), opos::SUCCESS);
    EXPECT_EQ(link().oismServerTimeout(), 0);
    EXPECT_EQ(state().tables.integer(204), 0);
    link().setOismServerTimeout(5000);
    // Data ID 2 writes its text into field 0 of table 202.
    EXPECT_EQ(dio(241, 2, u"oism.example"), opos::SUCCESS);
    EXPECT_EQ(state().tables.text(202, 0), "oism.example");

    // An empty value appends no field, as an empty text of any request.
    script({{0x12, "203;0", {}}});
    EXPECT_EQ(dio(241, 3, u""), opos::SUCCESS);
    // Requests are logged as the command in hex, a colon, then the fields. The empty value left
    // "203;0" with nothing after it.
    EXPECT_EQ(requests, std::vector<std::string>{"12:203;0"});
}

TEST_F(MarkingDio, KeyUpdateTimeIsWrittenEvenWhenTheUpdateFailsAndReadBack) {
    std::filesystem::remove(keysFile());
    // 240 throws while the keys file does not exist.
    EXPECT_THROW(dio(240), CallFailure) << "no file yet";

    state().marking.keysDue = true;
    // With keysDue set, 238 answers "1". 239 then runs the update and clears the flag.
    EXPECT_EQ(dio(238, 0), opos::SUCCESS);
    EXPECT_EQ(lastText, u"1");
    EXPECT_EQ(dio(239), opos::SUCCESS);
    EXPECT_FALSE(state().marking.keysDue);
    EXPECT_EQ(dio(240), opos::SUCCESS);
    const std::u16string written = lastText;
    // The read-back time is checked only against the length of a time-and-date sample.
    EXPECT_EQ(written.size(), std::u16string(u"14:05:33 09.12.2025").size()) << ansi(written);

    std::filesystem::remove(keysFile());
    // Scripts the 0x79 exchange of the key update to fail.
    script({{0x79, "53", {}, 100}});  // the key server fails
    EXPECT_EQ(dio(239), opos::E_EXTENDED);
    // The keys file is written even though the update failed.
    EXPECT_TRUE(std::filesystem::exists(keysFile()));

    std::ofstream(keysFile(), std::ios::trunc).close();
    // An empty keys file makes 240 fail with a "no data" message.
    EXPECT_EQ(dio(240), opos::E_EXTENDED);
    EXPECT_EQ(text(pidx::FptrErrorString), u"Нет данных");
}

}  // namespace
}  // namespace zirok::so::testing
