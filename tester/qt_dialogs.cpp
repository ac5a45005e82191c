/*
 * Adapts the platform's Windows-style message-box and port-choice hooks to Qt dialogs, and gives
 * the tester helpers that ask through those hooks. The flags are split with masks into a button
 * set, an icon, a default button and a modality. The clicked Qt button is mapped back to a Windows
 * answer ID. installQtDialogs registers both adapters. askUser and showError go through
 * platform::messageBox rather than straight to Qt, so whichever hook is installed answers them.
 */
#include "tester/qt_dialogs.hpp"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

#include "platform/ui_hooks.hpp"

namespace zirok::tester {

namespace mb = platform::mb;

namespace {

QMessageBox::StandardButtons buttonsOf(unsigned flags) {
    // Only the button bits decide the set. Any combination not listed, kOk included, gives a
    // single Ok.
    switch (flags & mb::kButtonsMask) {
        case mb::kOkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case mb::kAbortRetryIgnore:
            return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        case mb::kYesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case mb::kYesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case mb::kRetryCancel:
            return QMessageBox::Retry | QMessageBox::Cancel;
        default:
            return QMessageBox::Ok;
    }
}

QMessageBox::Icon iconOf(unsigned flags) {
    switch (flags & mb::kIconMask) {
        case mb::kIconError:
            return QMessageBox::Critical;
        case mb::kIconQuestion:
            return QMessageBox::Question;
        case mb::kIconWarning:
            return QMessageBox::Warning;
        case mb::kIconInformation:
            return QMessageBox::Information;
        default:
            // Flags with no icon bits, or unknown ones, show no icon.
            return QMessageBox::NoIcon;
    }
}

int idOf(int button) {
    switch (button) {
        case QMessageBox::Ok:
            return platform::kIdOk;
        case QMessageBox::Cancel:
            return platform::kIdCancel;
        case QMessageBox::Abort:
            return platform::kIdAbort;
        case QMessageBox::Retry:
            return platform::kIdRetry;
        case QMessageBox::Ignore:
            return platform::kIdIgnore;
        case QMessageBox::Yes:
            return platform::kIdYes;
        case QMessageBox::No:
            return platform::kIdNo;
        default:
            // Any other result of exec is reported as a cancel.
            return platform::kIdCancel;
    }
}

int qtMessageBox(std::u16string_view text, std::u16string_view caption, unsigned flags) {
    QMessageBox box(iconOf(flags), QString::fromStdU16String(std::u16string(caption)),
                    QString::fromStdU16String(std::u16string(text)), buttonsOf(flags),
                    QApplication::activeWindow());
    // The default is the first button, or the second or third when asked.
    const QList<QAbstractButton*> buttons = box.buttons();
    // If both default flags are set, the third button wins because it is tested last.
    int defaultIndex = 0;
    if (flags & mb::kDefaultButton2) defaultIndex = 1;
    if (flags & mb::kDefaultButton3) defaultIndex = 2;
    QList<QMessageBox::StandardButton> order;
    // The default is counted in this fixed order over the buttons actually shown. For example,
    // YesNoCancel with kDefaultButton2 gives Yes, No, Cancel, so No becomes the default.
    for (QMessageBox::StandardButton b :
         {QMessageBox::Ok, QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore,
          QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
        if (buttonsOf(flags) & b) order.append(b);
    }
    // An index past the shown buttons, such as the third default on a YesNo box, leaves Qt's own
    // default in place.
    if (defaultIndex < order.size()) box.setDefaultButton(order[defaultIndex]);
    if (flags & mb::kSystemModal) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // The box is always application modal. The system-modal flag only adds staying on top.
    box.setWindowModality(Qt::ApplicationModal);
    return idOf(box.exec());
}

std::optional<std::u16string> qtChoosePort(std::u16string_view caption, std::u16string_view prompt,
                                           const std::vector<std::u16string>& entries) {
    QStringList items;
    for (const std::u16string& e : entries) items.append(QString::fromStdU16String(e));
    bool ok = false;
    // The combo is editable, so a port typed by the user is returned even if it is not in the
    // list. The first entry is preselected.
    const QString chosen = QInputDialog::getItem(
        QApplication::activeWindow(), QString::fromStdU16String(std::u16string(caption)),
        QString::fromStdU16String(std::u16string(prompt)), items, 0, true, &ok);
    // Cancelling gives no value, which is different from an empty port name.
    if (!ok) return std::nullopt;
    return chosen.toStdU16String();
}

}  // namespace

int askUser(const QString& text, const QString& caption, unsigned flags) {
    // QString and the platform hook both work in UTF-16, so the text is passed through unchanged.
    return platform::messageBox(text.toStdU16String(), caption.toStdU16String(), flags);
}

void showError(const QString& text) {
    askUser(text, QStringLiteral("Ошибка"), mb::kOk | mb::kIconError);
}

void installQtDialogs() {
    // Both hooks build Qt widgets, so they can only be shown once a QApplication exists.
    platform::setMessageBoxHook(qtMessageBox);
    platform::setChoosePortHook(qtChoosePort);
}

}  // namespace zirok::tester
