// Cyrillic typed on the tester's pages reaches the paper, the register's
// tables and the service object's discounts as typed, and reads back as
// typed, whichever way the device's CodePage setting has the service object
// convert; writing a table leaves the slots nobody edited as they were.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include "emulator_fixture.hpp"
#include "tester/discount_grid.hpp"

using namespace zirok::tester;
using namespace zirok::tester::testing;

namespace {

const QString kTyped = QStringLiteral("Сыр Российский №5 ёжик Ёлка");
const QString kVatName = QStringLiteral("НДС ёмкий №7");

// The store's lines of one discount slot, from its key to the next key.
std::string slot(const std::string& store, int number) {
    const std::string head = "\\Discounts\\" + std::to_string(number) + "]";
    const std::size_t start = store.find(head);
    if (start == std::string::npos) return {};
    return store.substr(start, store.find('[', start) - start);
}

QString boxTexts(const WindowOnRegister& window) {
    QStringList texts;
    for (const auto& box : window.boxes.boxes) texts << box.text;
    return texts.join(QLatin1Char('\n'));
}

}  // namespace

class TextRoundTripTest : public QObject {
    Q_OBJECT

  private slots:
    void typedTextComesOutAsTyped_data() {
        QTest::addColumn<QString>("codePage");
        QTest::newRow("1251") << "1251";
        QTest::newRow("866") << "866";
    }

    void typedTextComesOutAsTyped() {
        QFETCH(QString, codePage);
        WindowOnRegister window(codePage.toStdString());
        QVERIFY(window.reg.ok());
        // Two slots nobody edits: a name and an amount of four decimals the
        // grid shows with two.
        QVERIFY(window.reg.importReg(
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\Zirok\\"
            "Discounts\\0]\n\"Name\"=\"Скидка постоянного покупателя\"\n\"Type\"=dword:00000001\n"
            "\"Amount\"=hex:40,e2,01,00,00,00,00,00\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\Zirok\\"
            "Discounts\\1]\n\"Name\"=\"Ёлочка «Ъ» ┼\"\n\"Type\"=dword:00000000\n"
            "\"Amount\"=hex:a0,86,01,00,00,00,00,00\n"));
        std::string store;
        QVERIFY(window.reg.zirokctl({"reg", "export"}, &store));
        const std::string kept[] = {slot(store, 0), slot(store, 1)};
        QVERIFY(!kept[0].empty() && !kept[1].empty());
        QVERIFY(window.connectPrinter());
        TPosProbeForm& form = window.form;

        // The tables page: a VAT name and a preset discount typed and written.
        auto* vat = child<QTableWidget>(form, "tblVAT");
        const int last = vat->rowCount() - 1;
        QVERIFY(last >= 0);
        vat->item(last, 1)->setText(kVatName);
        child<QPushButton>(form, "btnSaveVAT")->click();
        auto* discounts = child<TDiscountGrid>(form, "tblDiscount");
        // The store holds names in the form the device prints them.
        if (codePage == QStringLiteral("1251"))
            QCOMPARE(discounts->name(0), QStringLiteral("Скидка постоянного покупателя"));
        discounts->item(2, TDiscountGrid::kName)->setText(kTyped);
        qobject_cast<QComboBox*>(discounts->cellWidget(2, TDiscountGrid::kType))
            ->setCurrentIndex(1);
        discounts->item(2, TDiscountGrid::kValue)->setText(QStringLiteral("1,00"));
        child<QPushButton>(form, "btnWriteDiscount")->click();
        QVERIFY2(window.boxes.boxes.size() == 2,
                 qPrintable(boxTexts(window)));  // the two questions

        // Read back as typed, and the untouched slots byte for byte.
        QCOMPARE(vat->item(last, 1)->text(), kVatName);
        QCOMPARE(discounts->name(2), kTyped);
        QVERIFY(window.reg.zirokctl({"reg", "export"}, &store));
        QCOMPARE(slot(store, 0), kept[0]);
        QCOMPARE(slot(store, 1), kept[1]);

        // The receipt page: an item of that name and VAT rate, the preset
        // discount on the receipt, a typed discount text.
        child<QTabWidget>(form, "cxPageControl1")
            ->setCurrentWidget(child<QWidget>(form, "tabCheque"));
        auto* description = child<QLineEdit>(form, "edtItemDescription");
        description->selectAll();
        typeText(description, kTyped);
        child<QComboBox>(form, "edtVAT")->setCurrentIndex(last);
        // Items print their rate's name as the register stores it.
        zirok::platform::Variant on(1);
        zirok::platform::Variant none(std::u16string{});
        QCOMPARE(form.printer().callInt(u"DirectIO", {188, zirok::platform::Variant::byRef(on),
                                                      zirok::platform::Variant::byRef(none)}),
                 0);
        window.click("btnOpenFiscalDoc");
        window.click("btnPrintRec");
        child<QComboBox>(form, "edtDiscountTarget")->setCurrentIndex(1);
        auto* presets = child<QComboBox>(form, "edtInnerDiscount");
        presets->setCurrentIndex(presets->findText(QStringLiteral("2 - ") + kTyped));
        QVERIFY(presets->currentIndex() >= 0);
        window.click("btnApplyInnerDiscount");
        window.click("btnPayDoc");
        window.click("btnCloseFiscalDoc");
        // A second receipt with a discount text typed on the page.
        window.click("btnOpenFiscalDoc");
        window.click("btnPrintRec");
        child<QComboBox>(form, "edtDiscountType")->setCurrentIndex(1);
        child<QDoubleSpinBox>(form, "edtDiscountSum")->setValue(0.5);
        child<QLineEdit>(form, "edtDiscountDescription")->setText(QStringLiteral("Уценка ёлок"));
        window.click("btnApplyDiscount");
        window.click("btnPayDoc");
        window.click("btnCloseFiscalDoc");
        // The print page.
        form.printMemo().setPlainText(kTyped);
        window.click("btnPrint");
        QVERIFY2(window.boxes.boxes.size() == 2, qPrintable(boxTexts(window)));

        const QString tape = window.reg.newTape();
        for (const QString& line :
             {QStringLiteral("1. ") + kTyped, kVatName, kTyped, QStringLiteral("Уценка ёлок")}) {
            QVERIFY2(tape.contains(line), qPrintable(line + QStringLiteral("\n") + tape));
        }
        QVERIFY2(tape.count(kTyped) >= 4, qPrintable(tape));  // two items, discount, text
    }
};

QTEST_MAIN(TextRoundTripTest)
#include "text_round_trip_test.moc"
