// The VAT rate and preset discount tables against the real control objects,
// libzirok.so and zirok-emulator: read at connect, edited in the grid and
// written into the register and the registry store; bad cells refused with
// nothing written.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "emulator_fixture.hpp"
#include "tester/discount_grid.hpp"

using namespace zirok::tester;
using namespace zirok::tester::testing;

// Each test slot gets its own WindowOnRegister from init and drops it in cleanup, so edits written
// by one test never show up in the next; the helpers below reach the form's widgets through that
// window by object name.
class TablesPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowOnRegister> window_;

    // The accessors look the tables up again on every call, so they follow whichever form the
    // current window holds.
    TPosProbeForm& form() { return window_->form; }
    QTableWidget* vat() { return child<QTableWidget>(form(), "tblVAT"); }
    TDiscountGrid* discounts() { return child<TDiscountGrid>(form(), "tblDiscount"); }
    // The text a cell's editor commits.
    void edit(QTableWidget* table, int row, int column, const QString& text) {
        table->setCurrentCell(row, column);
        table->item(row, column)->setText(text);
    }
    // The result of the zirokctl call is not checked; callers compare or search the returned text
    // as it stands, so an empty result fails their checks.
    std::string registry() {
        std::string out;
        window_->reg.zirokctl({"reg", "export"}, &out);
        return out;
    }
    // A QVERIFY here returns from this helper only, not from the calling test, so the test carries
    // on after a failed reconnect.
    void connectPrinter() {
        QVERIFY(setDeviceChecked(form(), QStringLiteral("FiscalPrinter"), true));
        QVERIFY(form().printerConnected());
    }

  private slots:
    // A failure here fails the test before its body runs, so each body can assume a connected
    // printer with both tables already read.
    void init() {
        window_ = std::make_unique<WindowOnRegister>();
        QVERIFY(window_->reg.ok());
        QVERIFY(window_->connectPrinter());
    }

    // Destroying the window here, not at the end of the body, also runs after a failed or skipped
    // test.
    void cleanup() { window_.reset(); }

    void theTablesAreReadAtConnect() {
        QVERIFY(vat()->rowCount() > 0);
        // The preset discount grid always shows sixteen slots after a connect, while the VAT table
        // only needs some row.
        QCOMPARE(discounts()->rowCount(), 16);
        auto* pages = child<QTabWidget>(form(), "cxPageControl1");
        pages->setCurrentWidget(child<QWidget>(form(), "tabVATTable"));
        screenshot(form(), QStringLiteral("vat_table_page"));
        pages->setCurrentWidget(child<QWidget>(form(), "tabInnerDiscount"));
        screenshot(form(), QStringLiteral("preset_discount_page"));
    }

    // The VAT columns carry Russian captions over the table's field names;
    // a number typed into a rate or a discount shows in its column's format
    // while the cell keeps the text typed, which is what gets written.
    void typedNumbersShowInTheirColumnsFormat() {
        // Each header item carries two things: the visible caption as its text and the table's
        // field name under Qt::UserRole.
        QStringList captions;
        QStringList fields;
        for (int column = 0; column < vat()->columnCount(); ++column) {
            captions << vat()->horizontalHeaderItem(column)->text();
            fields << vat()->horizontalHeaderItem(column)->data(Qt::UserRole).toString();
        }
        QCOMPARE(captions, (QStringList{"Ид.", "Наименование", "Ставка"}));
        QCOMPARE(fields, (QStringList{"vatID", "vatName", "vatValue"}));

        // Each case types into row 0 and checks two things: what the column's delegate would
        // display, and the raw text left in the item. For example, "12.25%" shows as "12,2500%",
        // and "1500" shows with a no-break space as the thousands separator.
        const struct {
            QTableWidget* table;
            int column;
            const char* typed;
            const char* shown;
        } cases[] = {
            {vat(), 2, "7,5", "7,5000%"},      {vat(), 2, "12.25%", "12,2500%"},
            {vat(), 2, "семь", "семь"},  // no number: as typed, the write names it
            {discounts(), 3, "12,5", "12,50"}, {discounts(), 3, "1500", "1\u00A0500,00"},
        };
        for (const auto& c : cases) {
            edit(c.table, 0, c.column, QString::fromUtf8(c.typed));
            const QModelIndex index = c.table->model()->index(0, c.column);
            // The display format is taken from the delegate for that exact index, with the table's
            // own locale, so per-column delegates are what is being checked.
            auto* delegate =
                qobject_cast<QStyledItemDelegate*>(c.table->itemDelegateForIndex(index));
            QVERIFY(delegate);
            QCOMPARE(delegate->displayText(index.data(), c.table->locale()),
                     QString::fromUtf8(c.shown));
            QCOMPARE(c.table->item(0, c.column)->text(), QString::fromUtf8(c.typed));
        }
        // The last VAT case left "семь" in the rate cell; a number is typed back so the screenshot
        // shows a formatted rate.
        edit(vat(), 0, 2, QStringLiteral("7,5"));
        auto* pages = child<QTabWidget>(form(), "cxPageControl1");
        pages->setCurrentWidget(child<QWidget>(form(), "tabVATTable"));
        screenshot(form(), QStringLiteral("vat_table_edited"));
    }

    // A service object without the vendor DirectIO commands for names and
    // preset discounts cannot take the tables; nothing to check then.
    bool noDirectIO() {
        for (const auto& box : window_->boxes.boxes) {
            if (box.text.startsWith(QStringLiteral("DirectIO 16"))) return true;
        }
        return false;
    }

    void anEditedRateAndDiscountReachTheRegisterAndTheRegistry() {
        // The last VAT row is the one edited; the same index is later used to check the matching
        // entry in the edtVAT combo.
        const int last = vat()->rowCount() - 1;
        edit(vat(), last, 1, QStringLiteral("НДС особый"));
        edit(vat(), last, 2, QStringLiteral("7,5"));
        child<QPushButton>(form(), "btnSaveVAT")->click();
        // The skip is checked only after the click, because the missing-command box appears only
        // when a write is tried.
        if (noDirectIO()) QSKIP("the service object of this build has no DirectIO 161-164");
        // The single box is the confirmation question; no error box follows it.
        QCOMPARE(window_->boxes.boxes.size(), std::size_t{1});
        QCOMPARE(window_->boxes.boxes.front().text,
                 QStringLiteral("Перезаписать таблицу налоговых ставок?"));

        edit(discounts(), 5, 1, QStringLiteral("Скидка пенсионерам"));
        edit(discounts(), 5, 3, QStringLiteral("12,5"));
        child<QPushButton>(form(), "btnWriteDiscount")->click();
        if (noDirectIO()) QSKIP("the service object of this build has no DirectIO 161-164");
        // The count is cumulative over both writes: one question for the rates and one for the
        // discounts.
        QCOMPARE(window_->boxes.boxes.size(), std::size_t{2});
        QCOMPARE(window_->boxes.boxes.back().text,
                 QStringLiteral("Перезаписать таблицу предустановленных скидок?"));

        // A fresh connect reads both back from the register and the service object.
        QVERIFY(setDeviceChecked(form(), QStringLiteral("FiscalPrinter"), false));
        // Reconnecting rereads both tables from the device, so the rate now comes back formatted
        // as "7,5000%" rather than as the typed "7,5".
        connectPrinter();
        QCOMPARE(vat()->item(last, 2)->text(), QStringLiteral("7,5000%"));
        QCOMPARE(vat()->item(last, 1)->text(), QStringLiteral("НДС особый"));
        // The combo entries have the form "<index> - <name>", built from the reread VAT names.
        QCOMPARE(child<QComboBox>(form(), "edtVAT")->itemText(last),
                 QString::number(last) + QStringLiteral(" - НДС особый"));
        QCOMPARE(discounts()->item(5, 1)->text(), QStringLiteral("Скидка пенсионерам"));
        QCOMPARE(discounts()->item(5, 3)->text(), QStringLiteral("12,50"));
        QVERIFY(child<QComboBox>(form(), "edtInnerDiscount")
                    ->findText(QStringLiteral("5 - Скидка пенсионерам")) >= 0);
        const std::string store = registry();
        // The exported store must hold a Discounts\5 key with exactly these Amount bytes.
        QVERIFY2(store.find("Discounts\\5]") != std::string::npos, store.c_str());
        QVERIFY2(store.find("\"Amount\"=hex:48,e8,01,00,00,00,00,00") != std::string::npos,
                 store.c_str());
        // Disconnecting and reconnecting added no further box.
        QCOMPARE(window_->boxes.boxes.size(), std::size_t{2});
    }

    // Type index 1 means an amount and index 0 means a percentage. On the 10.00 item, an amount of
    // 2,5 gives a line of -2.50 and a total of 7.50, and 10 percent gives -1.00 and 9.00.
    void anEditedPresetDiscountIsTheOneAReceiptApplies_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("total");
        QTest::newRow("amount") << 1 << "2,5"
                                << "-2.50"
                                << "=7.50";
        QTest::newRow("percentage") << 0 << "10"
                                    << "-1.00"
                                    << "=9.00";
    }

    // Slot 3 is edited and written, then chosen on the receipt page for a
    // 10.00 item: the register takes off what the table now says.
    void anEditedPresetDiscountIsTheOneAReceiptApplies() {
        QFETCH(int, type);
        QFETCH(QString, value);
        QFETCH(QString, line);
        QFETCH(QString, total);
        edit(discounts(), 3, 1, QStringLiteral("Скидка юбилейная"));
        // The type column is a combo box set as the cell widget, not an item, so it is set through
        // its index.
        qobject_cast<QComboBox*>(discounts()->cellWidget(3, 2))->setCurrentIndex(type);
        edit(discounts(), 3, 3, value);
        child<QPushButton>(form(), "btnWriteDiscount")->click();
        QCOMPARE(window_->boxes.boxes.size(), std::size_t{1});  // the question only

        child<QTabWidget>(form(), "cxPageControl1")
            ->setCurrentWidget(child<QWidget>(form(), "tabCheque"));
        // The text of this first call is dropped; the second call below returns the text that is
        // searched.
        window_->reg.newTape();
        child<QPushButton>(form(), "btnOpenFiscalDoc")->click();
        child<QPushButton>(form(), "btnPrintRec")->click();
        // The preset is found by its "<slot> - <name>" text, so the combo must already hold the
        // name just written.
        auto* presets = child<QComboBox>(form(), "edtInnerDiscount");
        presets->setCurrentIndex(presets->findText(QStringLiteral("3 - Скидка юбилейная")));
        QVERIFY(presets->currentIndex() >= 0);
        child<QPushButton>(form(), "btnApplyInnerDiscount")->click();
        child<QPushButton>(form(), "btnPayDoc")->click();
        child<QPushButton>(form(), "btnCloseFiscalDoc")->click();
        // The whole receipt added no box beyond the write's question.
        QCOMPARE(window_->boxes.boxes.size(), std::size_t{1});
        const QString tape = window_->reg.newTape();
        bool found = false;
        // A match needs the discount name and the expected amount at the end of the same printed
        // line, after trimming.
        for (const QString& printed : tape.split(QLatin1Char('\n'))) {
            found = found || (printed.contains(QStringLiteral("Скидка юбилейная")) &&
                              printed.trimmed().endsWith(line));
        }
        QVERIFY2(found, qPrintable(tape));
        // The pattern allows any run of spaces between the total caption and the amount.
        QVERIFY2(tape.contains(QRegularExpression(QStringLiteral("ИТОГ +") + total)),
                 qPrintable(tape));
    }

    // The navigator: a slot deleted from the grid, a record appended in its
    // place through the empty row, edited, posted and written; a change taken
    // back with the cancel button; an appended record cancelled again.
    void theNavigatorAppendsEditsAndDeletesRecords() {
        child<QTabWidget>(form(), "cxPageControl1")
            ->setCurrentWidget(child<QWidget>(form(), "tabInnerDiscount"));
        auto* grid = discounts();
        auto* bar = child<QWidget>(form(), "DiscountNavigator");
        QStringList hints;
        // The expected order is the order in which findChildren returns the navigator's tool
        // buttons.
        for (auto* b : bar->findChildren<QToolButton*>()) hints << b->toolTip();
        QCOMPARE(hints, (QStringList{"Первая строка", "Предыдущая строка", "Следующая строка",
                                     "Последняя строка", "Удалить строку", "Редактировать строку",
                                     "Записать строку", "Отменить редактирование строки"}));
        // Each navigator press first checks that the button is enabled, then clicks it and
        // processes events so the grid's state has settled before the next check.
        auto nav = [&](const char* name) {
            auto* b = child<QToolButton>(form(), name);
            QVERIFY2(b->isEnabled(), name);
            b->click();
            QCoreApplication::processEvents();
        };
        // This lists the ids of the records only, not the grid rows, so the empty append row never
        // appears in it.
        auto ids = [&] {
            QStringList out;
            for (int row = 0; row < grid->recordCount(); ++row)
                out << QString::number(grid->id(row));
            return out.join(QLatin1Char(' '));
        };
        // A real mouse click on the cell's centre goes through the viewport, so the grid's click
        // handling runs, including appending from the empty row.
        auto clickRow = [&](int row, int column) {
            const QRect at = grid->visualRect(grid->model()->index(row, column));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at.center());
            QCoreApplication::processEvents();
        };
        // The editor open on the current cell must be a QLineEdit; selectAll makes the typed text
        // replace what it held.
        auto typeIntoEditor = [&](const QString& text) {
            auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex()));
            QVERIFY(editor);
            editor->selectAll();
            typeText(editor, text);
        };
        // Sixteen records: no empty row to append with.
        QCOMPARE(grid->rowCount(), 16);
        // When all sixteen slots hold records, no empty append row is shown.
        QVERIFY(!grid->newRowShown());

        // Deleting record 5 frees its slot. The empty row then takes the last grid row, 15, and
        // writing stays enabled.
        clickRow(5, 1);
        nav("navDelete");
        QCOMPARE(ids(), QStringLiteral("0 1 2 3 4 6 7 8 9 10 11 12 13 14 15"));
        QVERIFY(grid->newRowShown());
        QCOMPARE(grid->item(15, 0)->text(), QStringLiteral("Нажмите сдесь что бы добавить запись"));
        QVERIFY(child<QPushButton>(form(), "btnWriteDiscount")->isEnabled());

        // The empty row appends a record in the freed slot, percentage 0,
        // its name open for typing.
        clickRow(15, 1);
        // The appended record takes the freed id 5 and sits in row 5, in id order, not at the end
        // of the grid.
        QCOMPARE(ids(), QStringLiteral("0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"));
        QVERIFY(!grid->newRowShown());
        QCOMPARE(grid->currentRow(), 5);
        QCOMPARE(grid->type(5), 0);
        QCOMPARE(grid->value(5), QStringLiteral("0,00"));
        QVERIFY(child<QToolButton>(form(), "navCancel")->isEnabled());
        typeIntoEditor(QStringLiteral("Скидка новая"));
        nav("navPost");
        QCOMPARE(grid->name(5), QStringLiteral("Скидка новая"));
        // After posting there is nothing pending, so Post is disabled.
        QVERIFY(!child<QToolButton>(form(), "navPost")->isEnabled());
        grid->setCurrentCell(5, 3);
        nav("navEdit");
        typeIntoEditor(QStringLiteral("7,5"));
        nav("navPost");
        // The posted value stays as typed; after a write and reread it shows as "7,50".
        QCOMPARE(grid->value(5), QStringLiteral("7,5"));

        // A change taken back restores the record as it was posted.
        clickRow(2, 1);
        nav("navEdit");
        typeIntoEditor(QStringLiteral("Черновик"));
        nav("navCancel");
        // Cancel restores the name posted before the edit, which for slot 2 is empty.
        QCOMPARE(grid->name(2), QString());
        nav("navFirst");
        QCOMPARE(grid->currentRow(), 0);
        nav("navLast");
        QCOMPARE(grid->currentRow(), 15);
        QVERIFY(!child<QToolButton>(form(), "navNext")->isEnabled());

        // An appended record cancelled, and one left untouched, go away again.
        nav("navDelete");
        clickRow(15, 1);
        QCOMPARE(grid->recordCount(), 16);
        nav("navCancel");
        QCOMPARE(grid->recordCount(), 15);
        clickRow(15, 1);
        QCOMPARE(grid->recordCount(), 16);
        // Moving to another row drops an appended record that was never edited.
        clickRow(0, 1);
        QCOMPARE(grid->recordCount(), 15);
        // Escape closes the editor, a second one takes the appended record back.
        clickRow(15, 1);
        QCOMPARE(grid->recordCount(), 16);
        // The first Escape goes to the open editor and the second goes to the grid.
        QTest::keyClick(grid->indexWidget(grid->currentIndex()), Qt::Key_Escape);
        QTest::keyClick(grid, Qt::Key_Escape);
        QCOMPARE(grid->recordCount(), 15);
        QVERIFY(grid->newRowShown());
        screenshot(form(), QStringLiteral("preset_discount_navigator"));

        child<QPushButton>(form(), "btnWriteDiscount")->click();
        QCOMPARE(window_->boxes.boxes.size(), std::size_t{1});
        // Re-read: the written record, and all sixteen slots again.
        QCOMPARE(grid->recordCount(), 16);
        QCOMPARE(grid->name(5), QStringLiteral("Скидка новая"));
        QCOMPARE(grid->value(5), QStringLiteral("7,50"));
        QVERIFY(child<QComboBox>(form(), "edtInnerDiscount")
                    ->findText(QStringLiteral("5 - Скидка новая")) >= 0);
        const std::string store = registry();
        QVERIFY2(store.find("Discounts\\5]") != std::string::npos, store.c_str());
        // The store must hold these Amount bytes for slot 5.
        QVERIFY2(store.find("\"Amount\"=hex:f8,24,01,00,00,00,00,00") != std::string::npos,
                 store.c_str());

        // With every record deleted there is nothing to write until one is appended.
        while (grid->recordCount() > 0) {
            grid->setCurrentCell(0, 1);
            nav("navDelete");
        }
        QVERIFY(!child<QPushButton>(form(), "btnWriteDiscount")->isEnabled());
        QVERIFY(!child<QToolButton>(form(), "navDelete")->isEnabled());
        clickRow(0, 1);
        QCOMPARE(grid->recordCount(), 1);
        // With no records left, the first append takes id 0.
        QCOMPARE(grid->id(0), 0);
        typeIntoEditor(QStringLiteral("Первая"));
        nav("navPost");
        QVERIFY(child<QPushButton>(form(), "btnWriteDiscount")->isEnabled());
    }

    void badCellsAreRefusedAndNothingIsWritten_data() {
        QTest::addColumn<bool>("vatTable");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // The messages number rows from one: grid row 0 is row 1 in the rate message, and row 3 is
        // row 4 in the discount message.
        const QString rate =
            QStringLiteral("Неверная налоговая ставка в строке 1: нужно число от 0 до 100");
        const QString amount =
            QStringLiteral("Неверная величина скидки в строке 4: нужно число от 0 до 100");
        QTest::newRow("empty rate") << true << 2 << "" << rate;
        QTest::newRow("letters in rate") << true << 2 << "abc" << rate;
        QTest::newRow("Cyrillic in rate") << true << 2 << "двадцать" << rate;
        QTest::newRow("negative rate") << true << 2 << "-20" << rate;
        QTest::newRow("rate beyond range") << true << 2 << "1e300" << rate;
        // 256 copies of one Cyrillic letter go past the 150-character name limit in the message.
        QTest::newRow("long VAT name")
            << true << 1 << QString(256, QChar(0x0416))
            << QStringLiteral("Наименование налоговой ставки в строке 1 длиннее 150 символов");
        QTest::newRow("empty discount") << false << 3 << "" << amount;
        QTest::newRow("letters in discount") << false << 3 << "abc" << amount;
        QTest::newRow("negative discount") << false << 3 << "-1" << amount;
        QTest::newRow("discount beyond range") << false << 3 << "99999999999999999999" << amount;
        QTest::newRow("long discount name")
            << false << 1 << QString(256, QChar(0x0416))
            << QStringLiteral("Наименование скидки в строке 4 длиннее 150 символов");
    }

    void badCellsAreRefusedAndNothingIsWritten() {
        QFETCH(bool, vatTable);
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        // The store is snapshotted before any edit so that it can be compared whole after the
        // refused write.
        const std::string before = registry();
        QTableWidget* table = vatTable ? vat() : discounts();
        const int row = vatTable ? 0 : 3;
        const QString old = table->item(row, column)->text();
        // A discount slot without a name is skipped; this one has one.
        if (!vatTable && column != 1) edit(table, row, 1, QStringLiteral("Скидка"));
        edit(table, row, column, typed);
        child<QPushButton>(form(), vatTable ? "btnSaveVAT" : "btnWriteDiscount")->click();
        // Two boxes: the confirmation question, then the refusal with the expected text and the
        // "Ошибка" caption.
        QCOMPARE(window_->boxes.boxes.size(), std::size_t{2});  // the question, then the refusal
        QCOMPARE(window_->boxes.boxes.back().text, message);
        QCOMPARE(window_->boxes.boxes.back().caption, QStringLiteral("Ошибка"));
        // The re-read shows the register's and the store's unchanged content.
        QCOMPARE(table->item(row, column)->text(), old);
        QCOMPARE(registry(), before);
    }
};

// QTEST_MAIN creates the application object and runs the private slots in order, calling init and
// cleanup around each test slot.
QTEST_MAIN(TablesPageTest)
#include "tables_page_test.moc"
