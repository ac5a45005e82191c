// The main window without a device: its regions and controls by their
// names, the device tree from the registry store, the keys, the window state
// kept in the current user's hive and the single running copy.
#include "tester/main_window.hpp"

#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "gui_fixture.hpp"
#include "platform/single_instance.hpp"
#include "tester/currency_edit.hpp"
#include "tester/device_tree.hpp"
#include "tester/fiscal_page.hpp"
#include "tester/progress_window.hpp"
#include "tester/qt_dialogs.hpp"

using namespace zirok::tester;
using namespace zirok::tester::testing;

namespace {

const QString kDevices = QStringLiteral(
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\Zirok]\n"
    "@=\"Zirok.SOZirok\"\n"
    "\"Port\"=\"COM7\"\n"
    "\"Baudrate\"=dword:0000e100\n"
    "\"Raw\"=hex:01,02\n"
    "\"Lines\"=hex(7):41,00,00,00,00,00\n"
    "\"Описание\"=\"Касса №1\"\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\Zirok\\Pays]\n"
    "\"1\"=\"Наличные\"\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\Zirok\\Pays\\Extra]\n"
    "\"Mode\"=dword:00000005\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\ZirokPlus]\n"
    "\"Port\"=\"COM8\"\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\Other]\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\CashDrawer\\zIrOk]\n"
    "\"Port\"=\"COM7\"\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\LineDisplay\\Zirok]\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\Scanner]\n");

// The tree as indented lines, a check mark as "[x]" or "[ ]".
QStringList treeLines(const QTreeWidget& tree) {
    // Builds one line per node in the order nodesInOrder gives, indenting two spaces per ancestor.
    // For example, Mode sits under Extra, Pays, the device node and FiscalPrinter, so its depth is
    // 4 and it gets eight spaces, as in "        Mode = 5".
    QStringList lines;
    for (QTreeWidgetItem* node : nodesInOrder(tree)) {
        int depth = 0;
        for (QTreeWidgetItem* p = node->parent(); p; p = p->parent()) ++depth;
        QString mark;
        // Only checkable items get a mark, so an unchecked device shows "[ ] " while a value or
        // subkey line shows no prefix at all.
        if (node->flags() & Qt::ItemIsUserCheckable) {
            mark = node->checkState(0) == Qt::Checked ? QStringLiteral("[x] ")
                                                      : QStringLiteral("[ ] ");
        }
        lines << QString(depth * 2, QLatin1Char(' ')) + mark + node->text(0);
    }
    return lines;
}

