#pragma once
// The toolbar's printing: the lines of the "На печать" page in the chosen
// font size, a barcode of any OPOS symbology and the paper cut, each as a
// non-fiscal document of the connected printer.
#include <QComboBox>
#include <QLineEdit>
#include <QObject>
#include <cstdint>

namespace zirok::tester {

class TProbeSession;
class OleObject;

class TPrintPage : public QObject {
    Q_OBJECT

  public:
    // Takes over the print controls of `toolbar`.
    TPrintPage(TProbeSession& session, QWidget& toolbar);

    void printText();
    void cut();
    void printBarcode();

    // The OPOS symbology number of a name of the list; 104 (EAN-13) otherwise.
    static std::int32_t symbology(int position);
    // Why the data cannot be printed in the symbology at `position`; empty
    // when it can.
    static QString barcodeError(int position, const QString& data);

  private:
    OleObject& printer();
    std::int32_t printerState();
    void backToMonitor();

    TProbeSession& session_;
    QComboBox* cbbFont = nullptr;
    QLineEdit* edtBarCode = nullptr;
    QComboBox* edtBarCodeType = nullptr;
};

}  // namespace zirok::tester
