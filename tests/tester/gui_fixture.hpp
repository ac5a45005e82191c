#pragma once
// What the tester's Qt tests share: a throw-away ZIROK_HOME with its own
// registry store, scripted answers to every message box, typing that works
// for Cyrillic, and screenshots saved for a person to look at.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

#include "platform/registry.hpp"
#include "platform/ui_hooks.hpp"

namespace zirok::tester::testing {

class ScratchHome {
  public:
    ScratchHome() {
        if (const char* old = std::getenv("ZIROK_HOME")) previous_ = old;
        setenv("ZIROK_HOME", dir_.path().toUtf8().constData(), 1);
        setenv("XDG_STATE_HOME", (dir_.path() + QStringLiteral("/state")).toUtf8().constData(), 1);
    }
    ~ScratchHome() {
        if (previous_.empty()) {
            unsetenv("ZIROK_HOME");
        } else {
            setenv("ZIROK_HOME", previous_.c_str(), 1);
        }
    }
    QString path() const { return dir_.path(); }
    void importReg(const QString& body) {
        const QString text = QStringLiteral("Windows Registry Editor Version 5.00\n\n") + body;
        platform::registry().importRegText(text.toStdString());
    }

  private:
    QTemporaryDir dir_;
    std::string previous_;
};

// Every message box is recorded and answered from a queue (default: the
// first button's "OK" or "Yes" when the queue is empty).
class ScriptedBoxes {
  public:
    struct Box {
        QString text;
        QString caption;
        unsigned flags;
    };
    ScriptedBoxes()
        : hook_([this](std::u16string_view text, std::u16string_view caption, unsigned flags) {
              boxes.push_back({QString::fromStdU16String(std::u16string(text)),
                               QString::fromStdU16String(std::u16string(caption)), flags});
              if (!answers.empty()) {
                  const int answer = answers.front();
                  answers.pop_front();
                  return answer;
              }
              return (flags & platform::mb::kButtonsMask) == platform::mb::kYesNo ? platform::kIdYes
                                                                                  : platform::kIdOk;
          }) {}
    std::deque<Box> boxes;
    std::deque<int> answers;

  private:
    platform::ScopedMessageBoxHook hook_;
};

// QTest::keyClicks cannot type Cyrillic in Qt 6.4: one key event a character.
inline void typeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

// Saves the widget as PNG in the build's screenshot folder (beside the test
// program when none is given); returns the path.
inline QString screenshot(QWidget& widget, const QString& name) {
    QString folder = QString::fromLocal8Bit(qgetenv("POSPROBE_SCREENSHOTS"));
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    widget.grab().save(path, "PNG");
    return path;
}

}  // namespace zirok::tester::testing
