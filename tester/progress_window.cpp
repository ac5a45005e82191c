/*
 * Keeps one small always-on-top message window on screen while the tester blocks on a device call,
 * and greys out the registered main window meanwhile. ShowProgress reuses the existing window,
 * found among the top-level widgets by its object name, or else creates one. HideProgress clears
 * that name, closes the window and enables the owner again. UserOperation counts nested operations
 * in a static depth. When the outermost one ends, queued events are processed under a filter that
 * swallows user input, so clicks made during the block are discarded.
 */
#include "tester/progress_window.hpp"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace zirok::tester {

namespace {

QPointer<QWidget>& owner() {
    // A QPointer becomes null when the window is destroyed, so ShowProgress and HideProgress then
    // skip it.
    static QPointer<QWidget> window;
    return window;
}

int& operationDepth() {
    static int depth = 0;
    return depth;
}

bool isUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}

class InputDropper : public QObject {
  protected:
    // Returning true swallows the event. Everything else passes on to its receiver.
    bool eventFilter(QObject*, QEvent* event) override { return isUserInput(event->type()); }
};

}  // namespace

UserOperation::UserOperation() {
    ++operationDepth();
}

UserOperation::~UserOperation() {
    // Inner operations only decrement the counter. Only the one that brings it to zero flushes the
    // queue.
    if (--operationDepth() > 0) return;
    InputDropper dropper;
    // The filter lives on the stack, so it is removed before it goes out of scope.
    qApp->installEventFilter(&dropper);
    QApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(&dropper);
}

TMessageForm::TMessageForm()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      label_(new QLabel(this)) {
    setObjectName(QStringLiteral("MessageForm"));
    // close() then deletes the form, so each hide gets a fresh form next time.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(350, 60);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    QFont font(QStringLiteral("Arial"), 12);
    font.setBold(true);
    label_->setFont(font);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignCenter);
    label_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    layout->addWidget(label_);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centres the window on the primary screen's usable area. Without a screen it stays where
        // Qt puts it.
        move(screen->availableGeometry().center() - rect().center());
    }
}

void setProgressOwner(QWidget* mainWindow) {
    owner() = mainWindow;
}

TMessageForm* progressWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("MessageForm")) {
            if (auto* form = dynamic_cast<TMessageForm*>(w)) return form;
        }
    }
    return nullptr;
}

void ShowProgress(const QString& text) {
    TMessageForm* form = progressWindow();
    if (!form) form = new TMessageForm();
    form->setText(text);
    form->show();
    form->raise();
    // Paint it now: the caller blocks the event loop until HideProgress.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The owner is disabled only after the window has painted.
    if (owner()) owner()->setEnabled(false);
}

void HideProgress() {
    if (TMessageForm* form = progressWindow()) {
        // The name is cleared first because the deletion is deferred. A ShowProgress called before
        // it happens must not find the closing form and reuse it.
        form->setObjectName(QString());
        form->close();  // deletes it
    }
    if (owner()) owner()->setEnabled(true);
}

}  // namespace zirok::tester
