/*
 * Saves and restores the main window's layout under a per-user registry key: whether it is
 * maximised, its normal position and size, the focused control, three splitter panel sizes and a
 * few receipt fields. saveWindowState creates the key and writes every value, while
 * restoreWindowState opens it and applies only values that exist with the expected type. Both look
 * widgets up by object name with findChild, so a widget the window lacks is skipped on both sides.
 * The same tables drive both functions, which keeps the value names in step. Each function catches
 * std::exception, so a failing store never stops a close or a start.
 */
#include "tester/window_state.hpp"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScreen>
#include <QSplitter>
#include <algorithm>
#include <exception>
#include <optional>

#include "platform/registry.hpp"

namespace zirok::tester {

using platform::RegistryHive;
using platform::RegistryKey;

namespace {

// Panels whose size the window keeps: the splitter that sizes each, the
// panel's index in it and whether its width or its height counts.
struct PanelSize {
    // Registry value name that holds the size.
    const char* value;
    // Object name of the splitter, looked up with findChild.
    const char* splitter;
    // Position of the panel in a splitter that has exactly two panels.
    int index;
};
// The Width or Height in a value name is only a label; the number stored is whatever
// QSplitter::sizes() reports for that panel along the splitter's own orientation.
constexpr PanelSize kPanels[] = {
    {"Panel6.Width", "SplitterTop", 1},
    {"Panel3.Height", "SplitterMain", 0},
    {"Panel8.Width", "SplitterBottom", 1},
};

// Text fields by object name; the receipt page's fields are kept once it has them.
constexpr const char* kTexts[] = {"edtBarCode", "edtItemDescription"};
constexpr const char* kNumbers[] = {"edtItemPrice", "edtItemQuantity", "edtItemSum"};

// fromLatin1 maps each byte to one UTF-16 code unit, so only plain Latin-1 names convert as
// written.
std::u16string wide(const char* text) {
    return QString::fromLatin1(text).toStdU16String();
}

// An absent value, or one stored with another type, comes back as nullopt, so callers treat it as
// not saved instead of reading it as an integer.
std::optional<std::int32_t> readInt(const RegistryKey& key, const char* name) {
    if (key.valueType(std::u16string_view(wide(name))) != platform::RegistryType::Integer) {
        return std::nullopt;
    }
    return key.readInteger(std::u16string_view(wide(name)));
}

// Works only on a two-panel splitter: the chosen panel gets the size and the other gets the rest,
// so the total stays the same. Example: sizes {300, 500}, index 1, size 200 gives a total of 800
// and sizes {600, 200}.
void setPanelSize(QSplitter& splitter, int index, int size) {
    QList<int> sizes = splitter.sizes();
    if (index >= sizes.size() || sizes.size() != 2) return;
    const int total = sizes[0] + sizes[1];
    sizes[index] = size;
    sizes[1 - index] = total - size;
    splitter.setSizes(sizes);
}

}  // namespace

void saveWindowState(QWidget& window) {
    try {
        // createKey opens the key or makes it; a null result means nothing is saved.
        auto key = platform::registry().createKey(RegistryHive::CurrentUser,
                                                  std::u16string_view(kWindowStateKey));
        if (!key) return;
        const bool maximised = window.isMaximized();
        // While maximised, geometry() is the maximised rectangle, so normalGeometry() is stored
        // instead, the size the window returns to when restored.
        const QRect normal = maximised ? window.normalGeometry() : window.geometry();
        // The position is the frame's, as the window is placed by it.
        const QPoint frame = window.geometry().topLeft() - window.frameGeometry().topLeft();
        // Restore checks only for 2; any other stored number means normal.
        key->writeInteger(u"WindowState", maximised ? 2 : 0);
        key->writeInteger(u"Left", normal.x() - frame.x());
        key->writeInteger(u"Top", normal.y() - frame.y());
        key->writeInteger(u"Width", normal.width());
        key->writeInteger(u"Height", normal.height());
        QWidget* focus = window.focusWidget();
        // An empty name is written when no child has focus; restore skips an empty name.
        key->writeString(u"ActiveControl",
                         focus ? focus->objectName().toStdU16String() : std::u16string());
        for (const PanelSize& panel : kPanels) {
            // When the splitter is missing, nothing is written and the earlier value stays.
            // sizes().value(index) gives 0 for an index out of range, and restore ignores sizes
            // that are not positive.
            if (auto* splitter = window.findChild<QSplitter*>(QLatin1String(panel.splitter))) {
                key->writeInteger(std::u16string_view(wide(panel.value)),
                                  splitter->sizes().value(panel.index));
            }
        }
        for (const char* name : kTexts) {
            if (auto* edit = window.findChild<QLineEdit*>(QLatin1String(name))) {
                // The value name is the field's object name plus ".Text", for example
                // "edtBarCode.Text".
                key->writeString(std::u16string_view(wide((std::string(name) + ".Text").c_str())),
                                 edit->text().toStdU16String());
            }
        }
        for (const char* name : kNumbers) {
            if (auto* edit = window.findChild<QDoubleSpinBox*>(QLatin1String(name))) {
                key->writeString(std::u16string_view(wide((std::string(name) + ".Value").c_str())),
                                 QString::number(edit->value(), 'f', 4).toStdU16String());
            }
        }
    } catch (const std::exception&) {
        // A store that cannot be written loses the layout, never the close.
    }
}

void restoreWindowState(QWidget& window) {
    try {
        const auto key = platform::registry().openKey(RegistryHive::CurrentUser,
                                                      std::u16string_view(kWindowStateKey));
        if (!key) return;
        const auto left = readInt(*key, "Left");
        const auto top = readInt(*key, "Top");
        const auto width = readInt(*key, "Width");
        const auto height = readInt(*key, "Height");
        // All four numbers must be integers and the size must be positive. Otherwise the window
        // keeps its current geometry, but the rest of the state is still restored.
        if (left && top && width && height && *width > 0 && *height > 0) {
            // A state saved on another desktop, or with the frame above the
            // screen, comes back whole on a screen, caption in reach.
            const QRect saved(*left, *top, *width, *height);
            // screenAt returns null when the saved centre lies on no current screen, so the
            // primary screen is used. With no screen at all, the saved rectangle itself serves as
            // the area, and the clamps below leave it unchanged.
            const QScreen* screen = QGuiApplication::screenAt(saved.center());
            if (!screen) screen = QGuiApplication::primaryScreen();
            const QRect area = screen ? screen->availableGeometry() : saved;
            // The size is capped to the available area first, so the clamp bounds below never
            // cross. Example: 2000x900 saved on a 1920x1040 area becomes 1920x900.
            const QSize size = saved.size().boundedTo(area.size());
            window.resize(size);
            // area.right() + 1 - width is the largest left edge that keeps the whole window inside
            // the area. With an area from 0 to 1919 and a width of 1920 it is 0, so the window is
            // pulled fully onto the screen.
            window.move(std::clamp(saved.x(), area.left(), area.right() + 1 - size.width()),
                        std::clamp(saved.y(), area.top(), area.bottom() + 1 - size.height()));
        }
        // Maximising comes after the geometry above, so the rectangle just set is the one the
        // window returns to when it is un-maximised.
        if (readInt(*key, "WindowState").value_or(0) == 2) {
            window.setWindowState(window.windowState() | Qt::WindowMaximized);
        }
        for (const PanelSize& panel : kPanels) {
            auto* splitter = window.findChild<QSplitter*>(QLatin1String(panel.splitter));
            const auto size = readInt(*key, panel.value);
            // Only a positive saved size is applied; a zero saved for a missing panel leaves the
            // splitter alone.
            if (splitter && size && *size > 0) setPanelSize(*splitter, panel.index, *size);
        }
        for (const char* name : kTexts) {
            const std::u16string value = wide((std::string(name) + ".Text").c_str());
            auto* edit = window.findChild<QLineEdit*>(QLatin1String(name));
            // The valueExists check keeps a never-saved field's current text, while a saved empty
            // string still clears the field.
            if (edit && key->valueExists(std::u16string_view(value))) {
                edit->setText(
                    QString::fromStdU16String(key->readString(std::u16string_view(value))));
            }
        }
        for (const char* name : kNumbers) {
            const std::u16string value = wide((std::string(name) + ".Value").c_str());
            auto* edit = window.findChild<QDoubleSpinBox*>(QLatin1String(name));
            if (edit && key->valueExists(std::u16string_view(value))) {
                edit->setValue(
                    QString::fromStdU16String(key->readString(std::u16string_view(value)))
                        .toDouble());
            }
        }
        const QString active =
            QString::fromStdU16String(key->readString(std::u16string_view(u"ActiveControl")));
        // Focus is set last, after the fields are filled. The empty check matters because
        // findChild with an empty name would match any child that has no name.
        if (!active.isEmpty()) {
            if (auto* focus = window.findChild<QWidget*>(active)) focus->setFocus();
        }
    } catch (const std::exception&) {
        // A damaged saved state gives the default layout.
    }
}

}  // namespace zirok::tester