// Looks a control up by object name anywhere under the window, logging the name when nothing
// matches so a failing test points at the missing control.
template <class T>
T* child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QLatin1String(name));
    if (!found) qWarning("no control %s", name);
    return found;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void treeMirrorsTheRegistry() {
        ScratchHome home;
        home.importReg(kDevices);
        TPosProbeForm form;
        // In the expected list, the device's default value has an empty name, so its line is four
        // spaces of depth, then nothing, then " = ". Neither the key with the longer name nor
        // Other under FiscalPrinter appears, and neither do LineDisplay or Scanner.
        auto* tree = child<QTreeWidget>(form, "TreeView");
        // Subkeys come sorted; the default value is the value with the empty
        // name; binary and multi-string values are not shown.
        QCOMPARE(treeLines(*tree), (QStringList{
                                       "CashDrawer",
                                       "  [ ] zIrOk",
                                       "    Port = COM7",
                                       "FiscalPrinter",
                                       "  [ ] Zirok",
                                       "     = Zirok.SOZirok",
                                       "    Port = COM7",
                                       "    Baudrate = 57600",
                                       "    Описание = Касса №1",
                                       "    Pays",
                                       "      1 = Наличные",
                                       "      Extra",
                                       "        Mode = 5",
                                   }));
        // After loading, every node that has children is expanded, down to the deepest subkey.
        for (QTreeWidgetItem* node : nodesInOrder(*tree)) {
            QVERIFY(node->childCount() == 0 || node->isExpanded());
        }
    }

    void anEmptyStoreOrAClassWithoutZirokGivesWhatIsThere() {
        ScratchHome home;
        TPosProbeForm empty;
        // With nothing imported, the tree has no top-level items at all.
        QCOMPARE(child<QTreeWidget>(empty, "TreeView")->topLevelItemCount(), 0);

        home.importReg(QStringLiteral(
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\CashDrawer\\Other]\n"));
        // The class key is shown even though its only device key does not match, and none of its
        // subkeys are listed.
        TPosProbeForm form;
        QCOMPARE(treeLines(*child<QTreeWidget>(form, "TreeView")), QStringList{"CashDrawer"});
    }

    void refreshKeepsMarksByPositionNotByName() {
        ScratchHome home;
        home.importReg(kDevices);
        TPosProbeForm form;
        auto* tree = child<QTreeWidget>(form, "TreeView");
        {
            const QSignalBlocker quiet(tree);  // a mark only: no connection
            // The mark is set at position 0 under the first class.
            tree->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
        }
        home.importReg(QStringLiteral(
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\CashDrawer\\zIrOk\\Sub]\n"));
        // F5 on the tree reloads it from the store; the mark comes back on the same node, which
        // now also lists the new Sub subkey.
        QTest::keyClick(tree, Qt::Key_F5);
        QCOMPARE(treeLines(*tree).mid(0, 4),
                 (QStringList{"CashDrawer", "  [x] zIrOk", "    Port = COM7", "    Sub"}));

        // With the drawer class gone, position 1 is the printer's device node,
        // which takes the mark: the position counts, not the name.
        home.importReg(QStringLiteral(
            "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\CashDrawer]\n"));
        // The refresh button reloads the same way the F5 key does.
        child<QPushButton>(form, "btnRefresh")->click();
        QCOMPARE(treeLines(*tree).mid(0, 2), (QStringList{"FiscalPrinter", "  [x] Zirok"}));

        // A mark beyond the tree ends the restoring quietly.
        home.importReg(QStringLiteral(
            "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter]\n"));
        // With both shown classes removed, the reload leaves an empty tree and the saved mark is
        // dropped without an error.
        QTest::keyClick(tree, Qt::Key_F5);
        QCOMPARE(tree->topLevelItemCount(), 0);
    }

    void controlsStartAsTheWindowDescribesThem() {
        ScratchHome home;
        TPosProbeForm form;
        QCOMPARE(form.objectName(), QStringLiteral("PosProbeForm"));
        QVERIFY(form.windowTitle().startsWith(QStringLiteral("PosProbe (Версия: ")));
        QVERIFY(form.windowTitle().endsWith(QStringLiteral(")")));
        // The window starts at a fixed 1019 by 823 regardless of the screen.
        QCOMPARE(form.size(), QSize(1019, 823));

        QVERIFY(child<QPushButton>(form, "btnRefresh")->isEnabled());
        // None of these controls is enabled at start.
        for (const char* name :
             {"btnOpenDrawer", "cbDrawerIsOpen", "btnCheckDrawer", "btnPrint", "btnCut", "cbbFont",
              "btnPrintBarCode", "edtBarCode", "edtBarCodeType"}) {
            QWidget* w = child<QWidget>(form, name);
            QVERIFY2(w && !w->isEnabled(), name);
        }
        QCOMPARE(child<QLineEdit>(form, "edtBarCode")->text(), QStringLiteral("123456789"));
        QCOMPARE(child<QComboBox>(form, "edtBarCodeType")->currentText(), QStringLiteral("EAN-13"));
        QCOMPARE(child<QComboBox>(form, "cbbFont")->currentText(), QStringLiteral("Нормальный"));
        // Splitting on '\n' counts 11 pieces; a trailing newline would add one more, empty piece.
        QCOMPARE(child<QPlainTextEdit>(form, "PrintMemo")->toPlainText().split('\n').size(), 11);

        auto* pages = child<QTabWidget>(form, "cxPageControl1");
        QCOMPARE(pages->tabPosition(), QTabWidget::South);
        const QStringList captions{"На печать", "Фискальный принтер", "Печать чека",
                                   "Налоговые ставки", "Предустановленные скидки"};
        const QStringList names{"cxTabSheet1", "tabFiscalPrinter", "tabCheque", "tabVATTable",
                                "tabInnerDiscount"};
        // Only the first page is enabled at start; the loop also checks each caption and object
        // name against the lists above.
        for (int i = 0; i < pages->count(); ++i) {
            QCOMPARE(pages->tabText(i), captions[i]);
            QCOMPARE(pages->widget(i)->objectName(), names[i]);
            QCOMPARE(pages->isTabEnabled(i), i == 0);
        }
        QCOMPARE(pages->currentIndex(), 0);
        // The caption above the pages follows the current page. It starts with one text, shows
        // another for page 1, and on returning to page 0 shows "Строки для печати", not the
        // starting text. Page 2 leaves it empty.
        auto* caption = child<QLabel>(form, "Panel10");
        QCOMPARE(caption->text(), QStringLiteral("Информация для печати"));
        // Pages 1 and 2 start disabled, so the test enables each one before selecting it.
        pages->setTabEnabled(1, true);
        pages->setCurrentIndex(1);
        QCOMPARE(caption->text(), QStringLiteral("Состояние фискального принтера"));
        pages->setCurrentIndex(0);
        QCOMPARE(caption->text(), QStringLiteral("Строки для печати"));
        pages->setTabEnabled(2, true);
        pages->setCurrentIndex(2);
        QCOMPARE(caption->text(), QString());

        for (const char* name : {"Memo1", "Memo2"}) {
            auto* memo = child<QPlainTextEdit>(form, name);
            // Both log memos must keep long lines unwrapped and use a fixed-pitch font.
            QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
            QVERIFY(QFontInfo(memo->font()).fixedPitch());
        }
    }

    void fiscalPageFieldsStartAtTheirValues() {
        ScratchHome home;
        TPosProbeForm form;
        for (const char* name : {"edtMoneyIn", "edtMoneyOut", "edtSaleSum", "edtBackSum"}) {
            auto* field = child<CurrencyEdit>(form, name);
            // currency() is the value scaled by 10000. For example, 10,00 gives 100000 and
            // 1234567.8 gives 12345678000.
            QCOMPARE(field->text(), QStringLiteral("10,00р."));
            QCOMPARE(field->currency(), 100000);
        }
        auto* sum = child<CurrencyEdit>(form, "edtSaleSum");
        sum->setValue(1234567.8);
        // The text groups thousands with no-break spaces and uses a comma before the kopecks.
        QCOMPARE(sum->text(), QString::fromUtf8("1\u00A0234\u00A0567,80р."));
        QCOMPARE(sum->currency(), 12345678000);

        auto* payType = child<QComboBox>(form, "edtPayType");
        QCOMPARE(payType->currentText(), QStringLiteral("1 - Наличные"));
        QCOMPARE(payType->count(), 4);
        // payTypeIndex follows the list selection. Text typed into the editable list that is not
        // one of its four items gives -1.
        QCOMPARE(form.fiscalPage().payTypeIndex(), 0);
        payType->setCurrentIndex(3);
        QCOMPARE(form.fiscalPage().payTypeIndex(), 3);
        payType->setEditText(QStringLiteral("5 - Бартер"));
        QCOMPARE(form.fiscalPage().payTypeIndex(), -1);

        auto* kl = child<QPushButton>(form, "btnKL");
        auto* shift = child<QSpinBox>(form, "edtGangNumber");
        QCOMPARE(kl->text(), QStringLiteral("Печать КЛ"));
        QCOMPARE(shift->maximum(), 65535);
        // The button caption depends only on whether the shift number is 0. Zero gives "Копия
        // Z-отчета", and any other value, here 12 or 3, gives "Печать КЛ".
        shift->setValue(12);
        QCOMPARE(kl->text(), QStringLiteral("Печать КЛ"));
        shift->setValue(0);
        QCOMPARE(kl->text(), QStringLiteral("Копия Z-отчета"));
        shift->setValue(3);
        QCOMPARE(kl->text(), QStringLiteral("Печать КЛ"));
        QCOMPARE(kl->toolTip(), QStringLiteral("Для печати копии последнего Z-отчета введите 0"));

        // The fields beside the button stay put whichever caption it shows,
        // and the longer caption is whole.
        form.show();
        // The fiscal page is selected and the window exposed so that the layout gives real widths.
        child<QTabWidget>(form, "cxPageControl1")->setCurrentWidget(&form.fiscalPage());
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* field = child<CurrencyEdit>(form, "edtMoneyIn");
        const int left = field->x();
        for (int value : {0, 3}) {
            shift->setValue(value);
            // Posting the pending layout requests first makes the positions read below reflect the
            // new caption.
            QCoreApplication::sendPostedEvents();
            QCOMPARE(field->x(), left);
            QVERIFY2(kl->width() >= kl->sizeHint().width(), qPrintable(kl->text()));
        }
    }

    void withoutAPrinterThePageDoesNothingNotEvenAsk() {
        ScratchHome home;
        ScriptedBoxes boxes;
        TPosProbeForm form;
        // The page is enabled by hand; its buttons are clicked with no printer opened.
        form.fiscalPage().setEnabled(true);  // as if: no button may act unconnected
        for (const char* name : {"btnMoneyIn", "btnMoneyOut", "btnXReport", "btnKL", "btnReset",
                                 "btnCheckHealth", "btnSale", "btnBack"}) {
            child<QPushButton>(form, name)->click();
        }
        // ScriptedBoxes records every message box requested, so an empty list means no click asked
        // the user anything.
        QVERIFY(boxes.boxes.empty());
        QCOMPARE(form.fiscalPage().CheckPrinter(), QString());
        QVERIFY(!progressWindow());
    }

    void memo2ClearsOnDoubleClick() {
        ScratchHome home;
        TPosProbeForm form;
        form.appendEvent(QStringLiteral("OPOS_SUCCESS"));
        auto* memo = child<QPlainTextEdit>(form, "Memo2");
        QCOMPARE(memo->toPlainText(), QStringLiteral("OPOS_SUCCESS"));
        QTest::mouseDClick(memo->viewport(), Qt::LeftButton);
        QCOMPARE(memo->toPlainText(), QString());
    }

    void progressWindowIsOneAndDisablesTheMainWindow() {
        ScratchHome home;
        TPosProbeForm form;
        // Called when no progress window exists, it only makes sure the main window is enabled.
        HideProgress();  // without a window it only enables
        QVERIFY(form.isEnabled());
        ShowProgress(QStringLiteral("Печать X-отчета"));
        // A second ShowProgress reuses the one window and replaces its text instead of opening
        // another.
        ShowProgress(QStringLiteral("Печать Z-отчета"));
        int windows = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            windows += w->objectName() == QStringLiteral("MessageForm") && w->isVisible();
        }
        QCOMPARE(windows, 1);
        QVERIFY(progressWindow());
        QCOMPARE(progressWindow()->text(), QStringLiteral("Печать Z-отчета"));
        QCOMPARE(progressWindow()->size(), QSize(350, 60));
        // While the progress window is shown, the main window stays disabled, until HideProgress
        // both closes the window and re-enables it.
        QVERIFY(!form.isEnabled());
        screenshot(*progressWindow(), QStringLiteral("progress_window"));
        HideProgress();
        QVERIFY(!progressWindow());
        QVERIFY(form.isEnabled());
    }

    void enterAndTheTreeKeysExpandOneLevel() {
        ScratchHome home;
        home.importReg(kDevices);
        TPosProbeForm form;
        form.show();
        auto* tree = child<QTreeWidget>(form, "TreeView");
        const auto found =
            tree->findItems(QStringLiteral("Pays"), Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(found.size(), 1);
        QTreeWidgetItem* pays = found.front();
        tree->setCurrentItem(pays);
        tree->setFocus();
        // The node starts expanded because the whole tree is expanded on load.
        QVERIFY(pays->isExpanded());
        // Return toggles only the current node.
        QTest::keyClick(tree, Qt::Key_Return);
        QVERIFY(!pays->isExpanded());
        QTest::keyClick(tree, Qt::Key_Return);
        QVERIFY(pays->isExpanded());
        // child(1) is Extra, since child(0) is the value line "1 = Наличные".
        QVERIFY(pays->child(1)->isExpanded());  // one level only: Extra kept its state
    }

    void windowStateLivesInTheCurrentUsersHive() {
        ScratchHome home;
        {
            TPosProbeForm form;
            form.show();
            form.setGeometry(40, 50, 900, 700);
            auto* barcode = child<QLineEdit>(form, "edtBarCode");
            // The field starts disabled, so it is enabled here to take focus and typed text.
            barcode->setEnabled(true);
            barcode->clear();
            barcode->setFocus();
            typeText(barcode, QStringLiteral("Штрих 460"));
            QCOMPARE(barcode->text(), QStringLiteral("Штрих 460"));
            // Closing the form writes its state before it is destroyed at the end of this block.
            form.close();
        }
        // The state is read back straight from the current user's hive to show where it was
        // stored.
        const auto key = zirok::platform::registry().openKey(
            zirok::platform::RegistryHive::CurrentUser,
            std::u16string_view(u"Software\\Brightfold\\PosProbe"));
        QVERIFY(key.has_value());
        QCOMPARE(key->readInteger(std::u16string_view(u"Width")), 900);
        QCOMPARE(
            QString::fromStdU16String(key->readString(std::u16string_view(u"edtBarCode.Text"))),
            QStringLiteral("Штрих 460"));
        // ActiveControl stores the object name of the control that had focus when the window
        // closed.
        QCOMPARE(QString::fromStdU16String(key->readString(std::u16string_view(u"ActiveControl"))),
                 QStringLiteral("edtBarCode"));

        // A new form reads the same key, restoring both size and place and the field's text.
        TPosProbeForm again;
        QCOMPARE(again.geometry().size(), QSize(900, 700));
        QCOMPARE(again.geometry().topLeft(), QPoint(40, 50));
        QCOMPARE(child<QLineEdit>(again, "edtBarCode")->text(), QStringLiteral("Штрих 460"));
    }

    // A place saved on a larger desktop, or with the caption above the
    // screen, comes back whole on the screen.
    void aSavedPlaceOffTheScreenComesBackOnIt() {
        ScratchHome home;
        home.importReg(QStringLiteral(
            "[HKEY_CURRENT_USER\\Software\\Brightfold\\PosProbe]\n\"Left\"=dword:fffffe0c\n"
            "\"Top\"=dword:ffffffe2\n\"Width\"=dword:00000bb8\n\"Height\"=dword:000001f4\n"));
        TPosProbeForm form;
        // The restored rectangle must lie wholly inside the primary screen's available area,
        // whatever that screen's size.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(area.contains(QRect(form.pos(), form.size())),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(form.x())
                                .arg(form.y())
                                .arg(form.width())
                                .arg(form.height())));
        // The saved Height is 0x1F4, which is 500. The height fits on screen and is kept, while
        // the place is moved.
        QCOMPARE(form.height(), 500);
    }

    void resizingSplitsTheUpperHalfAndKeepsBothRightPanelsEqual() {
        ScratchHome home;
        TPosProbeForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        screenshot(form, QStringLiteral("main_window_empty"));
        auto* top = child<QSplitter>(form, "SplitterTop");
        auto* right = child<QWidget>(form, "Panel6");
        auto* lowerRight = child<QWidget>(form, "Panel8");
        // The right panel takes half the splitter's width after the handle. For example, a
        // splitter 1001 wide with a 5-pixel handle gives (1001 - 5) / 2 = 498, rounded down.
        QCOMPARE(right->width(), (top->width() - top->handleWidth()) / 2);
        QCOMPARE(lowerRight->width(), right->width());
        QCOMPARE(child<QWidget>(form, "Panel3")->height(), 399);

        auto* bottom = child<QSplitter>(form, "SplitterBottom");
        // setSizes does not emit splitterMoved, so the test emits it to make the form react as it
        // would to a drag.
        bottom->setSizes({300, 700});
        emit bottom->splitterMoved(300, 1);
        QVERIFY(lowerRight->width() > 600);
        // After the lower split moves, the upper right panel follows, keeping both right panels
        // the same width.
        QCOMPARE(right->width(), lowerRight->width());
    }

    void theHostsDialogsAreQtDialogs() {
        // The old hooks are kept so that the end of the test can put them back for other tests.
        const auto oldBox = zirok::platform::setMessageBoxHook({});
        const auto oldPort = zirok::platform::setChoosePortHook({});
        installQtDialogs();

        QString shown;
        // The zero-delay timer fires inside the modal loop that messageBox starts, so the active
        // modal widget is the box just shown.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            shown = box->windowTitle() + "|" + box->text();
            QCOMPARE(box->icon(), QMessageBox::Warning);
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
            box->button(QMessageBox::Yes)->click();
        });
        // The text comes first and the caption second; the flags ask for Yes and No buttons, the
        // second button as default and a warning icon.
        QCOMPARE(zirok::platform::messageBox(u"Закрыть смену?", u"Внимание!",
                                             zirok::platform::mb::kYesNo |
                                                 zirok::platform::mb::kDefaultButton2 |
                                                 zirok::platform::mb::kIconWarning),
                 zirok::platform::kIdYes);
        QCOMPARE(shown, QStringLiteral("Внимание!|Закрыть смену?"));

        // The port choice appears as an input dialog whose list keeps the order the choices were
        // given.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(dialog->comboBoxItems(),
                     (QStringList{"USB-устройство (COM3)", "Последовательный порт (COM1)"}));
            dialog->setTextValue(QStringLiteral("Последовательный порт (COM1)"));
            dialog->accept();
        });
        const auto port = zirok::platform::choosePort(
            u"Выбор порта", u"Порт", {u"USB-устройство (COM3)", u"Последовательный порт (COM1)"});
        QVERIFY(port.has_value());
        QCOMPARE(QString::fromStdU16String(*port), QStringLiteral("Последовательный порт (COM1)"));

        QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
        // Closing the dialog instead of accepting it yields no port.
        QVERIFY(!zirok::platform::choosePort(u"Выбор порта", u"Порт", {u"COM1"}).has_value());

        zirok::platform::setMessageBoxHook(oldBox);
        zirok::platform::setChoosePortHook(oldPort);
    }

    void aSecondStartAsksTheFirstToComeForward() {
        ScratchHome home;
        // The first claim on a name succeeds and returns the holder.
        auto first = zirok::platform::claimSingleInstance("PosProbeTest");
        QVERIFY(first);
        QVERIFY(first->requestHandle().has_value());
        // No request has been made yet.
        QVERIFY(!first->takeRequests());
        // A second claim on the same name fails and leaves one request for the holder.
        // takeRequests reports it once and is then false again.
        QVERIFY(!zirok::platform::claimSingleInstance("PosProbeTest"));
        QVERIFY(first->takeRequests());
        QVERIFY(!first->takeRequests());
        first.reset();  // the holder ends: the next start runs
        QVERIFY(zirok::platform::claimSingleInstance("PosProbeTest"));
    }
};

// QTEST_MAIN creates the application and runs each private slot as a test. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
