// The value dialog: which editor a parameter gets, where the dialog puts it
// (dialog units of its font), what each editor answers, the browse buttons
// behind their hook, and the machine's serial ports in the "Port" list.
#include "tester/ask_value_dialog.hpp"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <climits>
#include <cmath>

#include "gui_fixture.hpp"
#include "tester/parameter_editor.hpp"
#include "tester/serial_ports.hpp"

using namespace zirok::tester;
using namespace zirok::tester::testing;
using zirok::platform::RegistryType;

// Lets the QTest data columns below carry an editor kind and a registry type as QVariant values.
Q_DECLARE_METATYPE(zirok::tester::EditorKind)
Q_DECLARE_METATYPE(zirok::platform::RegistryType)

namespace {

// Runs `act` on the value dialog once it is shown modally.
void onDialog(std::function<void(AskValueDialog&)> act) {
    // A zero-delay timer fires only once an event loop runs, which here is the modal loop that
    // AskValue starts, so onDialog must be called before AskValue.
    QTimer::singleShot(0, [act] {
        auto* dialog = dynamic_cast<AskValueDialog*>(QApplication::activeModalWidget());
        // Closing whatever other modal widget is up keeps the test from waiting on it forever.
        if (!dialog) {
            qWarning("no value dialog shown");
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
            return;
        }
        act(*dialog);
        // A failed check above must not leave the test waiting on the dialog.
        if (dialog->isVisible()) dialog->reject();
    });
}

// Both helpers cast the dialog's editor and give null when it is some other widget type.
QComboBox* list(AskValueDialog& dialog) {
    return qobject_cast<QComboBox*>(dialog.editorWidget());
}

QLineEdit* pathEdit(AskValueDialog& dialog) {
    return qobject_cast<QLineEdit*>(dialog.editorWidget());
}

// The prompt for the Port parameter; the layout test measures its word-wrapped height.
const QString kPrompt = QStringLiteral("Значение параметра \"Port\" для \"Zirok\"");

// Builds the same prompt for any parameter name; the name is read as Latin-1, so callers pass
// ASCII names.
QString promptFor(const char* name) {
    return QStringLiteral("Значение параметра \"") + QLatin1String(name) +
           QStringLiteral("\" для \"Zirok\"");
}

}  // namespace

class AskValueDialogTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs after each test function, so a fake browse hook installed by one test is not left in
    // place for the next.
    void cleanup() {
        setBrowse(nullptr);
        setAskValue(nullptr);
    }

    // Each row gives a parameter's name, stored value and registry type, and the editor kind and
    // exact choices that editorFor must return for it.
    void theEditorFitsTheParameter_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<RegistryType>("type");
        QTest::addColumn<EditorKind>("kind");
        QTest::addColumn<QStringList>("choices");
        using K = EditorKind;
        const auto S = RegistryType::String;
        const auto I = RegistryType::Integer;
        // An integer parameter can still get a list, and the lowercase name "bits" is matched like
        // "Bits".
        QTest::newRow("Bits") << "bits"
                              << "8" << I << K::List << QStringList{"7", "8"};
        QTest::newRow("StopBits") << "StopBits"
                                  << "1" << S << K::List << QStringList{"1", "1.5", "2"};
        QTest::newRow("Baudrate, any case")
            << "BAUDRATE"
            << "115200" << S << K::List << QStringList{"19200", "57600"};
        QTest::newRow("Parity") << "Parity"
                                << "NONE" << S << K::List << QStringList{"EVEN", "NONE", "ODD"};
        QTest::newRow("Protocol") << "Protocol"
                                  << "XON" << S << K::List
                                  << QStringList{"CTS", "DSR", "DTR", "NONE", "XON"};
        // The stored value "oN" still gets the OFF/ON list, so the value's case does not matter.
        QTest::newRow("a switch in any case") << "Cutter"
                                              << "oN" << S << K::List << QStringList{"OFF", "ON"};
        QTest::newRow("a switch before Log") << "Log"
                                             << "OFF" << S << K::List << QStringList{"OFF", "ON"};
        // An empty stored value still gets the full list of hook types.
        QTest::newRow("HookType") << "HookType"
                                  << "" << S << K::List
                                  << QStringList{"Process", "System", "Thread"};
        QTest::newRow("KeylockType") << "KeylockType"
                                     << "WKL" << S << K::List << QStringList{"LOCK", "WKL"};
        // Paths are told apart by the value's shape. A drive letter, a full share or a POSIX root
        // gives Folder or File by the parameter. "\\server" with no share, a relative path and
        // "C:" held in an integer all fall back to Text.
        QTest::newRow("folder on drive C") << "LogPath"
                                           << "C:\\Zirok\\Logs" << S << K::Folder << QStringList{};
        QTest::newRow("file on drive C") << "LogFile"
                                         << "c:\\Zirok\\zirok.log" << S << K::File << QStringList{};
        QTest::newRow("dotted folder") << "LogPath"
                                       << "C:\\Zirok.d\\Logs" << S << K::Folder << QStringList{};
        QTest::newRow("network share")
            << "LogPath"
            << "\\\\server\\share\\logs" << S << K::Folder << QStringList{};
        QTest::newRow("server without share") << "LogPath"
                                              << "\\\\server" << S << K::Text << QStringList{};
        QTest::newRow("POSIX root") << "LogFile"
                                    << "/var/log/zirok.log" << S << K::File << QStringList{};
        QTest::newRow("relative path") << "LogFile"
                                       << "logs\\zirok.log" << S << K::Text << QStringList{};
        // One name, three editors: Log is an OFF/ON list for "OFF", a Folder for a drive path, and
        // YesNo for "1", so the value decides.
        QTest::newRow("a path named Log") << "Log"
                                          << "D:\\logs" << S << K::Folder << QStringList{};
        QTest::newRow("Log as a string") << "log"
                                         << "1" << S << K::YesNo << QStringList{"NO", "YES"};
        // An integer switch gets YesNo whether it holds 0 or another number such as 7.
        QTest::newRow("TestMode as an integer") << "TestMode"
                                                << "0" << I << K::YesNo << QStringList{"NO", "YES"};
        QTest::newRow("SynchronizePrices") << "SynchronizePrices"
                                           << "7" << I << K::YesNo << QStringList{"NO", "YES"};
        // Only the Integer registry type gets a Number editor; the same digits stored as a string
        // get Text.
        QTest::newRow("an integer") << "Timeout"
                                    << "-5" << I << K::Number << QStringList{};
        QTest::newRow("digits in a string") << "Timeout"
                                            << "5" << S << K::Text << QStringList{};
        QTest::newRow("a path in an integer?") << "Timeout"
                                               << "C:" << I << K::Text << QStringList{};
        QTest::newRow("anything else") << "Name"
                                       << "Касса 1" << S << K::Text << QStringList{};
    }

    // Compares the kind and the choices in their exact order, so a reordered list fails the row.
    void theEditorFitsTheParameter() {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(RegistryType, type);
        QFETCH(EditorKind, kind);
        QFETCH(QStringList, choices);
        const ValueEditor editor = editorFor(name, value, type);
        QCOMPARE(editor.kind, kind);
        QCOMPARE(editor.choices, choices);
    }

    // The test points ZIROK_DEV_ROOT and ZIROK_SYS_ROOT into the scratch home. It then creates
    // there the nodes it expects the port scan to find.
    void thePortListIsTheMachinesPorts() {
        ScratchHome home;
        QDir dir(home.path());
        QVERIFY(dir.mkpath(QStringLiteral("dev")) && dir.mkpath(QStringLiteral("sys")) &&
                dir.mkpath(QStringLiteral("ports")));
        qputenv("ZIROK_DEV_ROOT", (home.path() + QStringLiteral("/dev")).toUtf8());
        qputenv("ZIROK_SYS_ROOT", (home.path() + QStringLiteral("/sys")).toUtf8());
        // None at all: an empty list.
        QCOMPARE(ListSerialPorts(), QStringList{});
        // With no ports, the Port editor's choices are empty too, even though COM7 is stored.
        QCOMPARE(
            editorFor(QStringLiteral("Port"), QStringLiteral("COM7"), RegistryType::String).choices,
            QStringList{});

        // Two USB adapters and a port named by a link; a ttyS node with no
        // hardware behind it is no port.
        for (const char* node : {"ttyUSB0", "ttyACM0", "ttyS0"}) {
            QFile file(home.path() + QStringLiteral("/dev/") + QLatin1String(node));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFile::link(home.path() + QStringLiteral("/dev/ttyUSB0"),
                            home.path() + QStringLiteral("/ports/com12")));
        // The result is compared as an ordered list, so the order ListSerialPorts returns is part
        // of the check.
        QCOMPARE(ListSerialPorts(), (QStringList{"COM1", "COM12"}));
        // Unsetting the roots puts the port scan back on the real machine for the test functions
        // that follow.
        qunsetenv("ZIROK_DEV_ROOT");
        qunsetenv("ZIROK_SYS_ROOT");
    }

    // The rows cover portNameOf. It takes the COM name inside the closing parentheses, even after
    // a path. A printer port or a missing closing bracket gives an empty string.
    void thePortNameIsCutFromTheFriendlyName_data() {
        QTest::addColumn<QString>("friendly");
        QTest::addColumn<QString>("port");
        QTest::newRow("built-in") << "Communications Port (COM1)"
                                  << "COM1";
        QTest::newRow("USB") << "USB-SERIAL CH340 (COM12)"
                             << "COM12";
        QTest::newRow("printer") << "Printer Port (LPT1)"
                                 << "";
        QTest::newRow("no bracket") << "USB Serial Device (COM7"
                                    << "";
        QTest::newRow("a path shown in it") << "Serial port /dev/comtest (COM3)"
                                            << "COM3";
    }

    void thePortNameIsCutFromTheFriendlyName() {
        QFETCH(QString, friendly);
        QFETCH(QString, port);
        QCOMPARE(portNameOf(friendly), port);
    }

    // Every position and size from the font's metrics, worked out here.
    void theLayoutIsInDialogUnitsOfItsFont_data() {
        // A pointSize of 0 keeps the application font. Any other size is set only while the dialog
        // is being built.
        QTest::addColumn<QString>("value");
        QTest::addColumn<EditorKind>("kind");
        QTest::addColumn<int>("pointSize");
        QTest::newRow("text field") << "COM7" << EditorKind::Text << 0;
        QTest::newRow("text field, large font") << "COM7" << EditorKind::Text << 16;
        QTest::newRow("long value widens it") << QString(90, QChar(u'Ж')) << EditorKind::List << 0;
        QTest::newRow("folder field") << "C:\\Zirok\\Logs" << EditorKind::Folder << 0;
        QTest::newRow("long file name")
            << "C:\\Program Files\\Brightfold\\Zirok\\Logs\\zirok-2026-12-12.log"
            << EditorKind::File << 0;
        QTest::newRow("short file name") << "C:\\z.log" << EditorKind::File << 0;
    }

    void theLayoutIsInDialogUnitsOfItsFont() {
        QFETCH(QString, value);
        QFETCH(EditorKind, kind);
        QFETCH(int, pointSize);
        const QFont appFont = QApplication::font();
        if (pointSize) {
            QFont big = appFont;
            big.setPointSize(pointSize);
            QApplication::setFont(big);
        }
        AskValueDialog dialog(QStringLiteral("Редактирование"), kPrompt, value, {kind, {"A"}});
        QApplication::setFont(appFont);

        // Every expected value below is measured with the dialog's own font, not the application
        // font, which is restored right after construction.
        const QFontMetrics fm(dialog.font());
        // Both operands are int, so x is the average width of the 52 Latin letters truncated to
        // whole pixels, and y is the line height. A horizontal dialog unit is x/4 and a vertical
        // one y/8, rounded half up. For example, with x = 7 and y = 16, hx(164) = 287 and vy(14) =
        // 28.
        const double x = fm.horizontalAdvance(QStringLiteral(
                             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                         52;
        const double y = fm.height();
        auto hx = [x](int n) { return static_cast<int>(std::floor(n * x / 4 + 0.5)); };
        auto vy = [y](int n) { return static_cast<int>(std::floor(n * y / 8 + 0.5)); };
        const int valueWidth = fm.horizontalAdvance(value);

        const QRect prompt = dialog.promptLabel()->geometry();
        // The prompt widens to the value's width plus 20 when that exceeds 164 units. For example,
        // with x = 7, a value 300 pixels wide gives 320 instead of 287.
        const int promptWidth = std::max(hx(164), valueWidth + 20);
        QCOMPARE(prompt.topLeft(), QPoint(hx(8), vy(8)));
        QCOMPARE(prompt.width(), promptWidth);
        QCOMPARE(
            prompt.height(),
            fm.boundingRect(QRect(0, 0, promptWidth, 10000), Qt::TextWordWrap, kPrompt).height());

        const QRect editor = dialog.editorWidget()->geometry();
        // Only a File editor is sized to its own value plus 40 pixels; every other kind takes the
        // prompt's width.
        const int editorWidth = kind == EditorKind::File ? valueWidth + 40 : promptWidth;
        // The editor sits 5 pixels under the prompt's bottom edge, and the buttons sit 15 pixels
        // under the editor's.
        QCOMPARE(editor.topLeft(), QPoint(hx(8), prompt.y() + prompt.height() + 5));
        QCOMPARE(editor.width(), editorWidth);
        QVERIFY(editor.height() >= fm.height());

        // The client width is 180 units plus however far the editor runs past 164 units. For
        // example, with x = 7, a File editor 400 pixels wide gives 315 + (400 − 287) = 428.
        const int clientWidth = hx(180) + std::max(0, editorWidth - hx(164));
        const int buttonTop = editor.y() + editor.height() + 15;
        const QSize button(hx(50), vy(14));
        const QRect ok = dialog.okButton()->geometry();
        const QRect cancel = dialog.cancelButton()->geometry();
        QCOMPARE(ok.size(), button);
        QCOMPARE(cancel.size(), button);
        QCOMPARE(ok.y(), buttonTop);
        QCOMPARE(cancel.y(), buttonTop);
        // For Folder and File editors the two buttons are centred with a 10-pixel gap between
        // them; for the other kinds they sit at 38 and 92 units.
        if (kind == EditorKind::Folder || kind == EditorKind::File) {
            QCOMPARE(ok.x() + ok.width(), clientWidth / 2 - 5);
            QCOMPARE(cancel.x(), clientWidth / 2 + 5);
        } else {
            QCOMPARE(ok.x(), hx(38));
            QCOMPARE(cancel.x(), hx(92));
        }
        // The height is the buttons' bottom edge plus 13 pixels.
        QCOMPARE(dialog.size(), QSize(clientWidth, buttonTop + button.height() + 13));
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());  // a fixed border

        // The file-name field shows the whole value beside its button: with
        // the caret at the end, the first character is still in view.
        if (auto* field = qobject_cast<QLineEdit*>(dialog.editorWidget());
            field && kind == EditorKind::File) {
            field->setCursorPosition(static_cast<int>(value.size()));
            // grab() renders the dialog, so the line edit lays out its scroll position before the
            // test asks which character lies just inside the left margin.
            dialog.grab();
            QCOMPARE(field->cursorPositionAt(
                         QPoint(field->textMargins().left() + 4, field->height() / 2)),
                     0);
        }

        // The dialog is centred on the primary screen's available area to within a pixel, which
        // allows for odd sizes.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(std::abs(dialog.geometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(std::abs(dialog.geometry().center().y() - screen.center().y()) <= 1);
    }

    void theButtonsAreTheStandardOnes() {
        // Enter takes OK and Escape Cancel, whichever editor has the focus.
        for (const EditorKind kind :
             {EditorKind::Text, EditorKind::List, EditorKind::Number, EditorKind::File}) {
            // The choices "1" and "2" are passed to every kind, even those that show no list.
            AskValueDialog dialog(QStringLiteral("Редактирование"), kPrompt, QStringLiteral("1"),
                                  {kind, {"1", "2"}});
            QVERIFY(dialog.okButton()->isDefault());
            QVERIFY(!dialog.cancelButton()->isDefault());
            QVERIFY(!dialog.okButton()->text().isEmpty());
            QVERIFY(dialog.okButton()->text() != dialog.cancelButton()->text());
            QWidget* typing = dialog.editorWidget();
            // An editable combo box takes typed keys through its line edit, so the keys are sent
            // there.
            if (auto* list = qobject_cast<QComboBox*>(typing)) typing = list->lineEdit();
            dialog.show();
            // Return accepts the dialog and hides it, so the dialog is shown again before Escape
            // is tested.
            QTest::keyClick(typing, Qt::Key_Return);
            // The message gives the kind's number, so a failure shows which editor missed Enter.
            QVERIFY2(dialog.result() == QDialog::Accepted, qPrintable(QString::number(int(kind))));
            dialog.show();
            QTest::keyClick(typing, Qt::Key_Escape);
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QVERIFY(!dialog.isVisible());
        }
    }

    // Each editor as the technician answers it, through the modal dialog.
    void eachEditorAnswersItsText() {
        // A list opens on the current value, found in any case.
        onDialog([](AskValueDialog& d) {
            // The stored "on" opens the list on "ON"; choosing index 0 makes the dialog answer
            // "OFF".
            QCOMPARE(list(d)->currentText(), QStringLiteral("ON"));
            QCOMPARE(list(d)->count(), 2);
            screenshot(d, QStringLiteral("ask_value_list"));
            list(d)->setCurrentIndex(0);
            d.okButton()->click();
        });
        QCOMPARE(AskValue("Редактирование", promptFor("Cutter"), "on",
                          {EditorKind::List, {"OFF", "ON"}}),
                 std::optional<QString>("OFF"));

        // A value the list lacks opens it empty; a typed one is taken.
        onDialog([](AskValueDialog& d) {
            // 115200 is not among the Baudrate choices (19200, 57600), so the list opens with no
            // current item.
            QCOMPARE(list(d)->currentText(), QString());
            QCOMPARE(list(d)->currentIndex(), -1);
            typeText(list(d)->lineEdit(), QStringLiteral("115200"));
            d.okButton()->click();
        });
        QCOMPARE(AskValue("Редактирование", promptFor("Baudrate"), "115200",
                          editorFor("Baudrate", "115200", RegistryType::String)),
                 std::optional<QString>("115200"));

        // A machine without ports: an empty list that still takes a name.
        onDialog([](AskValueDialog& d) {
            QCOMPARE(list(d)->count(), 0);
            typeText(list(d)->lineEdit(), QStringLiteral("COM3"));
            screenshot(d, QStringLiteral("ask_value_port"));
            d.okButton()->click();
        });
        QCOMPARE(AskValue("Редактирование", kPrompt, "COM7", {EditorKind::List, {}}),
                 std::optional<QString>("COM3"));

        // "NO"/"YES" answers the position; a text that is neither gives -1.
        const ValueEditor yesNo{EditorKind::YesNo, {"NO", "YES"}};
        // Each pair is the typed text and the answer expected for it. NO and YES match in any
        // case, and any other text, even empty, answers "-1".
        const std::pair<const char*, const char*> answers[] = {
            {"NO", "0"}, {"yes", "1"}, {"Да", "-1"}, {"", "-1"}};
        for (const auto& [typed, position] : answers) {
            onDialog([typed = QString::fromUtf8(typed)](AskValueDialog& d) {
                // Each round opens on "YES", taken from the stored value.
                QCOMPARE(list(d)->currentText(), QStringLiteral("YES"));
                if (typed == QStringLiteral("NO"))
                    screenshot(d, QStringLiteral("ask_value_yes_no"));
                list(d)->setEditText(typed);
                d.okButton()->click();
            });
            QCOMPARE(AskValue("Редактирование", promptFor("Log"), "YES", yesNo),
                     std::optional<QString>(QString::fromLatin1(position)));
        }

        // The number field has no bounds but those of a 32-bit integer.
        onDialog([](AskValueDialog& d) {
            auto* number = qobject_cast<QSpinBox*>(d.editorWidget());
            QVERIFY(number);
            QCOMPARE(number->value(), -5);
            QCOMPARE(number->minimum(), INT_MIN);
            QCOMPARE(number->maximum(), INT_MAX);
            screenshot(d, QStringLiteral("ask_value_number"));
            number->selectAll();
            // INT_MAX, typed over the selected -5, must come back unchanged.
            QTest::keyClicks(number, QStringLiteral("2147483647"));
            d.okButton()->click();
        });
        QCOMPARE(AskValue("Редактирование", promptFor("Timeout"), "-5", {EditorKind::Number, {}}),
                 std::optional<QString>("2147483647"));

        // The text field: Cyrillic, and typing held to 255 characters.
        onDialog([](AskValueDialog& d) {
            auto* text = qobject_cast<QLineEdit*>(d.editorWidget());
            QCOMPARE(text->text(), QStringLiteral("Касса"));
            screenshot(d, QStringLiteral("ask_value_text"));
            // Typing 300 characters leaves 255 in the field, and the answer's size checks that
            // limit.
            typeText(text, QString(300, QChar(u'я')));
            d.okButton()->click();
        });
        const std::optional<QString> typed =
            AskValue("Редактирование", promptFor("Name"), "Касса", ValueEditor{});
        QVERIFY(typed);
        QCOMPARE(typed->size(), 255);

        // A stored text beyond the limit survives an OK untouched.
        const QString stored(400, QLatin1Char('x'));
        onDialog([](AskValueDialog& d) { d.okButton()->click(); });
        QCOMPARE(AskValue("Редактирование", kPrompt, stored, ValueEditor{}),
                 std::optional<QString>(stored));

        onDialog([](AskValueDialog& d) { d.cancelButton()->click(); });
        // Cancelling makes AskValue return an empty optional.
        QVERIFY(!AskValue("Редактирование", kPrompt, "COM7", ValueEditor{}));
    }

    void theBrowseButtonsStartInTheValuesFolder() {
        BrowseFor asked{};
        QString start;
        std::optional<QString> chosen;
        bool fromTheDialog = false;
        // The fake hook records what was asked for, the starting folder and whether the dialog is
        // its parent. It answers with whatever chosen holds at that moment, since it captures by
        // reference.
        setBrowse([&](BrowseFor what, const QString& folder, QWidget* parent) {
            asked = what;
            start = folder;
            fromTheDialog = dynamic_cast<AskValueDialog*>(parent) != nullptr;
            return chosen;
        });

        // For a Folder editor, browsing starts in the value itself.
        chosen = QStringLiteral("D:\\Другая папка");
        onDialog([](AskValueDialog& d) {
            QCOMPARE(pathEdit(d)->text(), QStringLiteral("C:\\Zirok\\Logs"));
            screenshot(d, QStringLiteral("ask_value_folder"));
            d.browseAction()->trigger();
            d.okButton()->click();
        });
        QCOMPARE(AskValue("Редактирование", promptFor("LogPath"), "C:\\Zirok\\Logs",
                          {EditorKind::Folder, {}}),
                 std::optional<QString>("D:\\Другая папка"));
        QCOMPARE(asked, BrowseFor::Folder);
        QVERIFY(fromTheDialog);
        QCOMPARE(start, QStringLiteral("C:\\Zirok\\Logs"));

        // For a File editor, browsing starts in the folder part of the value, C:\Zirok\Logs from
        // C:\Zirok\Logs\zirok.log.
        chosen = QStringLiteral("/var/log/zirok/kassa.log");
        onDialog([](AskValueDialog& d) {
            screenshot(d, QStringLiteral("ask_value_file"));
            d.browseAction()->trigger();
            d.okButton()->click();
        });
        QCOMPARE(AskValue("Редактирование", promptFor("LogFile"), "C:\\Zirok\\Logs\\zirok.log",
                          {EditorKind::File, {}}),
                 std::optional<QString>("/var/log/zirok/kassa.log"));
        QCOMPARE(asked, BrowseFor::File);
        QCOMPARE(start, QStringLiteral("C:\\Zirok\\Logs"));

        // Cancelling the browser keeps the field as it was.
        chosen = std::nullopt;
        onDialog([](AskValueDialog& d) {
            d.browseAction()->trigger();
            d.okButton()->click();
        });
        QCOMPARE(AskValue("Редактирование", kPrompt, "/zirok.log", {EditorKind::File, {}}),
                 std::optional<QString>("/zirok.log"));
        QCOMPARE(start, QStringLiteral("/"));
    }
};

// QTEST_MAIN creates the QApplication the dialogs need and runs every private slot. The moc
// include supplies the Q_OBJECT code for a class defined in a .cpp file.
QTEST_MAIN(AskValueDialogTest)
#include "ask_value_dialog_test.moc"
