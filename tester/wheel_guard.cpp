#include "tester/wheel_guard.hpp"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace zirok::tester {

namespace {

bool takesWheelForValue(const QObject* object) {
    return qobject_cast<const QAbstractSpinBox*>(object) || qobject_cast<const QComboBox*>(object);
}

// A wheel turned over the control does not give it the focus, so it does
// not start taking the wheel half way through a scroll either.
void noWheelFocus(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && takesWheelForValue(widget) && widget->focusPolicy() == Qt::WheelFocus) {
        widget->setFocusPolicy(Qt::StrongFocus);
    }
}

bool beingEdited(const QWidget* widget) {
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

}  // namespace

WheelGuard::WheelGuard(QObject* parent) : QObject(parent) {
    for (QWidget* widget : QApplication::allWidgets()) noWheelFocus(widget);
    qApp->installEventFilter(this);
}

WheelGuard::~WheelGuard() {
    qApp->removeEventFilter(this);
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Polish) {
        noWheelFocus(watched);
    } else if (event->type() == QEvent::Wheel && takesWheelForValue(watched) &&
               !beingEdited(static_cast<QWidget*>(watched))) {
        // Ignored and filtered: the application hands it on to the parents,
        // up to the page or grid that scrolls.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace zirok::tester
