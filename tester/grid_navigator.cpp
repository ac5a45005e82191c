/*
 * Builds a bar of tool buttons that call TDiscountGrid's navigation and editing members through
 * member pointers. After each click, and on the grid's stateChanged and recordsChanged signals,
 * refresh enables each button from the grid's current row, record count and editing state. The
 * constructor calls refresh once, so the bar matches the grid from the start.
 */
#include "tester/grid_navigator.hpp"

#include <QHBoxLayout>

#include "tester/discount_grid.hpp"

namespace zirok::tester {

TGridNavigator::TGridNavigator(TDiscountGrid& grid, QWidget* parent)
    : QWidget(parent), grid_(grid) {
    setObjectName(QStringLiteral("DiscountNavigator"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    first_ = add("navFirst", QStringLiteral("|◀"), QStringLiteral("Первая строка"),
                 &TDiscountGrid::first);
    prior_ = add("navPrior", QStringLiteral("◀"), QStringLiteral("Предыдущая строка"),
                 &TDiscountGrid::prior);
    next_ = add("navNext", QStringLiteral("▶"), QStringLiteral("Следующая строка"),
                &TDiscountGrid::next);
    last_ = add("navLast", QStringLiteral("▶|"), QStringLiteral("Последняя строка"),
                &TDiscountGrid::last);
    delete_ = add("navDelete", QStringLiteral("−"), QStringLiteral("Удалить строку"),
                  &TDiscountGrid::deleteRecord);
    edit_ = add("navEdit", QStringLiteral("✎"), QStringLiteral("Редактировать строку"),
                &TDiscountGrid::editRecord);
    post_ = add("navPost", QStringLiteral("✓"), QStringLiteral("Записать строку"),
                &TDiscountGrid::postRecord);
    cancel_ = add("navCancel", QStringLiteral("✗"),
                  QStringLiteral("Отменить редактирование строки"), &TDiscountGrid::cancelRecord);
    row->addStretch(1);
    connect(&grid_, &TDiscountGrid::stateChanged, this, &TGridNavigator::refresh);
    connect(&grid_, &TDiscountGrid::recordsChanged, this, &TGridNavigator::refresh);
    refresh();
}

// Each button calls its member on the grid, then refreshes at once instead of waiting for a grid
// signal.
QToolButton* TGridNavigator::add(const char* name, const QString& glyph, const QString& hint,
                                 void (TDiscountGrid::*action)()) {
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setText(glyph);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setAutoRaise(true);
    button->setMinimumWidth(26);
    // The grid keeps the focus, so the editor a button acts on stays open
    // until the button decides what becomes of it.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QToolButton::clicked, this, [this, action] {
        (grid_.*action)();
        refresh();
    });
    layout()->addWidget(button);
    return button;
}

// With no current record both ends count as reached, so prior, next, delete and edit are all off.
// Example: with three records and row 2 current, next and last are off while first and prior stay
// on.
void TGridNavigator::refresh() {
    const bool current = grid_.hasCurrentRecord();
    const int row = grid_.currentRow();
    const bool atFirst = !current || row == 0;
    const bool atLast = !current || row == grid_.recordCount() - 1;
    const bool editing = grid_.isEditing();
    // First and last also need at least one record.
    first_->setEnabled(grid_.recordCount() > 0 && !atFirst);
    prior_->setEnabled(!atFirst);
    next_->setEnabled(!atLast);
    last_->setEnabled(grid_.recordCount() > 0 && !atLast);
    delete_->setEnabled(current);
    edit_->setEnabled(current && !editing);
    post_->setEnabled(editing);
    cancel_->setEnabled(editing);
}

}  // namespace zirok::tester
