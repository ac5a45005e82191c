/*
 * Sends the libraries' two dialogs to the hook the host installed. Without one it tries the system
 * dialog, and failing that writes the question as UTF-8 on stderr and answers as a declining user
 * would. Each hook lives in a function-local static, so it exists the first time any call reaches
 * it, whatever the order of static initialisation. The setters swap in a new hook and hand back
 * the old one, which the scoped classes put back.
 */
#include "platform/ui_hooks.hpp"

#include <cstdio>
#include <utility>

#include "platform/system_dialogs.hpp"
#include "platform/unicode_text.hpp"

namespace zirok::platform {

namespace {

MessageBoxHook& messageBoxHook() {
    static MessageBoxHook hook;
    return hook;
}

ChoosePortHook& choosePortHook() {
    static ChoosePortHook hook;
    return hook;
}

// stderr takes UTF-8.
void appendUtf8(std::string& out, std::u16string_view text) {
    out += wideToUtf8(text);
}

// Picks the answer by the button set in the low four bits; kOkCancel, kYesNoCancel and
// kRetryCancel all fall to Cancel. For example, kYesNo | kIconQuestion (0x24) masks to 0x4 and
// yields kIdNo.
int declined(unsigned flags) {
    switch (flags & mb::kButtonsMask) {
        case mb::kOk:
            return kIdOk;
        case mb::kYesNo:
            return kIdNo;
        case mb::kAbortRetryIgnore:
            return kIdAbort;
        default:
            return kIdCancel;
    }
}

}  // namespace

int messageBox(std::u16string_view text, std::u16string_view caption, unsigned flags) {
    // An installed hook comes first, even on Windows; an empty std::function tests false and falls
    // through.
    if (const MessageBoxHook& hook = messageBoxHook()) return hook(text, caption, flags);
    if (const auto answer = systemMessageBox(text, caption, flags)) return *answer;
    std::string line;
    appendUtf8(line, caption);
    line += ": ";
    appendUtf8(line, text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    return declined(flags);
}

std::optional<std::u16string> choosePort(std::u16string_view caption, std::u16string_view prompt,
                                         const std::vector<std::u16string>& entries) {
    if (const ChoosePortHook& hook = choosePortHook()) return hook(caption, prompt, entries);
    // The outer optional says whether a dialog was shown. Its inner answer (a text or Cancel) is
    // returned as it is, so a cancelled system dialog writes nothing to stderr.
    if (auto answer = systemChoosePort(caption, prompt, entries)) return std::move(*answer);
    std::string text;
    appendUtf8(text, caption);
    text += ": ";
    appendUtf8(text, prompt);
    text += '\n';
    for (const std::u16string& entry : entries) {
        text += "  ";
        appendUtf8(text, entry);
        text += '\n';
    }
    text += "(no port choice here: cancelled)\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    return std::nullopt;
}

MessageBoxHook setMessageBoxHook(MessageBoxHook hook) {
    // std::exchange stores the new hook and returns the old one; ScopedMessageBoxHook keeps that
    // one to put back.
    return std::exchange(messageBoxHook(), std::move(hook));
}

ChoosePortHook setChoosePortHook(ChoosePortHook hook) {
    return std::exchange(choosePortHook(), std::move(hook));
}

}  // namespace zirok::platform
