#pragma once
// The page "Фискальный принтер": one-click fiscal operations on the connected
// printer, its state, the last error and data read from the register.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "tester/currency_edit.hpp"

namespace zirok::tester {

class TProbeSession;
class OleObject;

class TFiscalPrinterPage : public QWidget {
    Q_OBJECT

  public:
    TFiscalPrinterPage(TProbeSession& session, QWidget* parent);

    // The session's reads, which this page shows whichever page asks: only
    // while a printer is connected and enabled; the labels repaint before
    // it returns.
    void RefreshPrinterState();
    // The two result codes and the error text; returns the text.
    QString CheckPrinter();
    // Fills the data box; leaves the progress window for the caller to close.
    void QueryDeviceData();

    // The payment type back at its first line.
    void resetPayType();
    // The position of the payment type's text among its lines; -1 for a
    // typed text that matches none.
    int payTypeIndex() const;

  signals:
    // Each state refresh, for other pages that show the printer's state.
    void printerStateRead(int state, const QString& name);

  private:
    OleObject& printer();
    bool connected() const;
    bool enabledPrinter();
    std::int32_t printerState();
    void standardPrelude();
    bool confirmed();
    // Runs a button's operation; a failing control-object call ends it with
    // the progress window closed and the error shown.
    void guarded(const std::function<void()>& operation);
    void finishPrinted(std::int32_t result);
    void showCheck(int resultCode, int resultCodeExtended, const QString& text, bool alarm);

    void moneyInOut(bool cashIn);
    void xReport();
    void zReport();
    void controlTape();
    void resetPrinter();
    void quickReceipt(bool sale);

    TProbeSession& session_;
    QPushButton* btnMoneyIn = nullptr;
    CurrencyEdit* edtMoneyIn = nullptr;
    QPushButton* btnMoneyOut = nullptr;
    CurrencyEdit* edtMoneyOut = nullptr;
    QPushButton* btnKL = nullptr;
    QSpinBox* edtGangNumber = nullptr;
    QPushButton* btnXReport = nullptr;
    QPushButton* btnCheckHealth = nullptr;
    QPushButton* btnZReport = nullptr;
    QPushButton* btnReset = nullptr;
    QComboBox* edtPayType = nullptr;
    QPushButton* btnSale = nullptr;
    CurrencyEdit* edtSaleSum = nullptr;
    QPushButton* btnBack = nullptr;
    CurrencyEdit* edtBackSum = nullptr;
    QTableWidget* deviceData = nullptr;
    QLabel* lblPrinterState = nullptr;
    QLabel* lblErrorString = nullptr;
};

}  // namespace zirok::tester
