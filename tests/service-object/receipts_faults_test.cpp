// The receipt under faults the application cannot see coming: refusals the
// register holds back in package mode, answers lost after the register acted
// or requests lost before it did, texts that would break a frame, and the
// smaller mishaps around the receipt (the operator's name, the key date file,
// the delayed total's sum).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "emulator/faults.hpp"
#include "logging/client/log_folder.hpp"
#include "tests/service-object/receipts_fixture.hpp"

namespace zirok::so::testing {
namespace {

using ReceiptFaults = ReceiptTest;

bool hasLine(const std::vector<std::string>& lines, std::string_view start) {
    for (const std::string& line : lines)
        if (line.starts_with(start)) return true;
    return false;
}

// An item the register refuses for a reason the driver cannot check first;
// in package mode nobody reads that answer, and the receipt must not close
// without it.
TEST_F(ReceiptFaults, AnItemRefusedInPackageModeFailsTheTotalUntilVoided) {
    link().setPackageMode(true);
    open();
    item(100'0000);
    reg->faults.add(emulator::parseFault("42:error:3:once"));
    ASSERT_EQ(zirok->PrintRecItem(u"Чай", 250'0000, 1000, 1, 250'0000, u""), opos::SUCCESS);
    const auto archived = state().archive.size();

    EXPECT_EQ(zirok->PrintRecTotal(350'0000, 450'0000, u"0"), opos::E_EXTENDED);
    EXPECT_EQ(number(pidx::ResultCode), opos::E_EXTENDED);
    EXPECT_EQ(number(pidx::ResultCodeExtended), 3);
    EXPECT_EQ(ansi(text(pidx::FptrErrorString)), ansi(u"Некорректный формат или параметр команды"));
    // The retry no longer meets the held error, but the register's receipt
    // is still short of the application's.
    EXPECT_EQ(zirok->PrintRecTotal(350'0000, 450'0000, u"0"), opos::E_EXTENDED);
    EXPECT_EQ(number(pidx::ResultCode), opos::E_EXTENDED);
    EXPECT_EQ(number(pidx::ResultCodeExtended), efptr::FISCAL_TOTALS_ERROR);
    EXPECT_EQ(ansi(text(pidx::FptrErrorString)),
              ansi(u"Чек в ККТ не совпадает с чеком приложения: позиций в ККТ 1, ожидалось 2"));
    EXPECT_TRUE(document().payments.empty());
    EXPECT_EQ(zirok->printerState(), fptr::PS_FISCAL_RECEIPT);

    EXPECT_EQ(zirok->PrintRecVoid(u""), opos::SUCCESS);
    EXPECT_FALSE(state().document);
    EXPECT_EQ(state().archive.size(), archived);
}

// Answers lost after the register acted are confirmed by asking it, never by
// sending the command again; a request lost before it acted fails, and the
// application's retry then does the work once. Either way one receipt is
// stored with the application's sum.
TEST_F(ReceiptFaults, LostAnswersAreConfirmedWithTheRegisterAndNothingIsDoneTwice) {
    TraceCapture trace(*zirok);
    struct Case {
        const char* code;
        const char* command;
    };
    // The shift's opening is a document of its own: out of the way first.
    open();
    ASSERT_EQ(zirok->PrintRecVoid(u""), opos::SUCCESS);
    const Case cases[] = {{"30", "DocumentOpen"},
                          {"42", "AddPosition"},
                          {"45", "AddDiscount"},
                          {"47", "AddPayment"},
                          {"31", "DocumentClose"}};
    for (const Case& c : cases) {
        for (const char* kind : {"silent", "badsum", "drop"}) {
            SCOPED_TRACE(std::string(kind) + " on " + c.code);
            const bool acted = std::string(kind) != "drop";
            // The subtotal the adjustment runs first has moved the receipt on,
            // so its retry meets the state check; the sweep covers that path.
            if (!acted && std::string(c.code) == "45") continue;
            const auto archived = state().archive.size();
            const std::function<std::int32_t()> steps[] = {
                [&] { return zirok->BeginFiscalReceipt(false); },
                [&] { return zirok->PrintRecItem(u"Чай", 100'0000, 1000, 1, 100'0000, u""); },
                [&] { return zirok->PrintRecSubtotalAdjustment(1, u"", 10'0000); },
                [&] { return zirok->PrintRecTotal(90'0000, 100'0000, u"0"); },
                [&] { return zirok->EndFiscalReceipt(false); }};
            const char* codes[] = {"30", "42", "45", "47", "31"};
            for (std::size_t i = 0; i < std::size(steps); ++i) {
                const bool target = std::string(codes[i]) == c.code;
                if (target)
                    reg->faults.add(
                        emulator::parseFault(std::string(c.code) + ":" + kind + ":once"));
                std::int32_t result = steps[i]();
                if (target) {
                    EXPECT_EQ(result, acted ? opos::SUCCESS : opos::E_EXTENDED);
                    if (!acted) {
                        EXPECT_EQ(number(pidx::ResultCodeExtended), 241);
                        result = steps[i]();
                    }
                }
                ASSERT_EQ(result, opos::SUCCESS) << ansi(text(pidx::CheckHealthText));
            }
            ASSERT_EQ(state().archive.size(), archived + 1);
            EXPECT_EQ(state().archive.back().total, 9000);
            EXPECT_TRUE(reg->faults.empty());
        }
        EXPECT_TRUE(hasLine(trace.messages(), std::string("[warning] Answer to ") + c.command +
                                                  " lost; the register carried it out"));
    }
}

// The paper check's own failure used to come back raw with ResultCode 0.
TEST_F(ReceiptFaults, APaperCheckThatFailsIsReportedThroughTheMapper) {
    for (const char* fault : {"04:error:3:once", "04:silent:once"}) {
        SCOPED_TRACE(fault);
        reg->faults.add(emulator::parseFault(fault));
        EXPECT_EQ(zirok->BeginFiscalReceipt(false), opos::E_EXTENDED);
        EXPECT_EQ(number(pidx::ResultCode), opos::E_EXTENDED);
        EXPECT_FALSE(text(pidx::FptrErrorString).empty());

        open();
        item(10'0000);
        reg->faults.add(emulator::parseFault(fault));
        EXPECT_EQ(zirok->PrintRecTotal(10'0000, 10'0000, u"0"), opos::E_EXTENDED);
        EXPECT_EQ(number(pidx::ResultCode), opos::E_EXTENDED);
        EXPECT_FALSE(text(pidx::FptrErrorString).empty());
        EXPECT_EQ(zirok->PrintRecVoid(u""), opos::SUCCESS);
    }
}

// STX, ETX or FS inside a text would end the frame or split a field; the call
// is refused with the field named before anything goes to the register.
TEST_F(ReceiptFaults, TextsCarryingFramingBytesAreRefusedBeforeSending) {
    open();
    struct Case {
        const char* field;
        std::function<std::int32_t(const std::u16string&)> call;
    };
    const Case cases[] = {
        {"Description",
         [&](const std::u16string& t) {
             return zirok->PrintRecItem(t, 1'0000, 1000, 1, 1'0000, u"");
         }},
        {"UnitName",
         [&](const std::u16string& t) {
             return zirok->PrintRecItem(u"Чай", 1'0000, 1000, 1, 1'0000, t);
         }},
        {"Description",
         [&](const std::u16string& t) { return zirok->PrintRecSubtotalAdjustment(1, t, 1'0000); }},
        {"Description",
         [&](const std::u16string& t) {
             return zirok->PrintRecVoidItem(t, 1'0000, 1000, 0, 0, 1);
         }},
        {"Message", [&](const std::u16string& t) { return zirok->PrintRecMessage(t); }},
        {"PostLine",
         [&](const std::u16string& t) {
             zirok->SetPropertyString(pidx::FptrPostLine, t);
             return zirok->PrintRecTotal(0, 1'0000, u"0");
         }},
    };
    for (const Case& c : cases) {
        for (const char16_t framing : {u'\x02', u'\x03', u'\x1C'}) {
            SCOPED_TRACE(std::string(c.field) + " " + std::to_string(framing));
            markTraffic();
            const std::u16string bad = std::u16string(u"Чай") + framing + u"1";
            EXPECT_EQ(c.call(bad), opos::E_ILLEGAL);
            EXPECT_EQ(number(pidx::ResultCode), opos::E_ILLEGAL);
            EXPECT_TRUE(
                ansi(text(pidx::FptrErrorString)).starts_with(ansi(u"Поле ") + c.field + " "));
            EXPECT_EQ(traffic(), 0u);
        }
    }
    EXPECT_TRUE(document().items.empty());
    EXPECT_EQ(zirok->printerState(), fptr::PS_FISCAL_RECEIPT);
}

// Without a completed OpenService the documents still name the operator.
TEST_F(ReceiptFaults, TheCashierNameHasItsStartingValueFromCreation) {
    open();
    EXPECT_EQ(document().cashier, device(u"Администратор"));
}

// The keys were due and the receipt is open on the register: a date that
// cannot be recorded is a warning, not a failed call the application retries.
TEST_F(ReceiptFaults, AnUnwritableKeyDateFileOnlyWarns) {
    TraceCapture trace(*zirok);
    // A folder where the file should be: the date cannot be put in its place.
    std::filesystem::create_directories(logging::currentLogFolder() + "fiscal_printer.info");
    state().marking.keysDue = true;
    zirok->props().setNumber(pidx::FptrDayOpened, 0);
    open();
    EXPECT_TRUE(hasLine(trace.messages(), "[warning] Cannot write "));
}

// The sum due in delayed-total mode is the register's own: a subtotal
// surcharge counts in it, while the printed summary keeps the items' sum.
TEST_F(ReceiptFaults, DelayedTotalTakesTheSumDueFromTheRegister) {
    context().pending.delayedTotal = true;
    open();
    item(100'0000);
    ASSERT_EQ(zirok->PrintRecSubtotalAdjustment(2, u"", 10'0000), opos::SUCCESS);
    EXPECT_EQ(zirok->PrintRecTotal(110'0000, 110'0000, u"1"), opos::SUCCESS)
        << ansi(text(pidx::CheckHealthText));
    EXPECT_EQ(zirok->printerState(), fptr::PS_FISCAL_RECEIPT_ENDING);
    state().printed.clear();
    ASSERT_EQ(zirok->EndFiscalReceipt(false), opos::SUCCESS);
    EXPECT_EQ(state().archive.back().total, 11000);
    bool subtotal = false;
    for (const std::string& line : state().printed)
        subtotal =
            subtotal || (line.find("Подытог:") != std::string::npos && line.ends_with("100.00"));
    EXPECT_TRUE(subtotal);
}

}  // namespace
}  // namespace zirok::so::testing
