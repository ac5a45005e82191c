#pragma once
// Number columns of the tables: the text a cell holds is what the technician
// typed or what was read, and it is what gets written back; the grid shows
// it in the column's format, so a typed "7,5" reads "7,5000%" like the rates
// read from the register.
#include <QString>
#include <QStyledItemDelegate>

namespace zirok::tester {

// A number as the grids take it: regional separators, an optional "%".
bool parseGridNumber(QString text, double& value);

class TNumberCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    TNumberCellDelegate(int decimals, QString suffix, QObject* parent);

    // A text that is no number shows as typed: the check before writing
    // names it.
    QString displayText(const QVariant& value, const QLocale& locale) const override;

  private:
    int decimals_;
    QString suffix_;
};

}  // namespace zirok::tester
