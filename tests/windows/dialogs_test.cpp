// The system dialogs a library shows when its host installed no hooks: the
// message box and the modal port choice, answered by a second thread that
// finds the window and presses its buttons, as a user would.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/ui_hooks.hpp"
#include "tests/windows/wine_checks.hpp"

namespace {

using namespace zirok;

// Waits until the dialog with `caption` is on screen (its initialisation
// done), types `typed` into its combo box if given, then presses `button`.
std::thread answer(const wchar_t* caption, int button, std::wstring typed = {}) {
    return std::thread([caption, button, typed] {
        for (int i = 0; i < 500; ++i) {
            HWND box = FindWindowW(L"#32770", caption);
            if (box && IsWindowVisible(box)) {
                if (!typed.empty()) SetDlgItemTextW(box, 1001, typed.c_str());
                PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
                return;
            }
            Sleep(10);
        }
    });
}

}  // namespace

int main() {
    wine::Checks checks("dialogs_test");
    const std::vector<std::u16string> ports = {u"USB Serial Device (COM7)",
                                               u"USB-SERIAL CH340 (COM12)"};
    {
        std::thread user = answer(L"Dialog", IDOK);
        const auto chosen = platform::choosePort(u"Dialog", u"Выберите порт:", ports);
        user.join();
        checks.check(chosen == ports[0], "OK takes the first entry, selected at the start");
    }
    {
        std::thread user = answer(L"Dialog", IDOK, L"COM3 typed");
        const auto chosen = platform::choosePort(u"Dialog", u"Выберите порт:", ports);
        user.join();
        checks.check(chosen == u"COM3 typed", "OK takes what was typed");
    }
    {
        std::thread user = answer(L"Dialog", IDCANCEL);
        const auto chosen = platform::choosePort(u"Dialog", u"Выберите порт:", ports);
        user.join();
        checks.check(!chosen, "Cancel chooses nothing");
    }
    {
        std::thread user = answer(L"Zirok", IDNO);
        const int pressed = platform::messageBox(u"Продолжить?", u"Zirok", platform::mb::kYesNo);
        user.join();
        checks.check(pressed == platform::kIdNo, "the message box answers what was pressed");
    }
    return checks.finish();
}
