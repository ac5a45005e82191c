// The system's message box, and the port choice as a modal dialog built in
// memory: a framed row with the prompt and an editable combo box of the
// ports' friendly names, then OK and Cancel, centred on the screen.
#include "platform/system_dialogs.hpp"

#include <cstdint>

// The system headers need <windows.h> first.
// clang-format off
#include <windows.h>
// clang-format on

namespace zirok::platform {

namespace {

// The combo box's id, by which the dialog procedure finds it both when filling it and when reading
// the typed text.
constexpr int kComboId = 1001;

// Borrows the UTF-16 text as a wchar_t pointer, since both are 16-bit units on Windows; the
// pointer is valid only while `text` lives.
const wchar_t* wz(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// Dialog templates count in dialog units; the layout is given in pixels of
// the usual 8-point dialog font (6 x 13 pixels a character cell).
short dluX(int pixels) {
    // Integer division drops the rest: 449 pixels give 449 * 4 / 6 = 299 units, and 101 pixels
    // vertically give 101 * 8 / 13 = 62.
    return static_cast<short>(pixels * 4 / 6);
}
short dluY(int pixels) {
    return static_cast<short>(pixels * 8 / 13);
}

// Lays out a DLGTEMPLATE as 16-bit words in the order the system reads them; the pointer from
// data() holds only until more words are added, as the vector may move.
class Template {
  public:
    void word(std::uint16_t w) { words_.push_back(w); }
    void dword(std::uint32_t d) {
        word(static_cast<std::uint16_t>(d & 0xFFFF));
        word(static_cast<std::uint16_t>(d >> 16));
    }
    void text(std::u16string_view s) {
        for (char16_t c : s) word(c);
        word(0);
    }
    void alignDword() {
        // Each item must begin on a 4-byte boundary, so one zero word pads an odd count of words.
        if (words_.size() % 2) word(0);
    }
    // An item: style, position and size in pixels, id, class atom, text.
    void item(std::uint32_t style, int x, int y, int cx, int cy, std::uint16_t id,
              std::uint16_t atom, std::u16string_view caption) {
        alignDword();
        dword(style | WS_CHILD | WS_VISIBLE);
        dword(0);
        word(static_cast<std::uint16_t>(dluX(x)));
        word(static_cast<std::uint16_t>(dluY(y)));
        word(static_cast<std::uint16_t>(dluX(cx)));
        word(static_cast<std::uint16_t>(dluY(cy)));
        word(id);
        // 0xFFFF before the atom selects a predefined window class by number instead of by name.
        word(0xFFFF);
        word(atom);
        text(caption);
        word(0);  // no creation data
    }
    const DLGTEMPLATE* data() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

  private:
    std::vector<std::uint16_t> words_;
};

constexpr std::uint16_t kButton = 0x0080;
constexpr std::uint16_t kStatic = 0x0082;
constexpr std::uint16_t kComboBox = 0x0085;

// Carries the entries in and the typed text out; it lives on systemChoosePort's stack through the
// whole modal loop, so the procedure may keep its address.
struct Choice {
    const std::vector<std::u16string>* entries;
    std::u16string text;
};

INT_PTR CALLBACK choiceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            // Keeps the Choice pointer for the WM_COMMAND handler, whose lParam does not point to
            // it.
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            const auto* choice = reinterpret_cast<const Choice*>(lParam);
            HWND combo = GetDlgItem(dialog, kComboId);
            SendMessageW(combo, CB_RESETCONTENT, 0, 0);
            for (const std::u16string& entry : *choice->entries)
                SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wz(entry)));
            if (choice->entries->empty()) {
                SetWindowTextW(combo, L"");
            } else {
                SendMessageW(combo, CB_SETCURSEL, 0, 0);
            }
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                auto* choice = reinterpret_cast<Choice*>(GetWindowLongPtrW(dialog, DWLP_USER));
                HWND combo = GetDlgItem(dialog, kComboId);
                const int length = GetWindowTextLengthW(combo);
                // The extra unit is room for the terminating zero GetWindowTextW writes, and
                // resize drops it again; an empty field yields an empty text.
                std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
                GetWindowTextW(combo, reinterpret_cast<wchar_t*>(text.data()), length + 1);
                text.resize(static_cast<std::size_t>(length));
                choice->text = text;
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            break;
        default:
            break;
    }
    return FALSE;
}

HINSTANCE ownModule() {
    HMODULE module = nullptr;
    // Finds the module from the procedure's own address and leaves its reference count unchanged,
    // so nothing has to be released afterwards.
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&choiceProc), &module);
    return module;
}

}  // namespace

std::optional<int> systemMessageBox(std::u16string_view text, std::u16string_view caption,
                                    unsigned flags) {
    const std::u16string body(text);
    const std::u16string title(caption);
    // MB_TASKMODAL is always added to the caller's flags; an answer of 0 means the box could not
    // be shown.
    const int answer = MessageBoxW(GetActiveWindow(), wz(body), wz(title), flags | MB_TASKMODAL);
    if (answer == 0) return std::nullopt;
    return answer;
}

// An empty outer optional means the dialog did not run, an empty inner one means Cancel, and
// otherwise it holds the combo box's text at the moment OK was pressed.
std::optional<std::optional<std::u16string>> systemChoosePort(
    std::u16string_view caption, std::u16string_view prompt,
    const std::vector<std::u16string>& entries) {
    Template t;
    // Header: style, no extended style, five items, origin 0,0 because DS_CENTER places the
    // dialog, then the size in dialog units.
    t.dword(DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    t.dword(0);
    t.word(5);  // items
    t.word(0);
    t.word(0);
    t.word(static_cast<std::uint16_t>(dluX(449)));
    t.word(static_cast<std::uint16_t>(dluY(101)));
    t.word(0);  // no menu
    t.word(0);  // the standard dialog class
    t.text(caption);
    // DS_SETFONT requires the point size and face name right after the caption.
    t.word(8);
    t.text(u"MS Shell Dlg");
    t.item(SS_ETCHEDFRAME, 8, 8, 433, 48, 0xFFFF, kStatic, u"");
    t.item(SS_LEFT, 16, 24, 86, 16, 0xFFFF, kStatic, prompt);
    t.item(CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 104, 21, 329, 160, kComboId,
           kComboBox, u"");
    t.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 147, 67, 75, 25, IDOK, kButton, u"OK");
    t.item(BS_PUSHBUTTON | WS_TABSTOP, 227, 67, 75, 25, IDCANCEL, kButton, u"Cancel");

    Choice choice{&entries, {}};
    const INT_PTR result = DialogBoxIndirectParamW(ownModule(), t.data(), GetActiveWindow(),
                                                   choiceProc, reinterpret_cast<LPARAM>(&choice));
    if (result == IDOK) return std::optional<std::u16string>(choice.text);
    if (result == IDCANCEL) return std::optional<std::u16string>();
    // Any other result, such as -1 when the dialog cannot be created, becomes no value.
    return std::nullopt;
}

}  // namespace zirok::platform
