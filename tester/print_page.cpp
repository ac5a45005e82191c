/*
 * Prints from the toolbar on the session's printer. Each operation returns the printer to the
 * monitor state, opens a non-fiscal document, prints on the receipt station through PrintNormal
 * and returns to monitor, refreshing the session's state after each step. barcodeError checks
 * barcode input before any document opens, and symbology turns the list position into the number
 * the escape sequence carries.
 */
#include "tester/print_page.hpp"

#include <QPlainTextEdit>
#include <QPushButton>
#include <exception>

#include "interfaces/opos_constants.hpp"
#include "platform/automation.hpp"
#include "tester/code_pages.hpp"
#include "tester/device_text.hpp"
#include "tester/probe_session.hpp"
#include "tester/progress_window.hpp"
#include "tester/qt_dialogs.hpp"

namespace zirok::tester {

using platform::Variant;

namespace {

constexpr std::int32_t kReceiptStation = 2;
// A printer that never reaches the non-fiscal state is not asked forever.
constexpr int kBeginAttempts = 3;

const std::int32_t kSymbologies[] = {101, 102, 103, 104, 105, 106, 107, 108, 109,
                                     110, 111, 112, 113, 114, 115, 116, 117, 118,
                                     119, 120, 121, 122, 123, 131, 132, 201};

// The symbologies that encode digits only, by list position.
bool digitsOnly(int position) {
    // Positions are indexes into kSymbologies, which symbology also reads by list position, so the
    // two must change together.
    return (position >= 0 && position <= 5) || (position >= 10 && position <= 18);
}

QString fontPrefix(int position) {
    // Only the second and third font entries get an escape prefix; the first entry and any other
    // index print plain text.
    if (position == 1) return QChar(27) + QStringLiteral("|5fT");
    if (position == 2) return QChar(27) + QStringLiteral("|2fT");
    return QString();
}

}  // namespace

TPrintPage::TPrintPage(TProbeSession& session, QWidget& toolbar)
    : QObject(&toolbar), session_(session) {
    setObjectName(QStringLiteral("PrintPage"));
    cbbFont = toolbar.findChild<QComboBox*>(QStringLiteral("cbbFont"));
    edtBarCode = toolbar.findChild<QLineEdit*>(QStringLiteral("edtBarCode"));
    edtBarCodeType = toolbar.findChild<QComboBox*>(QStringLiteral("edtBarCodeType"));
    // The toolbar must hold the font box, the barcode field and the barcode type box under these
    // names, because they are used directly; wire skips a button that is missing.
    edtBarCode->setMaxLength(255);
    auto wire = [this, &toolbar](const char* name, void (TPrintPage::*operation)()) {
        if (auto* button = toolbar.findChild<QPushButton*>(QLatin1String(name))) {
            onClicked(button, this, [this, operation] { (this->*operation)(); });
        }
    };
    wire("btnPrint", &TPrintPage::printText);
    wire("btnCut", &TPrintPage::cut);
    wire("btnPrintBarCode", &TPrintPage::printBarcode);
}

std::int32_t TPrintPage::symbology(int position) {
    // Out of range, including -1 for a typed name that matches no item, falls back to 104.
    if (position < 0 || position >= static_cast<int>(std::size(kSymbologies))) return 104;
    return kSymbologies[position];
}

OleObject& TPrintPage::printer() {
    return session_.printer();
}

std::int32_t TPrintPage::printerState() {
    return printer().getInt(u"PrinterState");
}

void TPrintPage::backToMonitor() {
    // ResetPrinter is called only when the printer is out of the monitor state.
    if (printerState() != fptr::PS_MONITOR) printer().callInt(u"ResetPrinter");
    session_.RefreshPrinterState();
}

void TPrintPage::printText() {
    if (!session_.printerConnected()) return;
    try {
        ShowProgress(QStringLiteral("Печать текста"));
        session_.RefreshPrinterState();
        const QString prefix = fontPrefix(cbbFont->currentIndex());
        backToMonitor();
        printer().callInt(u"BeginNonFiscal");
        session_.RefreshPrinterState();
        const QStringList lines = session_.printLines();
        for (const QString& line : lines) {
            // The station is passed by reference, so it must outlive the call; a fresh one for
            // each line starts every call from the receipt station.
            Variant station(kReceiptStation);
            const std::int32_t result = printer().callInt(
                u"PrintNormal",
                {Variant::byRef(station), (prefix + toDeviceText(line)).toStdU16String()});
            const QString quoted = QLatin1Char('"') + line + QLatin1Char('"');
            // A zero result counts as printed; otherwise the printer's ErrorString goes to the
            // event log and printing goes on with the next line.
            if (result == 0) {
                session_.appendEvent(QStringLiteral("Отпечатана строка ") + quoted);
            } else {
                session_.appendEvent(QStringLiteral("Ошибка печати строки ") + quoted +
                                     QStringLiteral(" : ") + printer().getText(u"ErrorString"));
            }
            session_.RefreshPrinterState();
        }
        // backToMonitor ends the document here, resetting the printer if it is still out of the
        // monitor state.
        backToMonitor();
        HideProgress();
    } catch (const std::exception& e) {
        HideProgress();
        showError(QString::fromUtf8(e.what()));
    }
}

// The service object cuts the paper when the empty document ends; errors are
// not reported.
void TPrintPage::cut() {
    try {
        if (!session_.printerConnected() || !printer().getBool(u"DeviceEnabled")) return;
        session_.RefreshPrinterState();
        backToMonitor();
        // Makes at most kBeginAttempts calls and stops once PrinterState reads non-fiscal;
        // printing then goes ahead in whatever state was reached.
        for (int attempt = 0; attempt < kBeginAttempts && printerState() != fptr::PS_NONFISCAL;
             ++attempt) {
            printer().callInt(u"BeginNonFiscal");
        }
        session_.RefreshPrinterState();
        Variant station(kReceiptStation);
        printer().callInt(u"PrintNormal", {Variant::byRef(station), std::u16string()});
        session_.RefreshPrinterState();
        printer().callInt(u"EndNonFiscal");
        session_.RefreshPrinterState();
        backToMonitor();
    } catch (const std::exception&) {
    }
}

// Data the register cannot encode is refused before a document is opened.
QString TPrintPage::barcodeError(int position, const QString& data) {
    if (data.isEmpty()) return QStringLiteral("Не заданы данные штрих-кода");
    for (const QChar ch : data) {
        // Only printable ASCII from space to tilde is accepted, so Cyrillic letters and control
        // characters are refused.
        if (ch.unicode() < 0x20 || ch.unicode() > 0x7E) {
            return QStringLiteral(
                "Данные штрих-кода могут содержать только латинские буквы, цифры и знаки");
        }
    }
    // A typed name of no item prints as EAN-13.
    if (digitsOnly(position) || position < 0 ||
        position >= static_cast<int>(std::size(kSymbologies))) {
        // A typed type name gives position -1, which symbology turns into 104, so "12A" is refused
        // here just as it is for the digit-only entries.
        for (const QChar ch : data) {
            if (!ch.isDigit()) return QStringLiteral("Этот штрих-код допускает только цифры");
        }
    }
    return QString();
}

void TPrintPage::printBarcode() {
    if (!session_.printerConnected()) return;
    try {
        const int position =
            edtBarCodeType->findText(edtBarCodeType->currentText(), Qt::MatchExactly);
        if (const QString error = barcodeError(position, edtBarCode->text()); !error.isEmpty()) {
            showError(error);
            return;
        }
        const std::int32_t number = symbology(position);
        ShowProgress(QStringLiteral("Печать текста"));
        session_.RefreshPrinterState();
        backToMonitor();
        printer().callInt(u"BeginNonFiscal");
        session_.RefreshPrinterState();
        Variant station(kReceiptStation);
        // For the first list entry this builds ESC, "|101pB" and then the data as converted by
        // Cp866ToCp1251.
        const QString escape = QChar(27) + QLatin1Char('|') + QString::number(number) +
                               QStringLiteral("pB") + Cp866ToCp1251(edtBarCode->text());
        if (printer().callInt(u"PrintNormal", {Variant::byRef(station), escape.toStdU16String()}) !=
            0) {
            // After a failed print, CheckPrinter runs and the printer is not returned to monitor;
            // an empty ErrorString shows no dialog.
            session_.CheckPrinter();
            HideProgress();
            const QString text = printer().getText(u"ErrorString");
            if (!text.isEmpty()) showError(text);
            return;
        }
        session_.RefreshPrinterState();
        backToMonitor();
        HideProgress();
    } catch (const std::exception& e) {
        HideProgress();
        showError(QString::fromUtf8(e.what()));
    }
}

}  // namespace zirok::tester
