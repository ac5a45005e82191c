// The receipt page against the real control objects, libzirok.so and
// zirok-emulator: a receipt composed step by step reaches the tape with its
// items, adjustments, payments and change; cancelling annuls it; bad input
// is refused before anything reaches the register.
#include "tester/receipt_page.hpp"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>

#include "emulator_fixture.hpp"
#include "layout_checks.hpp"
#include "tester/currency_edit.hpp"

using namespace zirok::tester;
using namespace zirok::tester::testing;

namespace {

// Replaces a field's text as the user does: select all, then type.
void retype(QWidget* field, const QString& text) {
    // The selection lets the single Backspace erase the whole text. Spin boxes and line edits are
    // covered; any other widget gets the Backspace with no selection.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) spin->selectAll();
    if (auto* line = qobject_cast<QLineEdit*>(field)) line->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    typeText(field, text);
}

}  // namespace

// Each slot starts from a fresh emulator and window with the printer connected and the receipt tab
// current; cleanup destroys them, so no receipt stays open between tests.
class ReceiptPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowOnRegister> window_;

    TPosProbeForm& form() { return window_->form; }
    void click(const char* name) { window_->click(name); }
    // Totals are read as doubles and compared exactly, for example 29.00.
    double total(const char* name) { return child<CurrencyEdit>(form(), name)->value(); }

  private slots:
    void init() {
        window_ = std::make_unique<WindowOnRegister>();
        QVERIFY(window_->reg.ok());
        QVERIFY(window_->connectPrinter());
        // Brings the receipt tab forward before each test.
        child<QTabWidget>(form(), "cxPageControl1")
            ->setCurrentWidget(child<QWidget>(form(), "tabCheque"));
    }

    void cleanup() { window_.reset(); }

    void aReceiptComposedStepByStepIsPrintedWithItsChange() {
        // The description is set before the receipt opens, and the item printed below takes it.
        retype(child<QLineEdit>(form(), "edtItemDescription"), QStringLiteral("Хлеб ржаной"));
        click("btnOpenFiscalDoc");
        QCOMPARE(child<QLabel>(form(), "edtPrinterState")->text(),
                 QStringLiteral("FPTR_PS_FISCAL_RECEIPT"));

        // 1.00 off the next item, which then goes out as three at 10.00.
        child<QComboBox>(form(), "edtDiscountType")->setCurrentIndex(1);
        retype(child<CurrencyEdit>(form(), "edtDiscountSum"), QStringLiteral("1"));
        // With the target still on the item, the discount waits for the next item instead of
        // reaching the register now.
        click("btnApplyDiscount");
        retype(child<QDoubleSpinBox>(form(), "edtItemQuantity"), QStringLiteral("3"));
        // The default price of 10.00 times 3 gives the 30.00 sum.
        QCOMPARE(child<CurrencyEdit>(form(), "edtItemSum")->value(), 30.00);
        click("btnPrintRec");
        // 30.00 minus the 1.00 waiting discount gives 29.00.
        QCOMPARE(total("lblDocSum"), 29.00);
        QCOMPARE(total("lblDocDiscountSum"), 1.00);

        // 0.50 off the receipt, with its own text.
        child<QComboBox>(form(), "edtDiscountTarget")->setCurrentIndex(1);
        // The comma is the decimal separator, so "0,5" is 0.50, which makes 28.50 total and 1.50
        // of discounts.
        retype(child<CurrencyEdit>(form(), "edtDiscountSum"), QStringLiteral("0,5"));
        retype(child<QLineEdit>(form(), "edtDiscountDescription"),
               QStringLiteral("Скидка постоянного клиента"));
        click("btnApplyDiscount");
        QCOMPARE(total("lblDocSum"), 28.50);
        QCOMPARE(total("lblDocDiscountSum"), 1.50);

        // 10.00 by card, 20.00 in cash: 1.50 change.
        child<QComboBox>(form(), "edtChequePayType")->setCurrentIndex(1);
        // The payment field still holds its default of 10.00, paid here by card.
        click("btnPayDoc");
        QCOMPARE(total("lblDocPaySum"), 10.00);
        child<QComboBox>(form(), "edtChequePayType")->setCurrentIndex(0);
        retype(child<CurrencyEdit>(form(), "edtPaySum"), QStringLiteral("20"));
        // Cash of 20 brings payments to 30.00, past the 28.50 total, so the receipt moves to its
        // ending state with 1.50 change.
        click("btnPayDoc");
        QCOMPARE(child<QLabel>(form(), "edtPrinterState")->text(),
                 QStringLiteral("FPTR_PS_FISCAL_RECEIPT_ENDING"));
        QCOMPARE(form().paidSum(), 30.00);
        QVERIFY(window_->boxes.boxes.empty());

        click("btnCloseFiscalDoc");
        const QString tape = window_->reg.newTape();
        // Each line is matched with its exact padding, so a change in column layout fails here.
        for (const char* line :
             {"1. Хлеб ржаной", "   3.000 x 10.00                          =30.00",
              "   СКИДКА                                  -1.00",
              "Скидка постоянного клиента                 -0.50",
              "ИТОГ                                      =28.50",
              "БЕЗНАЛИЧНЫМИ                              =10.00",
              "НАЛИЧНЫМИ                                 =20.00",
              "СДАЧА                                      =1.50"}) {
            QVERIFY2(tape.contains(QString::fromUtf8(line)), qPrintable(tape));
        }
        // After closing, the state returns to monitor and every total is reset.
        QCOMPARE(child<QLabel>(form(), "edtPrinterState")->text(),
                 QStringLiteral("FPTR_PS_MONITOR"));
        QCOMPARE(total("lblDocSum"), 0.0);
        QCOMPARE(form().paidSum(), 0.0);
        QVERIFY(window_->boxes.boxes.empty());
        screenshot(form(), QStringLiteral("receipt_page"));
    }

    // A percentage typed once the field has held a sum (its suffix then
    // turns from "р." to "%") is the percentage the register applies: 10 %
    // of a 29.00 receipt is 2.90, not the 1 % of the sum typed before it.
    void aTypedPercentageIsThePercentageApplied_data() {
        QTest::addColumn<bool>("surcharge");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("line");  // the adjustment on the tape
        QTest::addColumn<QString>("total");
        // The receipt is 3 × 10.00 minus a 1.00 item discount, 29.00; 10 % of it is 2.90, leaving
        // 26.10. The patterns match whole tape lines, with " +" for the padding.
        QTest::newRow("10 % off") << false << "10"
                                  << "^Скидка +-2\\.90$"
                                  << "^ИТОГ +=26\\.10$";
        // 12.5 % of 29.00 is 3.625, printed as +3.63 and giving 32.63; "\\+" is a literal plus.
        QTest::newRow("12,5 % on") << true << "12,5"
                                   << "^Наценка +\\+3\\.63$"
                                   << "^ИТОГ +=32\\.63$";
    }

    void aTypedPercentageIsThePercentageApplied() {
        QFETCH(bool, surcharge);
        QFETCH(QString, typed);
        QFETCH(QString, line);
        QFETCH(QString, total);
        click("btnOpenFiscalDoc");
        child<QComboBox>(form(), "edtDiscountType")->setCurrentIndex(1);
        // This sum of 1 is what the field holds before the percentage is typed, which is the case
        // the test is about.
        retype(child<CurrencyEdit>(form(), "edtDiscountSum"), QStringLiteral("1"));
        click("btnApplyDiscount");
        retype(child<QDoubleSpinBox>(form(), "edtItemQuantity"), QStringLiteral("3"));
        click("btnPrintRec");

        child<QComboBox>(form(), "edtDiscountTarget")->setCurrentIndex(1);
        // Index 0 is the percentage, and the radio button picks discount or surcharge.
        child<QComboBox>(form(), "edtDiscountType")->setCurrentIndex(0);
        child<QRadioButton>(form(), surcharge ? "rbSurcharge" : "rbDiscount")->setChecked(true);
        retype(child<CurrencyEdit>(form(), "edtDiscountSum"), typed);
        click("btnApplyDiscount");
        // 40 covers either total, so the receipt can close.
        retype(child<CurrencyEdit>(form(), "edtPaySum"), QStringLiteral("40"));
        click("btnPayDoc");
        click("btnCloseFiscalDoc");
        QVERIFY(window_->boxes.boxes.empty());

        const QString tape = window_->reg.newTape();
        const auto printed = [&tape](const QString& pattern) {
            return QRegularExpression(pattern, QRegularExpression::MultilineOption)
                .match(tape)
                .hasMatch();
        };
        QVERIFY2(printed(line), qPrintable(tape));
        QVERIFY2(printed(total), qPrintable(tape));
    }

    // At the window's designed size the page fits its half across, also
    // with a preset discount whose name is as long as the table allows.
    void thePageFitsItsHalfOfTheWindow() {
        // The preset gets a 150-character name, as long as the table allows, to stress the page's
        // width.
        child<QComboBox>(form(), "edtInnerDiscount")
            ->addItem(QStringLiteral("15 - ") + QString(150, QChar(0x0416)));
        child<QComboBox>(form(), "edtInnerDiscount")->setCurrentIndex(0);
        // Lets the combo box and layout resize before anything is measured.
        QCoreApplication::processEvents();
        auto* area = child<QWidget>(form(), "tabCheque")->findChild<QScrollArea*>();
        QVERIFY(area);
        const QStringList cut = controlsCutOff(*area);
        // The screenshots are taken before the assertion, so a failing run still leaves them.
        screenshot(form(), QStringLiteral("receipt_page_fit"));
        screenshot(*area->widget(), QStringLiteral("receipt_page_whole"));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    // An item adjustment waits for the next item: the header says so from
    // the moment it is applied until an item takes it, or the receipt ends.
    void aPendingItemAdjustmentIsShownUntilAnItemTakesIt() {
        auto* pending = child<QLabel>(form(), "lblPendingAdjustment");
        // With the default item target, the hint says that the adjustment goes to the next item.
        QCOMPARE(child<QLabel>(form(), "lblDiscountTargetHint")->text(),
                 QStringLiteral("Применится к следующей напечатанной позиции"));
        click("btnOpenFiscalDoc");
        QVERIFY(!pending->isVisible());
        child<QComboBox>(form(), "edtDiscountType")->setCurrentIndex(1);
        retype(child<CurrencyEdit>(form(), "edtDiscountSum"), QStringLiteral("1"));
        click("btnApplyDiscount");
        QVERIFY(pending->isVisible());
        // The text shows the adjustment's kind and its amount, with a comma decimal and the
        // currency suffix.
        QCOMPARE(pending->text(), QStringLiteral("Ждёт следующей позиции: Скидка 1,00р."));
        screenshot(form(), QStringLiteral("receipt_page_pending_adjustment"));
        // The item takes the waiting discount, so the label hides and the 1.00 shows in the
        // discount total.
        click("btnPrintRec");
        QVERIFY(!pending->isVisible());
        QCOMPARE(total("lblDocDiscountSum"), 1.00);

        // The discount fields still hold the same 1.00, so applying again makes it wait once more.
        click("btnApplyDiscount");
        QVERIFY(pending->isVisible());
        QVERIFY(window_->boxes.boxes.empty());
        // Cancelling the receipt drops the waiting adjustment too.
        click("btnZeroFiscalDoc");
        QVERIFY(!pending->isVisible());
        child<QComboBox>(form(), "edtDiscountTarget")->setCurrentIndex(1);
        QCOMPARE(child<QLabel>(form(), "lblDiscountTargetHint")->text(),
                 QStringLiteral("Применится ко всему чеку сразу"));
    }

    void cancellingAnnulsTheReceipt() {
        click("btnOpenFiscalDoc");
        // One item at the default quantity of 1 and price of 10.00.
        click("btnPrintRec");
        QCOMPARE(total("lblDocSum"), 10.00);
        click("btnZeroFiscalDoc");
        const QString tape = window_->reg.newTape();
        QVERIFY2(tape.contains(QStringLiteral("*** ДОКУМЕНТ АННУЛИРОВАН ***")), qPrintable(tape));
        // An annulled receipt has no total line.
        QVERIFY2(!tape.contains(QStringLiteral("ИТОГ")), qPrintable(tape));
        QCOMPARE(child<QLabel>(form(), "edtPrinterState")->text(),
                 QStringLiteral("FPTR_PS_MONITOR"));
        QCOMPARE(total("lblDocSum"), 0.0);
    }

    // No receipt is open, so each button is refused with its own box and nothing is printed.
    void aButtonInTheWrongStateCallsNothing() {
        click("btnPrintRec");
        click("btnPayDoc");
        click("btnCloseFiscalDoc");
        QCOMPARE(window_->boxes.boxes.size(), std::size_t{3});
        for (const auto& box : window_->boxes.boxes) {
            QCOMPARE(box.text, QStringLiteral("Не верное состояние фискального принтера"));
            QCOMPARE(box.caption, QStringLiteral("Ошибка"));
        }
        QCOMPARE(window_->reg.newTape(), QString());
    }

    void badInputIsRefusedBeforeTheRegister_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        // The field's text after typing, or empty when the message decides.
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("message");
        const QString range = QStringLiteral(": нужно число от 0,00 до 999999999,99");
        const QString price = QStringLiteral("Неверное значение поля \"Цена\"") + range;
        QTest::newRow("empty price") << "edtItemPrice"
                                     << ""
                                     << "btnPrintRec"
                                     << "" << price;
        QTest::newRow("letters in price") << "edtItemPrice"
                                          << "abc"
                                          << "btnPrintRec"
                                          << "" << price;
        QTest::newRow("Cyrillic in price") << "edtItemPrice"
                                           << "десять"
                                           << "btnPrintRec"
                                           << "" << price;
        // The minus sign and the digits past the range are refused as typed.
        QTest::newRow("negative price") << "edtItemPrice"
                                        << "-5"
                                        << "btnPrintRec"
                                        << "5р." << QString();
        // The field takes at most nine integer digits, matching the 999999999,99 upper bound.
        QTest::newRow("price beyond range") << "edtItemPrice"
                                            << "99999999999999999999"
                                            << "btnPrintRec"
                                            << "999999999р." << QString();
        // The quantity has three decimals and its own range.
        QTest::newRow("empty quantity")
            << "edtItemQuantity"
            << ""
            << "btnPrintRec"
            << ""
            << QStringLiteral(
                   "Неверное значение поля \"Кол-во\": нужно число от 0,000 до 999999,999");
        // Zero quantity makes the sum follow to 0; the test then types 5 back, so that the sum no
        // longer equals price times quantity.
        QTest::newRow("quantity zero, sum typed back")
            << "edtItemQuantity"
            << "0"
            << "btnPrintRec"
            << "" << QStringLiteral("Сумма не равна цене, умноженной на кол-во");
        QTest::newRow("letters in discount")
            << "edtDiscountSum"
            << "abc"
            << "btnApplyDiscount"
            << "" << QStringLiteral("Неверное значение поля \"Величина скидки\"") + range;
        QTest::newRow("empty payment")
            << "edtPaySum"
            << ""
            << "btnPayDoc"
            << "" << QStringLiteral("Неверное значение поля \"Сумма оплаты\"") + range;
        // The minus sign alone is refused by the field, which leaves it empty.
        QTest::newRow("negative payment")
            << "edtPaySum"
            << "-"
            << "btnPayDoc"
            << "" << QStringLiteral("Неверное значение поля \"Сумма оплаты\"") + range;
    }

    void badInputIsRefusedBeforeTheRegister() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(QString, kept);
        QFETCH(QString, message);
        click("btnOpenFiscalDoc");
        // Drains the tape printed on opening, so that only this test's output counts.
        window_->reg.newTape();
        // Drops any box left from opening, so that the count below is the refusal's alone.
        window_->boxes.boxes.clear();
        auto* edit = child<QDoubleSpinBox>(form(), field.toLatin1().constData());
        retype(edit, typed);
        if (!kept.isEmpty()) {
            // Spaces and no-break spaces, used to group digits, are removed before comparing.
            QCOMPARE(edit->text().remove(QChar(0x00A0)).remove(QLatin1Char(' ')), kept);
            return;
        }
        if (field == QStringLiteral("edtItemQuantity") && typed == QStringLiteral("0")) {
            // The sum follows the quantity to 0; the user types one back.
            retype(child<CurrencyEdit>(form(), "edtItemSum"), QStringLiteral("5"));
        }
        child<QPushButton>(form(), button.toLatin1().constData())->click();
        QCOMPARE(window_->boxes.boxes.size(), std::size_t{1});
        QCOMPARE(window_->boxes.boxes.front().text, message);
        QCOMPARE(window_->boxes.boxes.front().caption, QStringLiteral("Ошибка"));
        // Every total is still zero and the receipt is still open after the refusal.
        QCOMPARE(total("lblDocSum"), 0.0);
        QCOMPARE(total("lblDocDiscountSum"), 0.0);
        QCOMPARE(form().paidSum(), 0.0);
        QCOMPARE(child<QLabel>(form(), "edtPrinterState")->text(),
                 QStringLiteral("FPTR_PS_FISCAL_RECEIPT"));
        // Nothing reached the register: the receipt still has no line.
        click("btnZeroFiscalDoc");
        // Cancelling prints the receipt; with no item line "1. " on it, no item reached the
        // register.
        QVERIFY(!window_->reg.newTape().contains(QStringLiteral("1. ")));
    }

    // A receipt left open with an item and a payment, then the printer
    // unchecked and checked again: the header starts from nothing.
    void aReconnectedPrinterStartsWithAnEmptyHeader() {
        click("btnOpenFiscalDoc");
        click("btnPrintRec");
        click("btnPayDoc");
        // An item and the default payment were both taken, so the totals are non-zero before the
        // reconnect.
        QVERIFY(total("lblDocSum") > 0);
        QVERIFY(total("lblDocPaySum") > 0);
        QVERIFY(form().paidSum() > 0);
        QVERIFY(setDeviceChecked(form(), QStringLiteral("FiscalPrinter"), false));
        // Checking the printer again reconnects it, and every total field is then back at zero.
        QVERIFY(window_->connectPrinter());
        for (const char* field :
             {"lblDocSum", "lblDocDiscountSum", "lblDocSurchargeSum", "lblDocPaySum"}) {
            QVERIFY2(total(field) == 0.0, field);
        }
        QCOMPARE(form().paidSum(), 0.0);
    }

    void aDescriptionIsCappedAt255Characters() {
        click("btnOpenFiscalDoc");
        auto* description = child<QLineEdit>(form(), "edtItemDescription");
        retype(description, QString(300, QChar(0x0416)));
        // The field keeps the first 255 of the 300 characters.
        QCOMPARE(description->text(), QString(255, QChar(0x0416)));
        click("btnPrintRec");
        // More than the register takes: the item call itself says so.
        QCOMPARE(window_->boxes.boxes.size(), std::size_t{1});
        // The field allows 255 characters but the register takes at most 128, so the item call
        // reports this and no item is added.
        QCOMPARE(
            window_->boxes.boxes.front().text,
            QStringLiteral("Поле Description длиной 255 символов, ККТ принимает не больше 128"));
        QCOMPARE(total("lblDocSum"), 0.0);
        // The receipt is annulled, which returns the state to monitor.
        click("btnZeroFiscalDoc");
        QVERIFY(window_->reg.newTape().contains(QStringLiteral("*** ДОКУМЕНТ АННУЛИРОВАН ***")));
        QCOMPARE(child<QLabel>(form(), "edtPrinterState")->text(),
                 QStringLiteral("FPTR_PS_MONITOR"));
    }
};

QTEST_MAIN(ReceiptPageTest)
#include "receipt_page_test.moc"
