#pragma once
// The page "Печать чека": a fiscal receipt built one OPOS call at a time,
// with the running totals read back from the service object.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "tester/currency_edit.hpp"

namespace zirok::tester {

class TProbeSession;
class OleObject;

class TReceiptPage : public QObject {
    Q_OBJECT

  public:
    // Lays the page's controls out on `host`.
    TReceiptPage(TProbeSession& session, QWidget* host);

    void RefreshReceiptTotals();

    // The choices as the VAT and discount tables read them; a read that
    // stopped part-way leaves the lists' enabled state as it was.
    void setVatChoices(const QStringList& choices, bool complete);
    void setPresetDiscountChoices(const QStringList& choices, bool complete, bool any);

  signals:
    // A fiscal document ended or was cancelled: the register's data changed.
    void receiptEnded();

  private:
    OleObject& printer();
    std::int32_t printerState();
    // Shows the wrong-state box when the printer is in none of `allowed`.
    bool wrongState(std::initializer_list<std::int32_t> allowed);
    void errorBox();
    int minorVersion();
    // A field whose text is not a number in its range stops the operation
    // with a message, before anything is sent.
    bool amountsValid(std::initializer_list<QDoubleSpinBox*> fields);
    void guarded(const std::function<void()>& operation);

    void openReceipt();
    void printItem();
    void applyDiscount(int tag);
    void addPayment();
    void closeReceipt();
    void cancelReceipt();

    void priceOrQuantityChanged();
    void sumChanged();
    void discountTypeChanged();
    void discountTargetChanged();
    // The item adjustments applied and not yet taken by an item, shown in
    // the header; the service object gives them to the next item.
    void setPending(const QStringList& adjustments);
    // No sums, payments or waiting adjustments.
    void clearHeader();

    TProbeSession& session_;
    QPushButton* btnOpenFiscalDoc = nullptr;
    QComboBox* edtReceiptType = nullptr;
    QLabel* edtPrinterState = nullptr;
    CurrencyEdit* lblDocSum = nullptr;
    CurrencyEdit* lblDocDiscountSum = nullptr;
    CurrencyEdit* lblDocSurchargeSum = nullptr;
    CurrencyEdit* lblDocPaySum = nullptr;
    QLabel* lblPendingAdjustment = nullptr;
    QLabel* lblDiscountTargetHint = nullptr;
    QStringList pending_;
    QLineEdit* edtItemDescription = nullptr;
    CurrencyEdit* edtItemPrice = nullptr;
    QDoubleSpinBox* edtItemQuantity = nullptr;
    CurrencyEdit* edtItemSum = nullptr;
    QPushButton* btnPrintRec = nullptr;
    QComboBox* edtVAT = nullptr;
    QRadioButton* rbDiscount = nullptr;
    QRadioButton* rbSurcharge = nullptr;
    QRadioButton* rbCoupon = nullptr;
    QComboBox* edtDiscountTarget = nullptr;
    QComboBox* edtDiscountType = nullptr;
    CurrencyEdit* edtDiscountSum = nullptr;
    QPushButton* btnApplyDiscount = nullptr;
    QLineEdit* edtDiscountDescription = nullptr;
    QComboBox* edtInnerDiscount = nullptr;
    QPushButton* btnApplyInnerDiscount = nullptr;
    QComboBox* edtChequePayType = nullptr;
    CurrencyEdit* edtPaySum = nullptr;
    QPushButton* btnPayDoc = nullptr;
    QPushButton* btnCloseFiscalDoc = nullptr;
    QPushButton* btnZeroFiscalDoc = nullptr;
    bool settling_ = false;
};

}  // namespace zirok::tester
