#pragma once
// The tester's dialogs: the message boxes it asks and warns with, and the
// Qt dialogs it installs as the host's user-interface hooks, so the service
// object's own questions (the port choice, its message boxes) appear as the
// tester's windows.
#include <QString>

namespace zirok::tester {

// A message box with the Windows MB_ flags of platform/ui_hooks.hpp; returns
// the Windows ID of the answer. It goes through the platform hook, so a test
// that installs its own hook answers the tester's questions too.
int askUser(const QString& text, const QString& caption, unsigned flags);

// An error box: the caption "Ошибка", the error icon.
void showError(const QString& text);

// Installs the Qt message box and port choice as the process's hooks.
void installQtDialogs();

}  // namespace zirok::tester
