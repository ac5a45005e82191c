#pragma once
// Whether a page that scrolls fits its panel across: no horizontal scroll
// bar, and every control inside the visible width at no less than the width
// its text needs.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace zirok::tester::testing {

// The controls that do not fit, by object name (or text), empty when all do.
inline QStringList controlsCutOff(QScrollArea& area) {
    QStringList cut;
    if (area.horizontalScrollBar()->isVisible()) cut << QStringLiteral("(horizontal scroll bar)");
    QWidget* viewport = area.viewport();
    for (QWidget* w : area.widget()->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w);
        // The line edit inside a spin box or an editable list is its owner's.
        const bool part = qobject_cast<QComboBox*>(w->parentWidget()) ||
                          qobject_cast<QAbstractSpinBox*>(w->parentWidget());
        if (!control || part || !w->isVisible()) continue;
        const QPoint at = w->mapTo(viewport, QPoint(0, 0));
        const bool inside = at.x() >= 0 && at.x() + w->width() <= viewport->width();
        const auto* button = qobject_cast<QAbstractButton*>(w);
        const bool wholeText = !button || w->width() >= w->minimumSizeHint().width();
        if (!inside || !wholeText) {
            QString name = w->objectName();
            if (name.isEmpty() && button) name = button->text();
            cut << name + QStringLiteral(" at ") + QString::number(at.x()) + QStringLiteral(", ") +
                       QString::number(w->width()) + QStringLiteral(" wide of ") +
                       QString::number(viewport->width());
        }
    }
    return cut;
}

}  // namespace zirok::tester::testing
