#pragma once
// The navigator bar under the preset discount grid: first, previous, next
// and last record, delete, edit, post and cancel, each with its hint, enabled
// as the grid's current record allows.
#include <QToolButton>
#include <QWidget>

namespace zirok::tester {

class TDiscountGrid;

class TGridNavigator : public QWidget {
    Q_OBJECT

  public:
    TGridNavigator(TDiscountGrid& grid, QWidget* parent);

  private:
    QToolButton* add(const char* name, const QString& glyph, const QString& hint,
                     void (TDiscountGrid::*action)());
    void refresh();

    TDiscountGrid& grid_;
    QToolButton* first_ = nullptr;
    QToolButton* prior_ = nullptr;
    QToolButton* next_ = nullptr;
    QToolButton* last_ = nullptr;
    QToolButton* delete_ = nullptr;
    QToolButton* edit_ = nullptr;
    QToolButton* post_ = nullptr;
    QToolButton* cancel_ = nullptr;
};

}  // namespace zirok::tester
