#pragma once
// The small window that says what the tester is waiting for while it blocks
// the main window: at most one at a time, named "MessageForm".
#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace zirok::tester {

class TMessageForm : public QWidget {
  public:
    TMessageForm();
    void setText(const QString& text) { label_->setText(text); }
    QString text() const { return label_->text(); }

  private:
    QLabel* label_;
};

// The window that ShowProgress disables and HideProgress enables again.
void setProgressOwner(QWidget* mainWindow);

void ShowProgress(const QString& text);
void HideProgress();

// The shown progress window, or null.
TMessageForm* progressWindow();

// One operation the user started (a button, a device check). The calls it
// makes block the window system's input, which waits in its queue; clicks
// and keys made meanwhile, on a greyed window or not, are dropped when the
// outermost operation ends instead of being carried out afterwards (a second
// X report, an item sold twice). Boxes the operation shows take input as
// usual.
class UserOperation {
  public:
    UserOperation();
    ~UserOperation();
    UserOperation(const UserOperation&) = delete;
    UserOperation& operator=(const UserOperation&) = delete;
};

// A button whose click runs `operation` as one UserOperation.
template <class Operation>
void onClicked(QAbstractButton* button, QObject* context, Operation operation) {
    QObject::connect(button, &QAbstractButton::clicked, context, [operation] {
        const UserOperation running;
        operation();
    });
}

}  // namespace zirok::tester
