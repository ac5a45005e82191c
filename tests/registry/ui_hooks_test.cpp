/*
 * Checks how messageBox and choosePort behave when no host supplies a dialog, and that scoped
 * hooks take over both calls only while they live. Without a hook, each call prints its caption
 * and text to stderr and answers with the declining choice among the buttons offered.
 */
#include "platform/ui_hooks.hpp"

#include <gtest/gtest.h>

namespace zirok::platform {
namespace {

TEST(UiHooks, WithoutAHostBoxesGoToStderrAndAreDeclined) {
    const struct {
        unsigned flags;
        // answer is the declining button: Cancel where it is offered, No for yes/no, Abort for
        // abort/retry/ignore, and OK when it is the only button.
        int answer;
    } cases[] = {
        {mb::kOk | mb::kIconError, kIdOk},
        {mb::kOkCancel, kIdCancel},
        {mb::kYesNo | mb::kIconWarning | mb::kDefaultButton2 | mb::kSystemModal, kIdNo},
        {mb::kYesNoCancel | mb::kIconQuestion, kIdCancel},
        {mb::kRetryCancel, kIdCancel},
        {mb::kAbortRetryIgnore, kIdAbort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(messageBox(u"Вы уверены?", u"Внимание!", c.flags), c.answer);
        // Only the caption and text are printed; the icon, default-button and modal flags change
        // nothing in the output.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Внимание!: Вы уверены?\n");
    }
    // The port choice shows what it asked and offered, then cancels.
    ::testing::internal::CaptureStderr();
    // An empty optional means the choice was cancelled.
    EXPECT_FALSE(choosePort(u"Dialog", u"Выберите порт:",
                            {u"USB Serial Device (COM7)", u"USB Serial Port (COM8)"}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Dialog: Выберите порт:\n"
              "  USB Serial Device (COM7)\n"
              "  USB Serial Port (COM8)\n"
              "(no port choice here: cancelled)\n");
}

TEST(UiHooks, ScopedHooksAnswerAndThenStepBack) {
    {
        std::u16string seen;
        ScopedMessageBoxHook box(
            [&](std::u16string_view text, std::u16string_view caption, unsigned flags) {
                seen = std::u16string(caption) + u"|" + std::u16string(text) + u"|" +
                       (flags == mb::kYesNo ? u"yn" : u"?");
                return kIdYes;
            });
        ScopedChoosePortHook port(
            [](std::u16string_view, std::u16string_view,
               const std::vector<std::u16string>& entries) -> std::optional<std::u16string> {
                // A hook may return text that is not among the entries, as a typed-in port would
                // be.
                return entries.size() == 2 ? entries[1] : u"typed COM9)";
            });
        EXPECT_EQ(messageBox(u"Закрыть смену?", u"Внимание!", mb::kYesNo), kIdYes);
        EXPECT_EQ(seen, u"Внимание!|Закрыть смену?|yn");
        EXPECT_EQ(choosePort(u"Dialog", u"", {u"A (COM3)", u"B (COM4)"}), u"B (COM4)");
        EXPECT_EQ(choosePort(u"Dialog", u"", {}), u"typed COM9)");
    }
    ::testing::internal::CaptureStderr();
    // Once the hooks are destroyed the defaults are back. The stderr output is captured only to
    // keep it out of the test log.
    EXPECT_EQ(messageBox(u"x", u"y", mb::kYesNo), kIdNo);
    EXPECT_FALSE(choosePort(u"Dialog", u"", {u"A (COM3)"}));
    ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace zirok::platform
