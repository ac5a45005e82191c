#pragma once
// The pages "Налоговые ставки" and "Предустановленные скидки": the register's
// VAT rates with their names and the service object's sixteen preset
// discounts, read from the connected printer, edited in a grid and written
// back. Reading fills the selection lists of the receipt page.
#include <QObject>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>
#include <cstdint>

namespace zirok::tester {

class TProbeSession;
class OleObject;
class TDiscountGrid;

class TTablesPage : public QObject {
    Q_OBJECT

  public:
    // Lays the two grids out on their pages.
    TTablesPage(TProbeSession& session, QWidget* vatPage, QWidget* discountPage);

    void ReadVatTable();
    void WriteVatTable();
    void ReadPresetDiscounts();
    void WritePresetDiscounts();

  signals:
    // What a read found, for the receipt page's lists; `complete` is false
    // when a call raised part-way.
    void vatChoicesRead(const QStringList& choices, bool complete);
    void presetDiscountChoicesRead(const QStringList& choices, bool complete, bool any);

  private:
    OleObject& printer();
    // Every row's fields as numbers and names the register takes; the first
    // bad one is shown and nothing is written.
    bool vatRowsValid();
    bool discountRowsValid();
    void failed(const QString& call, std::int32_t result);
    void guarded(void (TTablesPage::*operation)());

    TProbeSession& session_;
    QTableWidget* tblVAT = nullptr;
    QPushButton* btnSaveVAT = nullptr;
    QPushButton* btnReadVAT = nullptr;
    TDiscountGrid* tblDiscount = nullptr;
    QPushButton* btnWriteDiscount = nullptr;
    QPushButton* btnReadDiscount = nullptr;
};

}  // namespace zirok::tester
