// The toolbar's printing against the real control objects, libzirok.so and
// zirok-emulator: the memo's lines in two font sizes, a barcode and the cut
// reach the tape; a barcode the register cannot take is shown, not lost.
#include "tester/print_page.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "control-objects/opos_control.hpp"
#include "emulator_fixture.hpp"
#include "platform/late_binding.hpp"

using namespace zirok::tester;
using namespace zirok::tester::testing;
using zirok::platform::Variant;
namespace controls = zirok::controls;
namespace platform = zirok::platform;

// init gives every slot a fresh emulator and window with the fiscal printer connected, and cleanup
// destroys them, so no tape or device state carries over between tests.
class PrintPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowOnRegister> window_;

    TPosProbeForm& form() { return window_->form; }
    void click(const char* name) { window_->click(name); }

  private slots:
    // A failed QVERIFY here stops the test function before its body runs.
    void init() {
        window_ = std::make_unique<WindowOnRegister>();
        QVERIFY(window_->reg.ok());
        QVERIFY(window_->connectPrinter());
    }

    void cleanup() { window_.reset(); }

    // Indexes 0 to 22 map to 101 plus the index, so 3 gives 104 and 22 gives 123; index 23 jumps
    // to 131 and index 25 to 201. The index -1, which a combo box has when its text names no item,
    // falls back to 104, the same as index 3.
    void symbologyNumbers() {
        QCOMPARE(TPrintPage::symbology(0), 101);
        QCOMPARE(TPrintPage::symbology(3), 104);
        QCOMPARE(TPrintPage::symbology(22), 123);
        QCOMPARE(TPrintPage::symbology(23), 131);
        QCOMPARE(TPrintPage::symbology(25), 201);
        QCOMPARE(TPrintPage::symbology(-1), 104);  // a typed name of no item
    }

    void textInTwoSizesReachesTheTape() {
        child<QPlainTextEdit>(form(), "PrintMemo")->setPlainText(QStringLiteral("Обычная строка"));
        click("btnPrint");
        // Index 2 switches to the second font size used for the next line.
        child<QComboBox>(form(), "cbbFont")->setCurrentIndex(2);
        child<QPlainTextEdit>(form(), "PrintMemo")->setPlainText(QStringLiteral("КРУПНАЯ СТРОКА"));
        click("btnPrint");
        // Each newTape call returns what the emulator printed since the previous call, so this
        // holds both lines.
        const QString tape = window_->reg.newTape();
        QVERIFY2(tape.contains(QStringLiteral("Обычная строка")), qPrintable(tape));
        QVERIFY2(tape.contains(QStringLiteral("КРУПНАЯ СТРОКА")), qPrintable(tape));
        // Memo2 gets a line for each line the register printed.
        const QString events = child<QPlainTextEdit>(form(), "Memo2")->toPlainText();
        QVERIFY2(events.contains(QStringLiteral("Отпечатана строка \"Обычная строка\"")),
                 qPrintable(events));
        QVERIFY2(events.contains(QStringLiteral("Отпечатана строка \"КРУПНАЯ СТРОКА\"")),
                 qPrintable(events));
        QVERIFY(window_->boxes.boxes.empty());
        // Brings the print page's tab forward so that the screenshot shows it.
        child<QTabWidget>(form(), "cxPageControl1")
            ->setCurrentWidget(child<QWidget>(form(), "cxTabSheet1"));
        screenshot(form(), QStringLiteral("print_page"));
    }

    void aBarcodeAndTheCutReachTheTape() {
        click("btnPrintBarCode");
        // The initial type text "EAN-13" names no item: symbology 104.
        const QString barcode = window_->reg.newTape();
        // The tape shows the barcode's type label ahead of its data.
        QVERIFY2(barcode.contains(QStringLiteral("[EAN-13: 123456789")), qPrintable(barcode));
        click("btnCut");
        const QString cut = window_->reg.newTape();
        // The cut closes a non-fiscal document, whose header is on the tape.
        QVERIFY2(cut.contains(QStringLiteral("НЕФИСКАЛЬНЫЙ ДОКУМЕНТ")), qPrintable(cut));
        // With cutting after a document on, as the device starts, the paper is cut.
        QVERIFY2(cut.contains(QStringLiteral("ОТРЕЗ")), qPrintable(cut));
        QVERIFY(window_->boxes.boxes.empty());
    }

    void badBarcodesAreRefusedBeforeTheRegister_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("message");
        const QString digits = QStringLiteral("Этот штрих-код допускает только цифры");
        const QString ascii = QStringLiteral(
            "Данные штрих-кода могут содержать только латинские буквы, цифры и знаки");
        // "EAN13" is an item of the list, while "EAN-13" below is typed text that names no item
        // and goes out as symbology 104.
        QTest::newRow("empty") << "EAN13"
                               << "" << QStringLiteral("Не заданы данные штрих-кода");
        QTest::newRow("letters in EAN-13") << "EAN13"
                                           << "abcdefghijkl" << digits;
        // The minus sign counts as a non-digit.
        QTest::newRow("negative EAN-13") << "EAN13"
                                         << "-123" << digits;
        QTest::newRow("letters, typed type") << "EAN-13"
                                             << "12a" << digits;
        // Code128 takes only Latin letters, digits and signs, so Cyrillic is refused with a
        // message of its own.
        QTest::newRow("Cyrillic in Code128") << "Code128"
                                             << "штрихкод" << ascii;
    }

    void badBarcodesAreRefusedBeforeTheRegister() {
        QFETCH(QString, type);
        QFETCH(QString, data);
        QFETCH(QString, message);
        auto* kind = child<QComboBox>(form(), "edtBarCodeType");
        // findText returns -1 for text that is not an item, which clears the selection, so the
        // type is then typed in as edit text.
        kind->setCurrentIndex(kind->findText(type));
        if (kind->currentIndex() < 0) kind->setEditText(type);
        auto* field = child<QLineEdit>(form(), "edtBarCode");
        // The field starts with the default barcode data, so it is cleared before typing.
        field->clear();
        typeText(field, data);
        click("btnPrintBarCode");
        QCOMPARE(window_->boxes.boxes.size(), std::size_t{1});
        QCOMPARE(window_->boxes.boxes.front().text, message);
        QCOMPARE(window_->boxes.boxes.front().caption, QStringLiteral("Ошибка"));
        // An empty tape shows the refusal came before any call to the register.
        QCOMPARE(window_->reg.newTape(), QString());
    }

    // "Открыть ящик" and "?" read the register's drawer; so does every
    // StatusUpdateEvent of the drawer, raised here through the callback its
    // service object holds, as the service object raises it.
    void theDrawerCheckBoxFollowsTheDrawer() {
        // Connecting the drawer leaves the printer connected.
        QVERIFY(setDeviceChecked(form(), QStringLiteral("CashDrawer"), true));
        QVERIFY(form().printerConnected());
        auto* open = child<QCheckBox>(form(), "cbDrawerIsOpen");
        QVERIFY(open->isEnabled());
        // The emulated drawer starts closed.
        QVERIFY(!open->isChecked());
        click("btnOpenDrawer");
        QVERIFY(open->isChecked());
        // Closes the emulated drawer behind the form's back, so only the "?" button's read can
        // uncheck the box.
        window_->reg.controlLine("drawer closed");
        click("btnCheckDrawer");
        QVERIFY(!open->isChecked());

        QCOMPARE(form().drawers().items().size(), std::size_t{1});
        std::vector<Variant> none;
        // Reads the service object's callbacks object through a property get with no arguments,
        // the same object the service object raises events through.
        const auto callbacks =
            form()
                .drawers()
                .items()
                .front()
                ->object.dispatch()
                ->invoke(controls::kDispIdServiceCallbacks, platform::kInvokePropertyGet, none)
                .asDispatch();
        QVERIFY(callbacks);
        auto* events = child<QPlainTextEdit>(form(), "Memo2");
        const struct {
            const char* drawer;
            std::int32_t status;  // CASH_SUE_DRAWEROPEN, CASH_SUE_DRAWERCLOSED
            bool checked;
        } steps[] = {{"drawer open", 1, true}, {"drawer closed", 0, false}};
        for (const auto& step : steps) {
            events->clear();
            // The drawer's state is set first, because the box follows what the event handler
            // reads from the register, not the status number.
            window_->reg.controlLine(step.drawer);
            platform::callMethod(*callbacks, u"SOStatusUpdate", {Variant(step.status)});
            QCOMPARE(open->isChecked(), step.checked);
            // The memo was cleared before each step, so it holds only this event's line.
            QCOMPARE(events->toPlainText(), QStringLiteral("OPOS_S_IDLE"));
        }
        QVERIFY(window_->boxes.boxes.empty());
        screenshot(form(), QStringLiteral("drawer_connected"));
    }

    void aLongBarcodeIsCappedAt255Characters() {
        auto* field = child<QLineEdit>(form(), "edtBarCode");
        field->clear();
        typeText(field, QString(300, QLatin1Char('7')));
        // The field's length limit keeps 255 of the 300 characters typed.
        QCOMPARE(field->text().size(), 255);
    }
};

QTEST_MAIN(PrintPageTest)
#include "print_page_test.moc"
