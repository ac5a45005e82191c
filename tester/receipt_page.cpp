/*
 * Builds the tester's receipt page and drives a fiscal receipt through the printer's control
 * object: opening, items, adjustments, payments, closing or resetting. Each button runs its
 * handler as one UserOperation inside guarded, which does nothing without a connected printer and
 * turns exceptions into an error box. A handler checks the printer state first and calls one
 * control-object method. On a nonzero result it shows the session's error text; otherwise it
 * refreshes the state and the header totals read back from the register. Successful item
 * adjustments are kept as pending text until the next item prints or the header is cleared. Price,
 * quantity and sum keep each other consistent through the settling_ flag.
 */
#include "tester/receipt_page.hpp"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "interfaces/opos_constants.hpp"
#include "tester/device_text.hpp"
#include "tester/probe_session.hpp"
#include "tester/progress_window.hpp"
#include "tester/qt_dialogs.hpp"

namespace zirok::tester {

using platform::Currency;
using platform::Variant;

namespace {

constexpr std::int32_t kReceiptSales = 4;
constexpr std::int32_t kReceiptRefund = 7;
constexpr std::int32_t kTotalizerReceipt = 3;
constexpr std::int32_t kTotalDiscounts = 3;
constexpr std::int32_t kTotalItems = 5;
constexpr std::int32_t kTotalNotPaid = 7;
constexpr std::int32_t kTotalRefunds = 8;
constexpr std::int32_t kTotalSurcharges = 14;
// The starting result when no branch makes a call, so the handler still ends in the error box.
constexpr std::int32_t kExtendedError = 114;

// Adjustment types by radio button (rows) and amount kind (percent, sum).
constexpr std::int32_t kAdjustment[3][2] = {{3, 1}, {4, 2}, {6, 5}};

const QString kWrongState = QStringLiteral("Не верное состояние фискального принтера");

QPushButton* button(const QString& name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// A CurrencyEdit with a starting value and a minimum width. Its range is whatever CurrencyEdit
// sets, unless a caller widens it.
CurrencyEdit* amount(const QString& name, double value, QWidget* parent) {
    auto* edit = new CurrencyEdit(parent);
    edit->setObjectName(name);
    edit->setValue(value);
    edit->setMinimumWidth(80);
    return edit;
}

// Totals come back from the register and may be negative, so the range is opened to ±1e12 both
// ways. The field is display-only and skipped by the keyboard.
CurrencyEdit* total(const QString& name, QWidget* parent) {
    CurrencyEdit* edit = amount(name, 0, parent);
    edit->setRange(-1e12, 1e12);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    return edit;
}

QComboBox* fixedList(const QString& name, const QStringList& items, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->addItems(items);
    return list;
}

// A list filled from the register's tables: however long their names, it
// asks for no more width than a few characters; the popup shows them whole.
QComboBox* choiceList(const QString& name, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(8);
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return list;
}

// Halves go to the even neighbour, as the register's own rounding does.
double roundMoney(double value) {
    // For example, a sum of 10.00 over a quantity of 3 gives 333.33…, which rounds to 333, so the
    // price becomes 3.33.
    return std::nearbyint(value / 0.01) * 0.01;
}

// The number in front of the first "-" of a list line such as "3 - Скидка".
std::int32_t leadingNumber(const QString& line) {
    bool ok = false;
    // For "3 - X", the section before the first "-" is "3 ", which trims to "3". A line with no
    // number in front, or an empty one, gives 0.
    const int value = line.section(QLatin1Char('-'), 0, 0).trimmed().toInt(&ok);
    return ok ? value : 0;
}

}  // namespace

TReceiptPage::TReceiptPage(TProbeSession& session, QWidget* host)
    : QObject(host), session_(session) {
    setObjectName(QStringLiteral("ReceiptPage"));
    // The page scrolls rather than widening the window's right half.
    auto* hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(host);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    hostLayout->addWidget(scroll);
    auto* page = new QWidget(scroll);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    // The page is laid out for the narrowest half it gets (the window on an
    // 800-pixel desktop): two columns at most, a caption above its field,
    // so it only ever scrolls down.

    // Header: opening and the running totals.
    auto* header = new QGridLayout();
    btnOpenFiscalDoc = button(QStringLiteral("btnOpenFiscalDoc"),
                              QStringLiteral("Открыть фискальный документ"), page);
    edtReceiptType = fixedList(QStringLiteral("edtReceiptType"),
                               {QStringLiteral("Продажа"), QStringLiteral("Возврат")}, page);
    edtPrinterState = new QLabel(page);
    edtPrinterState->setObjectName(QStringLiteral("edtPrinterState"));
    edtPrinterState->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    edtPrinterState->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    edtPrinterState->setMinimumWidth(60);
    lblDocSum = total(QStringLiteral("lblDocSum"), page);
    lblDocDiscountSum = total(QStringLiteral("lblDocDiscountSum"), page);
    lblDocSurchargeSum = total(QStringLiteral("lblDocSurchargeSum"), page);
    lblDocPaySum = total(QStringLiteral("lblDocPaySum"), page);
    header->addWidget(btnOpenFiscalDoc, 0, 0, 1, 3);
    header->addWidget(edtReceiptType, 0, 3);
    header->addWidget(edtPrinterState, 1, 0, 1, 4);
    const std::pair<const char16_t*, CurrencyEdit*> totals[] = {{u"Сумма", lblDocSum},
                                                                {u"Скидка", lblDocDiscountSum},
                                                                {u"Наценка", lblDocSurchargeSum},
                                                                {u"Оплаты", lblDocPaySum}};
    int index = 0;
    for (const auto& [caption, field] : totals) {
        // Totals go two per row from row 2, each caption followed by its field. Index 3, for
        // example, gives row 3 with the caption in column 2 and the field in column 3.
        const int row = 2 + index / 2;
        const int column = (index % 2) * 2;
        header->addWidget(new QLabel(QString::fromUtf16(caption), page), row, column);
        header->addWidget(field, row, column + 1);
        ++index;
    }
    // An item adjustment waits in the service object for the next item:
    // shown until an item takes it, so it is not forgotten on the screen
    // while it still changes the receipt.
    lblPendingAdjustment = new QLabel(page);
    lblPendingAdjustment->setObjectName(QStringLiteral("lblPendingAdjustment"));
    lblPendingAdjustment->setWordWrap(true);
    lblPendingAdjustment->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    QPalette attention = lblPendingAdjustment->palette();
    attention.setColor(QPalette::WindowText, QColor(0xA0, 0x40, 0x00));
    lblPendingAdjustment->setPalette(attention);
    lblPendingAdjustment->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblPendingAdjustment->hide();
    header->addWidget(lblPendingAdjustment, 4, 0, 1, 4);
    // Only the field columns stretch, so spare width goes to the fields and not to the captions.
    header->setColumnStretch(1, 1);
    header->setColumnStretch(3, 1);
    layout->addLayout(header);

    // The item: price, quantity and sum side by side under their captions.
    auto* itemBox = new QGroupBox(QStringLiteral("Позиция чека"), page);
    auto* item = new QGridLayout(itemBox);
    edtItemDescription = new QLineEdit(QStringLiteral("Товар"), itemBox);
    edtItemDescription->setObjectName(QStringLiteral("edtItemDescription"));
    edtItemDescription->setMaxLength(255);
    edtItemPrice = amount(QStringLiteral("edtItemPrice"), 10.00, itemBox);
    edtItemQuantity = new QDoubleSpinBox(itemBox);
    edtItemQuantity->setObjectName(QStringLiteral("edtItemQuantity"));
    edtItemQuantity->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    edtItemQuantity->setDecimals(3);
    edtItemQuantity->setRange(0, 999999.999);
    edtItemQuantity->setGroupSeparatorShown(true);
    edtItemQuantity->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edtItemQuantity->setAlignment(Qt::AlignRight);
    edtItemQuantity->setValue(1);
    edtItemQuantity->setMinimumWidth(70);
    edtItemSum = amount(QStringLiteral("edtItemSum"), 10.00, itemBox);
    edtItemPrice->setAccessibleName(QStringLiteral("Цена"));
    edtItemQuantity->setAccessibleName(QStringLiteral("Кол-во"));
    edtItemSum->setAccessibleName(QStringLiteral("Сумма"));
    btnPrintRec =
        button(QStringLiteral("btnPrintRec"), QStringLiteral("Печатать позицию"), itemBox);
    edtVAT = choiceList(QStringLiteral("edtVAT"), itemBox);
    item->addWidget(new QLabel(QStringLiteral("Наименование товара"), itemBox), 0, 0, 1, 3);
    item->addWidget(edtItemDescription, 1, 0, 1, 3);
    item->addWidget(new QLabel(QStringLiteral("Цена"), itemBox), 2, 0);
    item->addWidget(new QLabel(QStringLiteral("Кол-во"), itemBox), 2, 1);
    item->addWidget(new QLabel(QStringLiteral("Сумма"), itemBox), 2, 2);
    item->addWidget(edtItemPrice, 3, 0);
    item->addWidget(edtItemQuantity, 3, 1);
    item->addWidget(edtItemSum, 3, 2);
    item->addWidget(new QLabel(QStringLiteral("Налоговая ставка"), itemBox), 4, 0, 1, 3);
    item->addWidget(edtVAT, 5, 0, 1, 2);
    item->addWidget(btnPrintRec, 5, 2);
    for (int column = 0; column < 3; ++column) item->setColumnStretch(column, 1);
    // The keyboard goes through the fields as the eye does: the rate before
    // the button that prints the item.
    QWidget::setTabOrder(edtItemSum, edtVAT);
    QWidget::setTabOrder(edtVAT, btnPrintRec);
    layout->addWidget(itemBox);

    // Discounts, surcharges and coupons.
    auto* discountBox = new QGroupBox(QStringLiteral("Скидка"), page);
    auto* discount = new QGridLayout(discountBox);
    auto* typeBox = new QGroupBox(QStringLiteral("Тип"), discountBox);
    auto* types = new QHBoxLayout(typeBox);
    rbDiscount = new QRadioButton(QStringLiteral("Скидка"), typeBox);
    rbDiscount->setObjectName(QStringLiteral("rbDiscount"));
    rbSurcharge = new QRadioButton(QStringLiteral("Наценка"), typeBox);
    rbSurcharge->setObjectName(QStringLiteral("rbSurcharge"));
    rbCoupon = new QRadioButton(QStringLiteral("Купон"), typeBox);
    rbCoupon->setObjectName(QStringLiteral("rbCoupon"));
    rbDiscount->setChecked(true);
    types->addWidget(rbDiscount);
    types->addWidget(rbSurcharge);
    types->addWidget(rbCoupon);
    types->addStretch(1);
    edtDiscountTarget =
        fixedList(QStringLiteral("edtDiscountTarget"),
                  {QStringLiteral("На позицию"), QStringLiteral("На чек")}, discountBox);
    edtDiscountType = fixedList(QStringLiteral("edtDiscountType"),
                                {QStringLiteral("Процент"), QStringLiteral("Сумма")}, discountBox);
    edtDiscountSum = amount(QStringLiteral("edtDiscountSum"), 10.00, discountBox);
    edtDiscountSum->setSuffix(QStringLiteral("%"));
    edtDiscountSum->setAccessibleName(QStringLiteral("Величина скидки"));
    btnApplyDiscount =
        button(QStringLiteral("btnApplyDiscount"), QStringLiteral("Применить скидку"), discountBox);
    // The tag tells applyDiscount which button was pressed: 0 takes the typed amount and text, 1
    // takes the preset chosen below.
    btnApplyDiscount->setProperty("tag", 0);
    edtDiscountDescription = new QLineEdit(discountBox);
    edtDiscountDescription->setObjectName(QStringLiteral("edtDiscountDescription"));
    edtDiscountDescription->setMaxLength(255);
    edtInnerDiscount = choiceList(QStringLiteral("edtInnerDiscount"), discountBox);
    btnApplyInnerDiscount = button(QStringLiteral("btnApplyInnerDiscount"),
                                   QStringLiteral("Применить скидку"), discountBox);
    btnApplyInnerDiscount->setProperty("tag", 1);
    // These tooltips double as the hint text that discountTargetChanged copies under the list.
    edtDiscountTarget->setItemData(0, QStringLiteral("Применится к следующей напечатанной позиции"),
                                   Qt::ToolTipRole);
    edtDiscountTarget->setItemData(1, QStringLiteral("Применится ко всему чеку сразу"),
                                   Qt::ToolTipRole);
    lblDiscountTargetHint = new QLabel(discountBox);
    lblDiscountTargetHint->setObjectName(QStringLiteral("lblDiscountTargetHint"));
    lblDiscountTargetHint->setWordWrap(true);
    lblDiscountTargetHint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    discount->addWidget(typeBox, 0, 0, 1, 2);
    discount->addWidget(edtDiscountTarget, 1, 0);
    discount->addWidget(edtDiscountType, 1, 1);
    discount->addWidget(lblDiscountTargetHint, 2, 0, 1, 2);
    discount->addWidget(edtDiscountSum, 3, 0);
    discount->addWidget(btnApplyDiscount, 3, 1);
    discount->addWidget(new QLabel(QStringLiteral("Текст в чеке"), discountBox), 4, 0, 1, 2);
    discount->addWidget(edtDiscountDescription, 5, 0, 1, 2);
    discount->addWidget(new QLabel(QStringLiteral("Предустановленная скидка"), discountBox), 6, 0,
                        1, 2);
    discount->addWidget(edtInnerDiscount, 7, 0);
    discount->addWidget(btnApplyInnerDiscount, 7, 1);
    discount->setColumnStretch(0, 1);
    discount->setColumnStretch(1, 1);
    layout->addWidget(discountBox);

    // Payments.
    auto* payBox = new QGroupBox(QStringLiteral("Оплата чека"), page);
    auto* pay = new QGridLayout(payBox);
    edtChequePayType = fixedList(QStringLiteral("edtChequePayType"),
                                 {QStringLiteral("1 - Наличные"), QStringLiteral("2 - Безнал"),
                                  QStringLiteral("3 - Кредит"), QStringLiteral("4 - Другое")},
                                 payBox);
    edtPaySum = amount(QStringLiteral("edtPaySum"), 10.00, payBox);
    edtPaySum->setAccessibleName(QStringLiteral("Сумма оплаты"));
    btnPayDoc = button(QStringLiteral("btnPayDoc"), QStringLiteral("Добавить оплату"), payBox);
    pay->addWidget(edtChequePayType, 0, 0);
    pay->addWidget(edtPaySum, 0, 1);
    pay->addWidget(btnPayDoc, 1, 1);
    pay->setColumnStretch(0, 1);
    pay->setColumnStretch(1, 1);
    layout->addWidget(payBox);

    // Closing and annulling, one a row: the two long captions do not fit side by side.
    btnCloseFiscalDoc = button(QStringLiteral("btnCloseFiscalDoc"),
                               QStringLiteral("Закрыть фискальный документ"), page);
    btnZeroFiscalDoc = button(QStringLiteral("btnZeroFiscalDoc"),
                              QStringLiteral("Аннулировать фискальный документ"), page);
    layout->addWidget(btnCloseFiscalDoc);
    layout->addWidget(btnZeroFiscalDoc);
    layout->addStretch(1);
    scroll->setWidget(page);

    // onClicked wraps each handler in a UserOperation, and guarded adds the connection check and
    // the exception box.
    onClicked(btnOpenFiscalDoc, this, [this] { guarded([this] { openReceipt(); }); });
    onClicked(btnPrintRec, this, [this] { guarded([this] { printItem(); }); });
    // Both apply buttons share one handler. The captured button pointer supplies its tag at click
    // time.
    for (QPushButton* apply : {btnApplyDiscount, btnApplyInnerDiscount}) {
        onClicked(apply, this, [this, apply] {
            guarded([this, apply] { applyDiscount(apply->property("tag").toInt()); });
        });
    }
    onClicked(btnPayDoc, this, [this] { guarded([this] { addPayment(); }); });
    onClicked(btnCloseFiscalDoc, this, [this] { guarded([this] { closeReceipt(); }); });
    onClicked(btnZeroFiscalDoc, this, [this] { guarded([this] { cancelReceipt(); }); });
    connect(edtItemPrice, &QDoubleSpinBox::valueChanged, this,
            [this] { priceOrQuantityChanged(); });
    connect(edtItemQuantity, &QDoubleSpinBox::valueChanged, this,
            [this] { priceOrQuantityChanged(); });
    connect(edtItemSum, &QDoubleSpinBox::valueChanged, this, [this] { sumChanged(); });
    connect(edtDiscountType, &QComboBox::currentIndexChanged, this,
            [this] { discountTypeChanged(); });
    connect(edtDiscountTarget, &QComboBox::currentIndexChanged, this,
            [this] { discountTargetChanged(); });
    // Called once by hand so the hint matches the initially selected target before any change.
    discountTargetChanged();
    connect(&session_, &TProbeSession::printerStateRead, this,
            [this](int, const QString& name) { edtPrinterState->setText(name); });
    // The sums of a receipt belong to the printer that held it: another
    // connection starts from nothing until its register is read.
    connect(&session_, &TProbeSession::printerChanged, this, [this] { clearHeader(); });
}

OleObject& TReceiptPage::printer() {
    return session_.printer();
}

std::int32_t TReceiptPage::printerState() {
    return printer().getInt(u"PrinterState");
}

// Returns true, after showing the error, when the current state is not in the allowed list.
// Callers stop on true. openReceipt, for example, allows only PS_MONITOR.
bool TReceiptPage::wrongState(std::initializer_list<std::int32_t> allowed) {
    const std::int32_t state = printerState();
    for (std::int32_t s : allowed) {
        if (s == state) return false;
    }
    showError(kWrongState);
    return true;
}

void TReceiptPage::errorBox() {
    // CheckPrinter shows and hides the progress window itself, so this also closes a progress
    // window the caller opened.
    showError(session_.CheckPrinter());
}

int TReceiptPage::minorVersion() {
    // The version is read as decimal digits and the third and fourth are taken. For example,
    // 1014000 gives "14", so 14. Text that does not parse gives 0.
    const QString version = QString::number(printer().getInt(u"ControlObjectVersion"));
    bool ok = false;
    const int minor = version.mid(2, 2).toInt(&ok);
    return ok ? minor : 0;
}

// Checks the visible text rather than value(), and stops at the first bad field.
bool TReceiptPage::amountsValid(std::initializer_list<QDoubleSpinBox*> fields) {
    for (QDoubleSpinBox* field : fields) {
        // The field's own validator lets an empty text and a minus sign through
        // and would then fall back on its previous value.
        QString text = field->text();
        if (!field->suffix().isEmpty()) text.remove(field->suffix());
        text.remove(QChar(0x00A0));
        text.remove(QLatin1Char(' '));
        // After the suffix and the spaces are removed, a text such as "1 234.50%" becomes
        // "1234,50" before it is parsed in the field's locale.
        text.replace(QLatin1Char('.'), QLatin1Char(','));
        bool ok = false;
        QLocale locale = field->locale();
        const double value = locale.toDouble(text.trimmed(), &ok);
        if (ok && value >= field->minimum() && value <= field->maximum()) continue;
        // The range in the message is printed without group separators, with the field's own
        // number of decimals.
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        showError(QStringLiteral("Неверное значение поля \"") + field->accessibleName() +
                  QStringLiteral("\": нужно число от ") +
                  locale.toString(field->minimum(), 'f', field->decimals()) +
                  QStringLiteral(" до ") +
                  locale.toString(field->maximum(), 'f', field->decimals()));
        field->setFocus();
        return false;
    }
    return true;
}

void TReceiptPage::guarded(const std::function<void()>& operation) {
    if (!session_.printerConnected()) return;
    try {
        operation();
    } catch (const std::exception& e) {
        // An exception may skip the handler's own HideProgress, so the progress window is closed
        // here before the error is shown.
        HideProgress();
        showError(QString::fromUtf8(e.what()));
    }
}

void TReceiptPage::RefreshReceiptTotals() {
    if (!session_.printerConnected()) return;
    // In the monitor state no receipt is open, so the header is zeroed, which also drops pending
    // adjustments and the session's paid sum.
    if (printerState() == fptr::PS_MONITOR) {
        clearHeader();
        return;
    }
    // The totalizer type is set before the reads because GetTotalizer works on the current type.
    printer().put(u"TotalizerType", kTotalizerReceipt);
    // GetTotalizer fills data by reference with an amount in hundredths. For example, "12345"
    // becomes 123.45. A nonzero result returns false and leaves the field as it was. Text that
    // does not parse counts as 0.
    auto read = [this](std::int32_t selector, double& into) {
        Variant data(std::u16string{});
        if (printer().callInt(u"GetTotalizer", {0, selector, Variant::byRef(data)}) != 0) {
            return false;
        }
        bool ok = false;
        const qlonglong value = toText(data).trimmed().toLongLong(&ok);
        into = static_cast<double>(ok ? value : 0) / 100;
        return true;
    };
    double value = 0;
    if (read(kTotalDiscounts, value)) lblDocDiscountSum->setValue(value);
    if (read(kTotalSurcharges, value)) lblDocSurchargeSum->setValue(value);
    // A sales receipt uses the items totalizer and a refund uses the refunds one, following the
    // type list.
    if (read(edtReceiptType->currentIndex() == 0 ? kTotalItems : kTotalRefunds, value)) {
        // The sum is the base plus surcharges minus discounts, using the fields as just read, or
        // their old values where a read failed. For example, 100 + 5 − 10 = 95.
        lblDocSum->setValue(value + lblDocSurchargeSum->value() - lblDocDiscountSum->value());
    }
    double paid = 0;
    // Paid is the receipt sum less what is still unpaid. For example, 95 − 35 = 60.
    if (read(kTotalNotPaid, value)) paid = lblDocSum->value() - value;
    // A zero result, or a failed read, falls back to the payments this tester has added.
    lblDocPaySum->setValue(paid != 0 ? paid : session_.paidSum());
}

void TReceiptPage::clearHeader() {
    setPending({});
    session_.clearPaid();
    for (CurrencyEdit* field : {lblDocSum, lblDocDiscountSum, lblDocSurchargeSum, lblDocPaySum}) {
        field->setValue(0);
    }
}

void TReceiptPage::openReceipt() {
    if (wrongState({fptr::PS_MONITOR})) return;
    session_.RefreshPrinterState();
    // The refund type is sent only when the control object's minor version is above 10. Otherwise
    // a refund is opened as a sales receipt and its items go through PrintRecRefund.
    const bool refund = edtReceiptType->currentIndex() == 1;
    printer().put(u"FiscalReceiptType",
                  refund && minorVersion() > 10 ? kReceiptRefund : kReceiptSales);
    // The state is refreshed between steps so that the state label follows each call.
    session_.RefreshPrinterState();
    if (printer().callInt(u"BeginFiscalReceipt", {true}) != 0) return errorBox();
    session_.RefreshPrinterState();
    RefreshReceiptTotals();
}

void TReceiptPage::printItem() {
    if (wrongState({fptr::PS_FISCAL_RECEIPT})) return;
    if (!amountsValid({edtItemPrice, edtItemQuantity, edtItemSum})) return;
    const double price = edtItemPrice->value();
    const double quantity = edtItemQuantity->value();
    // The sum may differ from price × quantity by at most 0.01, plus a margin for floating-point
    // error. For example, 3.33 × 3 = 9.99 against a sum of 10.00 is accepted.
    if (std::fabs(price * quantity - edtItemSum->value()) > 0.01 + 1e-9) {
        showError(QStringLiteral("Сумма не равна цене, умноженной на кол-во"));
        return;
    }
    // The quantity is sent in thousandths. For example, 1.5 gives 1500.
    Variant units(static_cast<std::int32_t>(std::nearbyint(quantity * 1000)));
    Variant vatInfo(0);
    // The rate's leading number is sent only when the list is enabled, not empty, and the printer
    // reports a VAT table. Otherwise 0 is sent.
    if (edtVAT->isEnabled() && edtVAT->count() > 0 && printer().getBool(u"CapHasVatTable")) {
        vatInfo = Variant(leadingNumber(edtVAT->currentText()));
    }
    const std::u16string description = toDeviceText(edtItemDescription->text()).toStdU16String();
    const Currency sum{edtItemSum->currency()};
    const Currency unitPrice{edtItemPrice->currency()};
    std::int32_t result = kExtendedError;
    const int type = edtReceiptType->currentIndex();
    // Sales, and refunds on a control object newer than minor version 10, go through PrintRecItem.
    // Older refunds use PrintRecRefund.
    if (type == 0 || (type == 1 && minorVersion() > 10)) {
        result = printer().callInt(
            u"PrintRecItem", {description, sum, Variant::byRef(units), Variant::byRef(vatInfo),
                              unitPrice, std::u16string()});
    } else if (type == 1) {
        result = printer().callInt(u"PrintRecRefund", {description, sum, Variant::byRef(vatInfo)});
    }
    if (result != 0) return errorBox();
    // A printed item consumes the adjustments waiting in the service object, so the pending note
    // is cleared.
    setPending({});
    session_.RefreshPrinterState();
    RefreshReceiptTotals();
}

void TReceiptPage::applyDiscount(int tag) {
    if (wrongState({fptr::PS_FISCAL_RECEIPT})) return;
    // Only the free-amount button checks the amount field. The preset button still sends its
    // value.
    if (tag == 0 && !amountsValid({edtDiscountSum})) return;
    const int row = rbDiscount->isChecked()    ? 0
                    : rbSurcharge->isChecked() ? 1
                    : rbCoupon->isChecked()    ? 2
                                               : -1;
    const int kind = edtDiscountType->currentIndex();
    // The radio button picks the row and the amount kind picks the column. For example, a
    // surcharge given as a sum reads kAdjustment[1][1].
    Variant type(row >= 0 && kind >= 0 ? kAdjustment[row][kind] : 0);
    Variant sum(Currency{edtDiscountSum->currency()});
    Variant description;
    if (tag == 0) {
        description = Variant(toDeviceText(edtDiscountDescription->text()).toStdU16String());
    } else if (tag == 1) {
        // The preset's number from its list line travels in the description behind a control
        // prefix.
        description = Variant((QChar(27) + QStringLiteral("|aP") +
                               QString::number(leadingNumber(edtInnerDiscount->currentText())))
                                  .toStdU16String());
    } else {
        description = Variant(std::u16string());
    }
    std::int32_t result = kExtendedError;
    // Target 0 adjusts the next item and waits for it, so a success is added to the pending note.
    // Target 1 adjusts the whole receipt at once and leaves the note alone.
    if (edtDiscountTarget->currentIndex() == 0) {
        result = printer().callInt(
            u"PrintRecItemAdjustment",
            {Variant::byRef(type), Variant::byRef(description), Variant::byRef(sum), 0});
        if (result == 0) {
            const QRadioButton* kind = rbSurcharge->isChecked() ? rbSurcharge
                                       : rbCoupon->isChecked()  ? rbCoupon
                                                                : rbDiscount;
            const QString what = tag == 1 ? QStringLiteral("Предустановленная скидка ") +
                                                edtInnerDiscount->currentText()
                                          : kind->text() + QLatin1Char(' ') +
                                                QLocale(QLocale::Russian, QLocale::Russia)
                                                    .toString(edtDiscountSum->value(), 'f', 2) +
                                                edtDiscountSum->suffix();
            // Each successful item adjustment adds its own entry, so several can wait at once.
            setPending(pending_ + QStringList{what});
        }
    } else if (edtDiscountTarget->currentIndex() == 1) {
        result = printer().callInt(
            u"PrintRecSubtotalAdjustment",
            {Variant::byRef(type), Variant::byRef(description), Variant::byRef(sum)});
    }
    if (result != 0) return errorBox();
    RefreshReceiptTotals();
}

void TReceiptPage::addPayment() {
    // Payments are accepted from the first item until the receipt is ending, since partial
    // payments move the printer through these states.
    if (wrongState({fptr::PS_FISCAL_RECEIPT, fptr::PS_FISCAL_RECEIPT_TOTAL,
                    fptr::PS_FISCAL_RECEIPT_ENDING})) {
        return;
    }
    if (!amountsValid({edtPaySum})) return;
    const int payType = edtChequePayType->currentIndex();
    // The receipt total is passed as 0, the typed amount as the payment, and the chosen row's
    // index, as text, as the payment's description.
    if (printer().callInt(u"PrintRecTotal", {Currency{0}, Currency{edtPaySum->currency()},
                                             QString::number(payType).toStdU16String()}) != 0) {
        return errorBox();
    }
    // The session's running sum is only the fallback that RefreshReceiptTotals shows when the
    // register's own figure comes out zero.
    session_.addPaid(edtPaySum->value());
    session_.RefreshPrinterState();
    RefreshReceiptTotals();
}

void TReceiptPage::closeReceipt() {
    if (wrongState({fptr::PS_FISCAL_RECEIPT_ENDING})) return;
    ShowProgress(QStringLiteral("Выполняется регистрация чека"));
    // On failure, errorBox's CheckPrinter also closes the progress window opened above.
    if (printer().callInt(u"EndFiscalReceipt", {false}) != 0) return errorBox();
    // Reads, logs and announces the register's outcome after registration. The returned text is
    // not shown in a box.
    session_.CheckPrinter();
    emit receiptEnded();
    session_.RefreshPrinterState();
    RefreshReceiptTotals();
    HideProgress();
}

void TReceiptPage::cancelReceipt() {
    // Sent in whatever state the printer is in, with no state check. The header and state then
    // follow whatever the printer reports.
    printer().callInt(u"ResetPrinter");
    emit receiptEnded();
    session_.RefreshPrinterState();
    RefreshReceiptTotals();
    // Closes any progress window still up after the reset.
    HideProgress();
}

// A field the rule sets does not run its own rule: one user change settles.
void TReceiptPage::priceOrQuantityChanged() {
    // settling_ stops the sum's own handler from recomputing the price when this change sets the
    // sum.
    if (settling_) return;
    settling_ = true;
    edtItemSum->setValue(roundMoney(edtItemPrice->value() * edtItemQuantity->value()));
    settling_ = false;
}

void TReceiptPage::sumChanged() {
    if (settling_) return;
    const double quantity = edtItemQuantity->value();
    // A zero quantity leaves the price as it is instead of dividing by zero.
    if (quantity == 0) return;
    settling_ = true;
    // For example, a sum of 10.00 over a quantity of 3 sets the price to 3.33. The sum is not
    // recomputed, so it stays 10.00.
    edtItemPrice->setValue(roundMoney(edtItemSum->value() / quantity));
    settling_ = false;
}

void TReceiptPage::discountTargetChanged() {
    lblDiscountTargetHint->setText(
        edtDiscountTarget->itemData(edtDiscountTarget->currentIndex(), Qt::ToolTipRole).toString());
}

void TReceiptPage::setPending(const QStringList& adjustments) {
    // An empty list hides the note. Otherwise all entries show, joined with "; ".
    pending_ = adjustments;
    lblPendingAdjustment->setText(QStringLiteral("Ждёт следующей позиции: ") +
                                  adjustments.join(QStringLiteral("; ")));
    lblPendingAdjustment->setVisible(!adjustments.isEmpty());
}

void TReceiptPage::setVatChoices(const QStringList& choices, bool complete) {
    edtVAT->clear();
    edtVAT->addItems(choices);
    // With an incomplete list the items are replaced but the enabled state is kept. A complete but
    // empty list disables the field, so printItem sends 0.
    if (!complete) return;
    edtVAT->setEnabled(!choices.isEmpty());
    if (!choices.isEmpty()) edtVAT->setCurrentIndex(0);
}

void TReceiptPage::setPresetDiscountChoices(const QStringList& choices, bool complete, bool any) {
    edtInnerDiscount->clear();
    edtInnerDiscount->addItems(choices);
    // Enabled only once the list is complete, and then only if `any` says a preset exists.
    if (complete) edtInnerDiscount->setEnabled(any);
}

void TReceiptPage::discountTypeChanged() {
    // The suffix follows the amount kind. amountsValid strips it again before parsing.
    edtDiscountSum->setSuffix(edtDiscountType->currentIndex() == 0 ? QStringLiteral("%")
                                                                   : QStringLiteral("р."));
}

}  // namespace zirok::tester
