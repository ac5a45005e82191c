// The tester against the real control objects, the real libzirok.so and
// zirok-emulator on a pseudo-terminal: connecting and disconnecting devices
// from the tree, and every button of the fiscal printer page.
#include <fcntl.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <fstream>
#include <memory>
#include <sstream>

#include "emulator_process.hpp"
#include "gui_fixture.hpp"
#include "tester/currency_edit.hpp"
#include "tester/device_tree.hpp"
#include "tester/fiscal_page.hpp"
#include "tester/main_window.hpp"
#include "tester/progress_window.hpp"
#include "tester/qt_dialogs.hpp"
#include "zirokctl_runner.hpp"

using namespace zirok::tester;
using namespace zirok::tester::testing;

namespace {

template <class T>
T* child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QLatin1String(name));
    if (!found) qWarning("no control %s", name);
    return found;
}

QStringList memoLines(QWidget& form, const char* name) {
    return child<QPlainTextEdit>(form, name)->toPlainText().split(QLatin1Char('\n'));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Each private slot runs against state built by init() and torn down by cleanup(): a fresh home,
// registered libraries, printer settings, a running emulator and scripted message boxes, so
// nothing a test does to the register or the registry reaches the next test.
class ConnectEndToEnd : public QObject {
    Q_OBJECT

    std::unique_ptr<zirok::testing::TempZirokHome> home_;
    // Serves the pseudo-terminal behind the COM7 link inside home_; cleanup() resets it before
    // home_ so the emulator stops before its folder is removed.
    std::unique_ptr<zirok::testing::EmulatorProcess> emulator_;
    // Records every message box shown during a test and answers it from its queue, or with Yes or
    // OK when the queue is empty; tests read and clear its boxes.
    std::unique_ptr<ScriptedBoxes> boxes_;
    // File the emulator appends printed output to; newTape() reads it.
    std::string tape_;
    // Path handed to the emulator with --control; controlLine() writes commands such as "paper
    // out" to it.
    std::string control_;
    // Number of tape bytes already returned by newTape(); init() resets it to 0 for each test.
    std::size_t tapeSeen_ = 0;

    // A non-zero exit status fails the current test with the tool's error text. QVERIFY2 returns
    // only from this helper, so the calling slot keeps running after a failure.
    void zirokctl(const std::vector<std::string>& args) {
        const auto run = zirok::testing::zirokctl(args);
        QVERIFY2(run.status == 0, run.errors.c_str());
    }

    // What the register printed since the last call.
    QString newTape() {
        // The whole tape is reread on each call and only the tail past tapeSeen_ is returned: with
        // 120 bytes seen and 180 now present, bytes 120 to 179 come back and tapeSeen_ becomes
        // 180.
        const std::string all = readFile(tape_);
        // std::min keeps substr in range when the tape is shorter than what was seen, which yields
        // an empty string instead of an exception.
        const std::string fresh = all.substr(std::min(tapeSeen_, all.size()));
        tapeSeen_ = all.size();
        return QString::fromStdString(fresh);
    }

    // Opens the control path for each line, writes the line and a newline in one call, then closes
    // it. The test fails if the open fails or the write is short.
    void controlLine(const std::string& line) {
        const int fd = ::open(control_.c_str(), O_WRONLY);
        QVERIFY(fd >= 0);
        const std::string text = line + "\n";
        QCOMPARE(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
    }

    // Walks the tree in order and returns the first device node whose parent node's text equals
    // the class, e.g. "FiscalPrinter"; returns null when no node matches.
    QTreeWidgetItem* deviceNode(TPosProbeForm& form, const QString& deviceClass) {
        auto* tree = child<QTreeWidget>(form, "TreeView");
        for (QTreeWidgetItem* node : nodesInOrder(*tree)) {
            if (isDeviceNode(node) && node->parent()->text(0) == deviceClass) return node;
        }
        return nullptr;
    }

    // Checks or unchecks a device node as the user does and waits for the
    // sequence it starts to end.
    void setChecked(TPosProbeForm& form, const QString& deviceClass, bool checked) {
        QTreeWidgetItem* node = deviceNode(form, deviceClass);
        QVERIFY(node);
        // Changing the check state is what starts the connect or disconnect sequence, as a click
        // on the box would.
        node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        // Lets queued work the check change posted start before the wait below looks for its end.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        // The sequence counts as finished once no progress window exists and the form is enabled
        // again; this waits up to 30 seconds for that.
        QTRY_VERIFY_WITH_TIMEOUT(!progressWindow() && form.isEnabled(), 30000);
    }

  private slots:
    void init() {
        home_ = std::make_unique<zirok::testing::TempZirokHome>();
        // Keeps state files inside the throw-away home rather than the user's own state folder.
        setenv("XDG_STATE_HOME", (home_->path() + "/state").c_str(), 1);
        tape_ = home_->path() + "/tape.txt";
        control_ = home_->path() + "/control";
        tapeSeen_ = 0;
        const std::string bin = zirok::testing::binaryFolder();
        zirokctl({"register", bin + "libzirok.so"});
        zirokctl({"register", bin + "libopos-controls.so"});
        // Configures the Zirok fiscal printer on COM7 with Autosearch "0". The file is written by
        // a temporary stream that is flushed and closed before zirokctl imports it.
        const std::string reg = home_->path() + "/device.reg";
        std::ofstream(reg) << "Windows Registry Editor Version 5.00\n\n"
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\"
                              "FiscalPrinter\\Zirok]\n\"Port\"=\"COM7\"\n\"Autosearch\"=\"0\"\n";
        zirokctl({"reg", "import", reg});
        // Starts the emulator on the link for port 7 so the COM7 setting above reaches it, with
        // the tape and control paths it reports through.
        emulator_ = std::make_unique<zirok::testing::EmulatorProcess>(
            home_->portLink(7), std::vector<std::string>{"--tape", tape_, "--control", control_});
        QVERIFY(emulator_->started());
        // Created last, so the hook is in place before any test builds a form.
        boxes_ = std::make_unique<ScriptedBoxes>();
    }

    void cleanup() {
        // Boxes go first, removing the hook, then the emulator, then the home it runs in.
        boxes_.reset();
        emulator_.reset();
        home_.reset();
    }

    void connectsAndDisconnectsThePrinterWithItsReport() {
        TPosProbeForm form;
        // The same size WindowOnRegister gives the window, so screenshots from both tests match.
        form.resize(1019, 823);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        screenshot(form, QStringLiteral("main_window_before_connect"));

        setChecked(form, QStringLiteral("FiscalPrinter"), true);
        QVERIFY(form.printerConnected());
        const QStringList report = memoLines(form, "Memo1");
        // The connected report has 16 lines, with an empty line after the version and "State" as
        // the last line.
        QCOMPARE(report, (QStringList{
                             "Driver OPOS : ZIROK OPOS Driver (FirmWare ver.565) on COM7",
                             "DeviceControlVersion : 1012000",
                             "",
                             "OpenError            : OPOS_SUCCESS",
                             "ErrorString          : ",
                             "DeviceEnabled        : True",
                             "Claimed              : True (ClaimError=OPOS_SUCCESS)",
                             "FreezeEvents         : False",
                             "PowerNotify          : 0 (OPOS_SUCCESS)",
                             "PowerState           : 0 (OPOS_SUCCESS)",
                             "CapPowerReporting    : 0 (OPOS_SUCCESS)",
                             "CapCoverSensor       : False",
                             "CapRecPresent        : True",
                             "CapHasVatTable       : True",
                             "CapSetVatTable       : False",
                             "State                : 2 (OPOS_S_IDLE)",
                         }));
        // Tab index 1 and the print and barcode controls are enabled only while the printer is
        // connected; they are checked again after the disconnect.
        auto* pages = child<QTabWidget>(form, "cxPageControl1");
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("tabFiscalPrinter"));
        QVERIFY(pages->isTabEnabled(1));
        for (const char* name :
             {"btnPrint", "btnCut", "cbbFont", "btnPrintBarCode", "edtBarCode", "edtBarCodeType"}) {
            QVERIFY2(child<QWidget>(form, name)->isEnabled(), name);
        }
        QVERIFY(deviceNode(form, QStringLiteral("FiscalPrinter"))->checkState(0) == Qt::Checked);
        QCOMPARE(child<QLabel>(form, "lblPrinterState")->text(),
                 QStringLiteral("1 FPTR_PS_MONITOR"));
        screenshot(form, QStringLiteral("main_window_connected"));
        screenshot(form.fiscalPage(), QStringLiteral("fiscal_printer_page"));

        setChecked(form, QStringLiteral("FiscalPrinter"), false);
        QVERIFY(!form.printerConnected());
        // The closed report ends in two empty lines, since the memo text ends in a blank line and
        // split() yields an empty string after each trailing newline.
        QCOMPARE(memoLines(form, "Memo1"), (QStringList{
                                               "Driver OPOS : ",
                                               "",
                                               "DeviceEnabled        : False",
                                               "Claimed              : False",
                                               "FreezeEvents         : False",
                                               "PowerNotify          : 0 (OPOS_SUCCESS)",
                                               "PowerState           : 0 (OPOS_SUCCESS)",
                                               "CapPowerReporting    : 0 (OPOS_SUCCESS)",
                                               "State                : 1 (OPOS_S_CLOSED)",
                                               "",
                                               "",
                                           }));
        // Disconnecting disables the same tab and buttons that connecting enabled.
        QVERIFY(!pages->isTabEnabled(1));
        QVERIFY(!child<QWidget>(form, "btnPrint")->isEnabled());

        // A second connect after the disconnect works the same way.
        setChecked(form, QStringLiteral("FiscalPrinter"), true);
        QVERIFY(form.printerConnected());
        QCOMPARE(memoLines(form, "Memo1").value(3),
                 QStringLiteral("OpenError            : OPOS_SUCCESS"));
        QCOMPARE(memoLines(form, "Memo1").value(5), QStringLiteral("DeviceEnabled        : True"));
        form.close();
        // Connect, disconnect and reconnect must not raise a single message box.
        QVERIFY(boxes_->boxes.empty());
    }

    void fiscalPageButtonsDriveTheRegister() {
        TPosProbeForm form;
        form.show();
        setChecked(form, QStringLiteral("FiscalPrinter"), true);
        QVERIFY(form.printerConnected());
        // Drops whatever connecting printed, so each operation below sees only its own tape.
        newTape();
        auto* error = child<QLabel>(form, "lblErrorString");
        auto* data = child<QTableWidget>(form, "vleDeviceData");
        // Each button must finish inside click(): when it returns, no progress window may remain
        // and the form must be enabled.
        auto click = [&](const char* name) {
            child<QPushButton>(form, name)->click();
            QVERIFY2(!progressWindow(), name);
            QVERIFY2(form.isEnabled(), name);
        };
        // Rows 4 and 3 of the device data grid are expected to show shift sales and cash after
        // each button. For example, a sale of 10 makes cash 10, money in raises it to 20, money
        // out brings it back to 10, and the return leaves cash 0 while shift sales stay 10.
        const struct {
            const char* button;
            QStringList printed;
            const char* shiftSales;
            const char* cash;  // "Наличных в кассе", as the X report prints it
        } operations[] = {
            {"btnSale",
             {"КАССОВЫЙ ЧЕК", "ПРИХОД", "ФП----------------------------------",
              "ИТОГ                                      =10.00"},
             "10",
             "10"},
            {"btnXReport",
             {"ОТЧЕТ БЕЗ ГАШЕНИЯ", "НАЛИЧНЫХ В КАССЕ                          =10.00"},
             "10",
             "10"},
            {"btnMoneyIn",
             {"ВНЕСЕНИЕ", "НАЛИЧНЫХ В КАССЕ                          =20.00"},
             "10",
             "20"},
            {"btnMoneyOut",
             {"ВЫПЛАТА", "НАЛИЧНЫХ В КАССЕ                          =10.00"},
             "10",
             "10"},
            {"btnBack", {"КАССОВЫЙ ЧЕК", "ВОЗВРАТ ПРИХОДА"}, "10", "0"},
        };
        for (const auto& op : operations) {
            click(op.button);
            const QString tape = newTape();
            for (const QString& line : op.printed) {
                QVERIFY2(tape.contains(line),
                         qPrintable(QString::fromLatin1(op.button) + ": " + tape));
            }
            QCOMPARE(error->text(), QStringLiteral("0(0) OPOS_SUCCESS"));
            QCOMPARE(data->item(4, 1)->text(), QString::fromLatin1(op.shiftSales));
            QCOMPARE(data->item(3, 1)->text(), QString::fromLatin1(op.cash));
        }
        // No operation in the table closes the shift, so row 5 still reads open.
        QCOMPARE(data->item(5, 1)->text(), QStringLiteral("открыта"));
        // Every one of the four asked first, the way the page asks.
        QCOMPARE(boxes_->boxes.size(), std::size_t{4});
        for (const auto& box : boxes_->boxes) {
            QCOMPARE(box.caption, QStringLiteral("Внимание!"));
            QCOMPARE(box.text, QStringLiteral("Вы уверенны, что хотите выполнить эту операцию?!"));
            QCOMPARE(box.flags, 0x4u | 0x100u | 0x30u | 0x1000u);
        }

        // A "No" does nothing at all.
        boxes_->answers.push_back(zirok::platform::kIdNo);
        // Cleared so that any state refresh by the sale would show up as new text.
        child<QLabel>(form, "lblPrinterState")->clear();
        click("btnSale");
        QCOMPARE(newTape(), QString());
        QCOMPARE(child<QLabel>(form, "lblPrinterState")->text(), QString());

        // Writes a "-" marker to the event log so only the entries of the next two buttons are
        // sliced out below.
        form.appendEvent(QStringLiteral("-"));
        click("btnReset");
        click("btnCheckHealth");
        QCOMPARE(error->text(), QStringLiteral("0(0) OPOS_SUCCESS"));
        QCOMPARE(memoLines(form, "Memo2").mid(memoLines(form, "Memo2").indexOf("-")),
                 (QStringList{"-", "OPOS_SUCCESS", "OPOS_SUCCESS"}));

        // A register error: its result, extended code and the register's text.
        controlLine("paper out");
        click("btnXReport");
        QCOMPARE(error->text(), QStringLiteral("114(8) Конец бумаги"));
        QCOMPARE(newTape(), QString());
        // Restores paper so the Z report below can print.
        controlLine("paper in");

        // The Z report closes the shift; a shift number of 0 asks for a copy of it.
        boxes_->boxes.clear();
        click("btnZReport");
        QCOMPARE(boxes_->boxes.size(), std::size_t{1});
        QCOMPARE(boxes_->boxes.front().text,
                 QStringLiteral("Вы уверены, что хотите закрыть смену?"));
        // These flags differ from the earlier confirmations by the 0x100 bit.
        QCOMPARE(boxes_->boxes.front().flags, 0x4u | 0x30u | 0x1000u);
        const QString zReport = newTape();
        QVERIFY2(zReport.contains(QStringLiteral("ОТЧЕТ О ЗАКРЫТИИ СМЕНЫ")), qPrintable(zReport));
        QCOMPARE(data->item(5, 1)->text(), QStringLiteral("закрыта"));
        // After the Z report, row 1 and the shift number box both hold 1.
        QCOMPARE(data->item(1, 1)->text(), QStringLiteral("1"));
        auto* shift = child<QSpinBox>(form, "edtGangNumber");
        QCOMPARE(shift->value(), 1);
        // With the value set to 0, the button is checked to read as a Z report copy, and clicking
        // it must reprint the closing report.
        shift->setValue(0);
        QCOMPARE(child<QPushButton>(form, "btnKL")->text(), QStringLiteral("Копия Z-отчета"));
        click("btnKL");
        QCOMPARE(error->text(), QStringLiteral("0(0) OPOS_SUCCESS"));
        const QString copy = newTape();
        QVERIFY2(copy.contains(QStringLiteral("ОТЧЕТ О ЗАКРЫТИИ СМЕНЫ")), qPrintable(copy));
        form.close();
    }

    void aCashDrawerConnectsBesideThePrinter() {
        TPosProbeForm form;
        form.show();
        setChecked(form, QStringLiteral("FiscalPrinter"), true);
        setChecked(form, QStringLiteral("CashDrawer"), true);
        // Checking a second device must leave the printer connection as it was.
        QVERIFY(form.printerConnected());  // connecting a drawer leaves the printer connected
        QCOMPARE(memoLines(form, "Memo1"),
                 (QStringList{
                     "Driver OPOS : ZIROK OPOS Driver (FirmWare ver.565) on COM7",
                     "",
                     "ServiceObjectVersion : 1.10.0",
                     "Enabled              : True",
                     "DeviceEnabled        : True",
                     "Claimed              : True",
                     "FreezeEvents         : False",
                     "PowerNotify          : 0 (OPOS_SUCCESS)",
                     "PowerState           : 0 (OPOS_SUCCESS)",
                     "CapPowerReporting    : 0 (OPOS_SUCCESS)",
                     "State                : 2 (OPOS_S_IDLE)",
                 }));
        // The check box mirrors the drawer state. Opening sets it; the emulator is then told the
        // drawer closed, and the check button must read that back.
        auto* open = child<QCheckBox>(form, "cbDrawerIsOpen");
        QVERIFY(child<QPushButton>(form, "btnOpenDrawer")->isEnabled());
        QVERIFY(!open->isChecked());
        child<QPushButton>(form, "btnOpenDrawer")->click();
        QVERIFY(open->isChecked());
        controlLine("drawer closed");
        child<QPushButton>(form, "btnCheckDrawer")->click();
        QVERIFY(!open->isChecked());

        // Disconnecting the drawer empties the drawer list and disables its buttons but keeps the
        // printer connected.
        setChecked(form, QStringLiteral("CashDrawer"), false);
        QCOMPARE(memoLines(form, "Memo1"), (QStringList{
                                               "Driver OPOS : ",
                                               "",
                                               "ServiceObjectVersion : 0",
                                               "Enabled              : False",
                                               "DeviceEnabled        : False",
                                               "Claimed              : False",
                                               "FreezeEvents         : False",
                                               "PowerNotify          : 0 (OPOS_SUCCESS)",
                                               "PowerState           : 0 (OPOS_SUCCESS)",
                                               "CapPowerReporting    : 0 (OPOS_SUCCESS)",
                                               "State                : 1 (OPOS_S_CLOSED)",
                                               "",
                                               "",
                                           }));
        QVERIFY(!child<QPushButton>(form, "btnOpenDrawer")->isEnabled());
        QVERIFY(form.drawers().empty());
        QVERIFY(form.printerConnected());
        QVERIFY(boxes_->boxes.empty());
        // Closing the form is what ends the printer connection here.
        form.close();  // disconnects the printer
        QVERIFY(!form.printerConnected());
    }

    void aControlObjectThatCannotBeCreatedLeavesTheNodeUnchecked() {
        // With the controls library unregistered, creating the control object fails.
        zirokctl({"unregister", zirok::testing::binaryFolder() + "libopos-controls.so"});
        TPosProbeForm form;
        form.show();
        setChecked(form, QStringLiteral("FiscalPrinter"), true);
        QVERIFY(!form.printerConnected());
        // On failure the node goes back to unchecked, and one error box with flags 0x10 names
        // OPOS.FiscalPrinter.1.7.
        QCOMPARE(deviceNode(form, QStringLiteral("FiscalPrinter"))->checkState(0), Qt::Unchecked);
        QCOMPARE(boxes_->boxes.size(), std::size_t{1});
        QCOMPARE(boxes_->boxes.front().caption, QStringLiteral("Ошибка"));
        QCOMPARE(boxes_->boxes.front().flags, 0x10u);
        QVERIFY2(boxes_->boxes.front().text.contains(QStringLiteral("OPOS.FiscalPrinter.1.7")),
                 qPrintable(boxes_->boxes.front().text));
    }

    void aClaimThatFailsStillWritesTheWholeReport() {
        controlLine("fault * silent");
        TPosProbeForm form;
        form.show();
        setChecked(form, QStringLiteral("FiscalPrinter"), true);
        const QStringList report = memoLines(form, "Memo1");
        QCOMPARE(report.size(), 16);
        QCOMPARE(report.value(3), QStringLiteral("OpenError            : OPOS_SUCCESS"));
        QCOMPARE(report.value(4),
                 QStringLiteral("ErrorString          : Фискальный регистратор не обнаружен"));
        QCOMPARE(report.value(5), QStringLiteral("DeviceEnabled        : False"));
        QCOMPARE(report.value(6),
                 QStringLiteral("Claimed              : False (ClaimError=OPOS_E_EXTENDED)"));
        // A failed claim leaves the fiscal page controls disabled, as a disconnect does.
        QVERIFY(!child<QTabWidget>(form, "cxPageControl1")->isTabEnabled(1));
        QVERIFY(!child<QWidget>(form, "btnPrint")->isEnabled());
    }

    void theServiceObjectsMessageBoxIsTheTestersDialog() {
        // A port stored as a number cannot be read as the port's name: the
        // service object says so in a message box of its own, which reaches
        // the tester through the control object.
        const std::string reg = home_->path() + "/port.reg";
        // Overwrites the Port value set in init() with a dword.
        std::ofstream(reg) << "Windows Registry Editor Version 5.00\n\n"
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\"
                              "FiscalPrinter\\Zirok]\n\"Port\"=dword:00000007\n";
        zirokctl({"reg", "import", reg});
        TPosProbeForm form;
        form.show();
        setChecked(form, QStringLiteral("FiscalPrinter"), true);
        // Only the first box is compared; later boxes from the failed connect are not checked.
        QVERIFY(!boxes_->boxes.empty());
        QCOMPARE(boxes_->boxes.front().caption, QStringLiteral("Zirok"));
        QCOMPARE(boxes_->boxes.front().text, QStringLiteral("Invalid data type for 'Port'"));
        QCOMPARE(boxes_->boxes.front().flags, 0x10u);
    }
};

// QTEST_MAIN creates the application object and runs each private slot as a test, with init()
// before and cleanup() after each one.
QTEST_MAIN(ConnectEndToEnd)
#include "connect_e2e_test.moc"
