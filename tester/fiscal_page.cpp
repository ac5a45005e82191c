/*
 * Builds the fiscal printer page and runs its one-click operations against the session's control
 * object. Every button handler runs through guarded, which turns a thrown exception into a closed
 * progress window and an error box. The printing handlers open the progress window, refresh the
 * printer state around each control-object call, and end in finishPrinted. finishPrinted shows the
 * result codes and, after a zero result, rereads the register's data into the table. State and
 * check results arrive from the session as signals: the state goes to its label and is passed on
 * through this page's own signal, and the check result goes to the error label.
 */
#include "tester/fiscal_page.hpp"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QVBoxLayout>
#include <exception>

#include "interfaces/opos_constants.hpp"
#include "platform/ui_hooks.hpp"
#include "tester/code_pages.hpp"
#include "tester/device_text.hpp"
#include "tester/opos_names.hpp"
#include "tester/probe_session.hpp"
#include "tester/progress_window.hpp"
#include "tester/qt_dialogs.hpp"

namespace zirok::tester {

using platform::Currency;
using platform::Variant;
namespace mb = platform::mb;

namespace {

// The receipt types and selectors this page uses, as OPOS numbers them.
constexpr std::int32_t kReceiptCashIn = 1;
constexpr std::int32_t kReceiptCashOut = 2;
constexpr std::int32_t kReceiptSales = 4;
constexpr std::int32_t kReceiptRefund = 7;
// Totalizer selectors; QueryDeviceData reads them in the order items, discounts, surcharges, cash.
constexpr std::int32_t kTotalDiscounts = 3;
constexpr std::int32_t kTotalItems = 5;
constexpr std::int32_t kTotalCash = 6;
constexpr std::int32_t kTotalSurcharges = 14;
// Items for GetData; the printer ID is the only one asked for with an optional argument of 1.
constexpr std::int32_t kDataLastZReport = 7;
constexpr std::int32_t kDataPrinterId = 9;
constexpr std::int32_t kDataFiscalDocuments = 18;
constexpr std::int32_t kReportOrdinal = 1;

// The two captions btnKL switches between as the shift number moves between zero and any other
// value.
const QString kCopyOfZReport = QStringLiteral("Копия Z-отчета");
const QString kControlTape = QStringLiteral("Печать КЛ");
const QString kWaitingForData = QStringLiteral("Выполняется запрос данных от регистратора");

// Row indices into the data table; their order must match the captions filled in the constructor,
// since rows are addressed only by these values.
enum DataRow { kSerial, kLastShift, kLastDocument, kCash, kShiftSales, kShift };

QPushButton* button(const QString& name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// Every amount field starts at 10.00, so a quick operation needs no typing.
CurrencyEdit* amount(const QString& name, QWidget* parent) {
    auto* edit = new CurrencyEdit(parent);
    edit->setObjectName(name);
    edit->setValue(10.00);
    edit->setMinimumWidth(100);
    return edit;
}

// Blanks are trimmed first; text that is empty or not a whole number gives `otherwise`. For
// example, " 42 " gives 42 and "12a" gives the fallback.
std::int64_t toInteger(const QString& text, std::int64_t otherwise) {
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    return ok ? value : otherwise;
}

double toFloating(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0;
}

// Up to 15 significant digits, no trailing zeros, the regional separator.
QString general(double value) {
    // The Russian locale uses a comma as the decimal separator, and grouping is off: 1490.5 shows
    // as "1490,5", 1490.0 as "1490" and a million as "1000000".
    QLocale locale(QLocale::Russian, QLocale::Russia);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 15);
}

}  // namespace

TFiscalPrinterPage::TFiscalPrinterPage(TProbeSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
    setObjectName(QStringLiteral("tabFiscalPrinter"));
    auto* page = new QVBoxLayout(this);

    page->setContentsMargins(6, 6, 6, 6);
    page->setSpacing(4);
    auto* grid = new QGridLayout();
    grid->setVerticalSpacing(3);
    btnMoneyIn = button(QStringLiteral("btnMoneyIn"), QStringLiteral("Внесение"), this);
    edtMoneyIn = amount(QStringLiteral("edtMoneyIn"), this);
    btnMoneyOut = button(QStringLiteral("btnMoneyOut"), QStringLiteral("Инкассация"), this);
    edtMoneyOut = amount(QStringLiteral("edtMoneyOut"), this);
    btnKL = button(QStringLiteral("btnKL"), kCopyOfZReport, this);
    // Its caption follows the shift number; the column keeps the width of the
    // longer one so the fields beside it stay where they are.
    btnKL->setMinimumWidth(btnKL->sizeHint().width());
    btnKL->setText(kControlTape);
    edtGangNumber = new QSpinBox(this);
    edtGangNumber->setObjectName(QStringLiteral("edtGangNumber"));
    edtGangNumber->setRange(0, 65535);
    const QString hint = QStringLiteral("Для печати копии последнего Z-отчета введите 0");
    btnKL->setToolTip(hint);
    edtGangNumber->setToolTip(hint);
    btnXReport = button(QStringLiteral("btnXReport"), QStringLiteral("X-Отчет"), this);
    btnCheckHealth = button(QStringLiteral("btnCheckHealth"), QStringLiteral("Проверка"), this);
    btnZReport = button(QStringLiteral("btnZReport"), QStringLiteral("Z-Отчет"), this);
    btnReset = button(QStringLiteral("btnReset"), QStringLiteral("Сброс"), this);
    edtPayType = new QComboBox(this);
    edtPayType->setObjectName(QStringLiteral("edtPayType"));
    edtPayType->setEditable(true);
    edtPayType->addItems({QStringLiteral("1 - Наличные"), QStringLiteral("2 - Безнал"),
                          QStringLiteral("3 - Кредит"), QStringLiteral("4 - Другое")});
    edtPayType->setCurrentIndex(0);
    btnSale = button(QStringLiteral("btnSale"), QStringLiteral("Продажа"), this);
    edtSaleSum = amount(QStringLiteral("edtSaleSum"), this);
    btnBack = button(QStringLiteral("btnBack"), QStringLiteral("Возврат"), this);
    edtBackSum = amount(QStringLiteral("edtBackSum"), this);
    lblPrinterState = new QLabel(this);
    lblPrinterState->setObjectName(QStringLiteral("lblPrinterState"));
    lblErrorString = new QLabel(this);
    lblErrorString->setObjectName(QStringLiteral("lblErrorString"));
    // The ignored horizontal policy lets a long error text be cut off instead of widening the
    // page.
    lblErrorString->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    // The quick receipts keep to the right edge of the page.
    grid->addWidget(btnMoneyIn, 0, 0);
    grid->addWidget(edtMoneyIn, 0, 1);
    grid->addWidget(btnXReport, 0, 3);
    grid->addWidget(btnCheckHealth, 0, 4);
    grid->addWidget(btnMoneyOut, 1, 0);
    grid->addWidget(edtMoneyOut, 1, 1);
    grid->addWidget(btnZReport, 1, 3);
    grid->addWidget(btnReset, 1, 4);
    grid->addWidget(btnKL, 2, 0);
    grid->addWidget(edtGangNumber, 2, 1);
    grid->addWidget(edtPayType, 2, 3, 1, 2);
    grid->addWidget(btnSale, 3, 3);
    grid->addWidget(edtSaleSum, 3, 4);
    grid->addWidget(btnBack, 4, 3);
    grid->addWidget(edtBackSum, 4, 4);
    // The empty column 2 takes all the spare width, which is what separates the left pair of
    // columns from the right pair.
    grid->setColumnStretch(2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Состояние"), this), 5, 0);
    grid->addWidget(lblPrinterState, 5, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Ошибка"), this), 6, 0);
    grid->addWidget(lblErrorString, 6, 1, 1, 4);
    page->addLayout(grid);

    auto* group = new QGroupBox(QStringLiteral("Данные из регистратора"), this);
    group->setObjectName(QStringLiteral("gbDeviceData"));
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(4, 2, 4, 4);
    deviceData = new QTableWidget(6, 2, group);
    deviceData->setObjectName(QStringLiteral("vleDeviceData"));
    deviceData->horizontalHeader()->hide();
    deviceData->verticalHeader()->hide();
    deviceData->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    deviceData->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    deviceData->horizontalHeader()->setStretchLastSection(true);
    deviceData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are fixed at the font height plus 4, and this minimum fits all six of them plus 4
    // pixels, so no row scrolls out of view.
    deviceData->setMinimumHeight(6 * (fontMetrics().height() + 4) + 4);
    const QString keys[] = {
        QStringLiteral("Серийный номер"),         QStringLiteral("Последняя закрытая смена"),
        QStringLiteral("№ последнего документа"), QStringLiteral("Наличных в кассе"),
        QStringLiteral("Продажа за смену"),       QStringLiteral("Смена")};
    for (int row = 0; row < 6; ++row) {
        deviceData->setItem(row, 0, new QTableWidgetItem(keys[row]));
        // The value items exist from the start, so QueryDeviceData can call item(row, 1)->setText
        // without a null check.
        deviceData->setItem(row, 1, new QTableWidgetItem());
    }
    groupLayout->addWidget(deviceData);
    page->addWidget(group, 1);

    // Zero asks for a copy of the last Z-report and any other number for that shift's control
    // tape, so the caption follows the value. QueryDeviceData's setValue fires this too when the
    // number changes.
    connect(edtGangNumber, &QSpinBox::valueChanged, this,
            [this](int value) { btnKL->setText(value == 0 ? kCopyOfZReport : kControlTape); });
    onClicked(btnMoneyIn, this, [this] { moneyInOut(true); });
    onClicked(btnMoneyOut, this, [this] { moneyInOut(false); });
    onClicked(btnXReport, this, [this] { xReport(); });
    onClicked(btnZReport, this, [this] { zReport(); });
    onClicked(btnKL, this, [this] { controlTape(); });
    onClicked(btnReset, this, [this] { resetPrinter(); });
    // The returned text is ignored here; the error label is updated through printerChecked,
    // connected below.
    onClicked(btnCheckHealth, this, [this] { guarded([this] { CheckPrinter(); }); });
    onClicked(btnSale, this, [this] { quickReceipt(true); });
    onClicked(btnBack, this, [this] { quickReceipt(false); });

    // Two handlers share this signal: the first writes the state number and name to the label, and
    // the second re-emits it as this page's own printerStateRead for other pages.
    connect(&session_, &TProbeSession::printerStateRead, this,
            [this](int state, const QString& name) {
                lblPrinterState->setText(QString::number(state) + QLatin1Char(' ') + name);
            });
    connect(&session_, &TProbeSession::printerStateRead, this,
            &TFiscalPrinterPage::printerStateRead);
    connect(&session_, &TProbeSession::printerChecked, this, &TFiscalPrinterPage::showCheck);
}

OleObject& TFiscalPrinterPage::printer() {
    return session_.printer();
}

bool TFiscalPrinterPage::connected() const {
    return session_.printerConnected();
}

bool TFiscalPrinterPage::enabledPrinter() {
    return session_.printerEnabled();
}

std::int32_t TFiscalPrinterPage::printerState() {
    return printer().getInt(u"PrinterState");
}

void TFiscalPrinterPage::resetPayType() {
    edtPayType->setCurrentIndex(0);
}

int TFiscalPrinterPage::payTypeIndex() const {
    return edtPayType->findText(edtPayType->currentText(), Qt::MatchExactly);
}

// Only std::exception is caught. The progress window is closed first and the error shown after.
// Early exits that return without throwing must close the progress window themselves.
void TFiscalPrinterPage::guarded(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const std::exception& e) {
        HideProgress();
        showError(QString::fromUtf8(e.what()));
    }
}

void TFiscalPrinterPage::RefreshPrinterState() {
    session_.RefreshPrinterState();
}

QString TFiscalPrinterPage::CheckPrinter() {
    return session_.CheckPrinter();
}

// With alarm the text turns red; otherwise a default palette clears an earlier red. Codes 0 and 0
// with text T show as "0(0) T".
void TFiscalPrinterPage::showCheck(int resultCode, int resultCodeExtended, const QString& text,
                                   bool alarm) {
    QPalette palette;
    if (alarm) palette.setColor(QPalette::WindowText, Qt::red);
    lblErrorString->setPalette(palette);
    lblErrorString->setText(QString::number(resultCode) + QLatin1Char('(') +
                            QString::number(resultCodeExtended) + QStringLiteral(") ") + text);
}

// Does nothing on a disabled printer. Each of the four totals is read with GetTotalizer, VAT ID 0,
// into a variant seeded with "0". The totals are in hundredths: items 150000, surcharges 500 and
// discounts 1500 give sales of (150000 + 500 − 1500) / 100 = 1490.
void TFiscalPrinterPage::QueryDeviceData() {
    if (!enabledPrinter()) return;
    ShowProgress(kWaitingForData);
    QString totals[4];
    const std::int32_t selectors[] = {kTotalItems, kTotalDiscounts, kTotalSurcharges, kTotalCash};
    for (int i = 0; i < 4; ++i) {
        Variant data(std::u16string(u"0"));
        // A failed call only logs ErrorString; whatever text the variant then holds is still used.
        if (printer().callInt(u"GetTotalizer", {0, selectors[i], Variant::byRef(data)}) != 0) {
            session_.appendEvent(printer().getText(u"ErrorString"));
        }
        totals[i] = toText(data);
    }
    const std::int64_t items = toInteger(totals[0], 0);
    const std::int64_t discounts = toInteger(totals[1], 0);
    const std::int64_t surcharges = toInteger(totals[2], 0);
    const double cash = toFloating(totals[3]) / 100;
    const double sales = static_cast<double>(items + surcharges - discounts) / 100;

    // GetData returns the optional argument and the result by reference. A failure is logged, and
    // the variant's text, initially empty, is returned anyway.
    auto getData = [this](std::int32_t item, std::int32_t optArgs) {
        Variant opt(optArgs);
        Variant data(std::u16string{});
        if (printer().callInt(u"GetData", {item, Variant::byRef(opt), Variant::byRef(data)}) != 0) {
            session_.appendEvent(printer().getText(u"ErrorString"));
        }
        return toText(data);
    };
    const std::int64_t lastShift = toInteger(getData(kDataLastZReport, 0), 0);
    // A last shift that isn't a number shows as 0, a document number as -1.
    const std::int64_t lastDocument = toInteger(getData(kDataFiscalDocuments, 0), -1);
    const QString serial = getData(kDataPrinterId, 1);

    deviceData->item(kSerial, 1)->setText(serial);
    deviceData->item(kLastShift, 1)->setText(QString::number(lastShift));
    deviceData->item(kLastDocument, 1)->setText(QString::number(lastDocument));
    deviceData->item(kCash, 1)->setText(general(cash));
    deviceData->item(kShiftSales, 1)->setText(general(sales));
    deviceData->item(kShift, 1)->setText(
        printer().getBool(u"DayOpened") ? QStringLiteral("открыта") : QStringLiteral("закрыта"));
    // QSpinBox clamps the value to 0..65535, and a changed value also switches btnKL's caption.
    edtGangNumber->setValue(static_cast<int>(lastShift));
}

// The printer is reset only when it doesn't read as monitor state. The state is refreshed on both
// sides, so the labels show what the reset changed.
void TFiscalPrinterPage::standardPrelude() {
    RefreshPrinterState();
    if (printerState() != fptr::PS_MONITOR) printer().callInt(u"ResetPrinter");
    RefreshPrinterState();
}

// A system-modal warning whose second button, No, is the default, so pressing Enter alone
// declines.
bool TFiscalPrinterPage::confirmed() {
    return askUser(QStringLiteral("Вы уверенны, что хотите выполнить эту операцию?!"),
                   QStringLiteral("Внимание!"),
                   mb::kYesNo | mb::kDefaultButton2 | mb::kIconWarning | mb::kSystemModal) ==
           platform::kIdYes;
}

// The end of every printing operation: the result, the register's data when
// it printed.
void TFiscalPrinterPage::finishPrinted(std::int32_t result) {
    // Even a failed call ends with CheckPrinter, so its codes and error text show; the register's
    // data is reread only after a zero result.
    CheckPrinter();
    if (result == 0) QueryDeviceData();
    HideProgress();
}

// Prints a cash-in or cash-out receipt for the field's sum in this order: prelude, receipt type,
// BeginFiscalReceipt, PrintRecTotal with a zero total and the sum as payment, then
// EndFiscalReceipt.
void TFiscalPrinterPage::moneyInOut(bool cashIn) {
    if (!connected() || !confirmed()) return;
    guarded([this, cashIn] {
        CurrencyEdit* field = cashIn ? edtMoneyIn : edtMoneyOut;
        ShowProgress((cashIn ? QStringLiteral("Выполняется внесение на сумму ")
                             : QStringLiteral("Выполняется инкассация на сумму ")) +
                     field->text());
        standardPrelude();
        printer().put(u"FiscalReceiptType", cashIn ? kReceiptCashIn : kReceiptCashOut);
        // A nonzero result stops here with the codes shown and the progress closed; the receipt
        // stays however the printer left it.
        if (printer().callInt(u"BeginFiscalReceipt", {true}) != 0) {
            CheckPrinter();
            HideProgress();
            return;
        }
        RefreshPrinterState();
        if (printer().callInt(u"PrintRecTotal", {Currency{0}, Currency{field->currency()},
                                                 std::u16string(u"0")}) != 0) {
            CheckPrinter();
            HideProgress();
            return;
        }
        RefreshPrinterState();
        finishPrinted(printer().callInt(u"EndFiscalReceipt", {false}));
    });
}

// Needs only a connection, with no confirmation.
void TFiscalPrinterPage::xReport() {
    if (!connected()) return;
    guarded([this] {
        ShowProgress(QStringLiteral("Печать X-отчета"));
        RefreshPrinterState();
        finishPrinted(printer().callInt(u"PrintXReport"));
    });
}

// Asks before closing the shift, without the default-button flag that confirmed passes.
void TFiscalPrinterPage::zReport() {
    if (askUser(QStringLiteral("Вы уверены, что хотите закрыть смену?"),
                QStringLiteral("Внимание!"),
                mb::kYesNo | mb::kIconWarning | mb::kSystemModal) != platform::kIdYes) {
        return;
    }
    guarded([this] {
        ShowProgress(QStringLiteral("Печать Z-отчета"));
        RefreshPrinterState();
        finishPrinted(printer().callInt(u"PrintZReport"));
    });
}

// The enabled check sits inside guarded, so an exception from it shows as an error too.
// PrintReport gets the ordinal type, the spin value as the start number (0 for the last Z-report
// copy) and "0" as the end.
void TFiscalPrinterPage::controlTape() {
    guarded([this] {
        if (!enabledPrinter()) return;
        ShowProgress(QStringLiteral("Печать контрольной ленты за ") + edtGangNumber->text() +
                     QStringLiteral(" смену"));
        standardPrelude();
        finishPrinted(printer().callInt(
            u"PrintReport",
            {kReportOrdinal, QString::number(edtGangNumber->value()).toStdU16String(),
             std::u16string(u"0")}));
    });
}

// Ends any non-fiscal document, then resets. Both results are ignored; CheckPrinter shows the
// outcome.
void TFiscalPrinterPage::resetPrinter() {
    if (!connected()) return;
    guarded([this] {
        ShowProgress(QStringLiteral("Выполняется сброс состяния"));
        RefreshPrinterState();
        printer().callInt(u"EndNonFiscal");
        printer().callInt(u"ResetPrinter");
        CheckPrinter();
        HideProgress();
    });
}

// Registers one sale or refund receipt for the field's sum. Every failing call ends through stop,
// and a state other than the expected one ends the receipt quietly.
void TFiscalPrinterPage::quickReceipt(bool sale) {
    if (!connected() || !confirmed()) return;
    guarded([this, sale] {
        CurrencyEdit* field = sale ? edtSaleSum : edtBackSum;
        const Currency amount{field->currency()};
        ShowProgress((sale ? QStringLiteral("Выполняется регистрация продажи на сумму ")
                           : QStringLiteral("Выполняется регистрация возврата на сумму ")) +
                     field->text());
        // Shows the codes and closes the progress; every failing call returns through it.
        auto stop = [this] {
            CheckPrinter();
            HideProgress();
        };
        RefreshPrinterState();
        if (printerState() != fptr::PS_MONITOR) printer().callInt(u"ResetPrinter");

        // Control objects before 1.11 have no refund receipt type.
        int minorVersion = 0;
        if (sale) {
            printer().put(u"FiscalReceiptType", kReceiptSales);
        } else {
            // ControlObjectVersion is read as a decimal number, and the two digits after the first
            // two are taken as the minor version. 1011000 gives "11", so 11 and the refund type;
            // 1007000 gives "07", so 7, a sales receipt and PrintRecRefund below. Digits that
            // don't parse give 0.
            const QString version = QString::number(printer().getInt(u"ControlObjectVersion"));
            bool ok = false;
            minorVersion = version.mid(2, 2).toInt(&ok);
            if (!ok) minorVersion = 0;
            printer().put(u"FiscalReceiptType", minorVersion > 10 ? kReceiptRefund : kReceiptSales);
        }
        RefreshPrinterState();
        // The header line is the device-encoded "ФП" followed by 34 dashes.
        printer().put(
            u"AdditionalHeader",
            (toDeviceText(QStringLiteral("ФП")) + QString(34, QLatin1Char('-'))).toStdU16String());
        if (printer().callInt(u"BeginFiscalReceipt", {true}) != 0) return stop();

        RefreshPrinterState();
        // The description is read as CP866 and converted to CP1251 before the model name is
        // matched.
        const QString description = Cp866ToCp1251(printer().getText(u"DeviceDescription"));
        // For this model, a sale logs the description to the event list. The page then prints a
        // "P" or "R" message and each of the session's print lines, and any failing line stops the
        // receipt.
        if (description.contains(QStringLiteral("АЗИМУТ-EPSON"))) {
            if (sale) session_.appendEvent(QStringLiteral(">>>>> ") + description);
            if (printer().callInt(u"PrintRecMessage", {std::u16string(sale ? u"P" : u"R")}) != 0) {
                return stop();
            }
            RefreshPrinterState();
            const QStringList lines = session_.printLines();
            for (const QString& line : lines) {
                if (printer().callInt(u"PrintRecMessage", {toDeviceText(line).toStdU16String()}) !=
                    0) {
                    return stop();
                }
                RefreshPrinterState();
            }
        }

        std::int32_t result;
        // A sale, or a refund receipt type on 1.11 and later, registers an item with the sum in
        // the fifth argument. Older objects register the sum with PrintRecRefund inside a sales
        // receipt.
        if (sale || minorVersion > 10) {
            result = printer().callInt(u"PrintRecItem",
                                       {std::u16string(), 0, 1000, 0, amount, std::u16string()});
        } else {
            result = printer().callInt(u"PrintRecRefund", {std::u16string(), amount, 0});
        }
        if (result != 0) return stop();

        RefreshPrinterState();
        // If the item didn't leave the printer in a fiscal receipt, the page stops without showing
        // codes.
        if (printerState() != fptr::PS_FISCAL_RECEIPT) {
            HideProgress();
            return;
        }
        // The payment description is payTypeIndex as text: the first line gives "0", and typed
        // text matching no line gives "-1".
        if (printer().callInt(u"PrintRecTotal",
                              {0, amount, QString::number(payTypeIndex()).toStdU16String()}) != 0) {
            return stop();
        }
        RefreshPrinterState();
        // The receipt is ended only once the printer reports the ending state; otherwise it stays
        // open and only the progress window closes.
        if (printerState() == fptr::PS_FISCAL_RECEIPT_ENDING) {
            finishPrinted(printer().callInt(u"EndFiscalReceipt", {false}));
            return;
        }
        HideProgress();
    });
}

}  // namespace zirok::tester
