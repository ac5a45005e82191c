#pragma once
// The main window's state kept in the current user's part of the registry:
// normal or maximised, position and size, the focused control, the panel
// sizes and the fields a technician types again and again.
#include <QWidget>

namespace zirok::tester {

inline constexpr const char16_t* kWindowStateKey = u"Software\\Brightfold\\PosProbe";

void saveWindowState(QWidget& window);
// Nothing happens when nothing was saved.
void restoreWindowState(QWidget& window);

}  // namespace zirok::tester
