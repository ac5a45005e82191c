#pragma once
// The small window that says what the tester is waiting for while it blocks
// the main window: at most one at a time, named "MessageForm".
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

}  // namespace zirok::tester
