// Editing a device parameter from the tree: the value and the name reach
// the registry store, the node shows them, and a value that does not fit
// its type is refused with the store unchanged.
#include "tester/parameter_editor.hpp"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "gui_fixture.hpp"
#include "platform/registry.hpp"
#include "tester/main_window.hpp"

using namespace zirok::tester;
using namespace zirok::tester::testing;
using zirok::platform::RegistryHive;

namespace {

// Each value carries its own type, which decides how an edit is stored: Port, Debug, TestMode and
// LogFile are strings and Timeout and Log are dwords. The tests compare against these starting
// values, for example Timeout still reading 5 after a refused edit. LogFile's backslashes are
// doubled once for the .reg escape and again for C++.
const QString kDevice = QStringLiteral(
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\Zirok]\n"
    "\"Port\"=\"COM7\"\n"
    "\"Timeout\"=dword:00000005\n"
    "\"Log\"=dword:00000001\n"
    "\"Debug\"=\"1\"\n"
    "\"TestMode\"=\"1\"\n"
    "\"LogFile\"=\"C:\\\\Zirok\\\\Logs\\\\zirok.log\"\n");

// The same path as kDevice's header, without the hive.
const char* const kKey = "SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\Zirok";

// The key is reopened on every call, so each read sees what the form has just written. The result
// of openKey is dereferenced unchecked, so the key must exist; the test that deletes the key does
// not call this afterwards.
zirok::platform::RegistryKey deviceKey() {
    return *zirok::platform::registry().openKey(RegistryHive::LocalMachine, std::string(kKey));
}

// Walks every item and keeps the last one whose first column starts with the prefix, then makes it
// the current item so the next action or key press acts on it. When nothing matches it returns
// null and leaves the selection as it was.
QTreeWidgetItem* node(TPosProbeForm& form, const QString& startsWith) {
    auto* tree = form.findChild<QTreeWidget*>(QStringLiteral("TreeView"));
    QTreeWidgetItem* found = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->text(0).startsWith(startsWith)) found = *it;
    }
    if (found) tree->setCurrentItem(found);
    return found;
}

// Going by what the tests check, "N21" edits the selected value and "N12" renames it.
void trigger(TPosProbeForm& form, const char* action) {
    form.findChild<QAction*>(QLatin1String(action))->trigger();
}

}  // namespace

// Apart from the one test that opens the real dialog, each slot replaces the value prompt through
// answer(), builds its own ScratchHome from kDevice and gets a fresh form, so no edit carries over
// into the next slot.
class ParameterEditorTest : public QObject {
    Q_OBJECT

    QString asked_;
    // The editor description the form passed with its last prompt, so a test can check which
    // editor kind a value's type gets.
    ValueEditor editor_;
    // What the hook returns; std::nullopt plays the part of Cancel.
    std::optional<QString> answer_;

    // Clearing asked_ here means that an empty asked_ after a trigger proves the form never asked.
    // The hook records "prompt | shown value", for example ending in "| COM7" for the stored port.
    void answer(const std::optional<QString>& text) {
        answer_ = text;
        asked_.clear();
        setAskValue([this](const QString&, const QString& prompt, const QString& value,
                           const ValueEditor& editor) {
            asked_ = prompt + QStringLiteral(" | ") + value;
            editor_ = editor;
            return answer_;
        });
    }

  private slots:
    // Clears the hook after every slot, so a slot that never calls answer() gets the real dialog.
    void cleanup() { setAskValue(nullptr); }

    void aValueEditedFromTheTreeIsInTheStore() {
        ScratchHome home;
        home.importReg(kDevice);
        TPosProbeForm form;
        ScriptedBoxes boxes;

        answer(QStringLiteral("COM9"));
        trigger(form, "N21");  // nothing selected yet: nothing asked
        QVERIFY(asked_.isEmpty());
        // Until this selection there is no current item, which is why the trigger just before it
        // asked nothing.
        QTreeWidgetItem* port = node(form, QStringLiteral("Port = "));
        QVERIFY(port);
        trigger(form, "N21");
        // The prompt names both the value and the device, and the value offered is the stored
        // COM7, not the answer.
        QCOMPARE(asked_, QStringLiteral("Значение параметра \"Port\" для \"Zirok\" | COM7"));
        QCOMPARE(editor_.kind, EditorKind::List);
        // The answer is written as a string, matching Port's type.
        QCOMPARE(deviceKey().readString("Port"), std::string("COM9"));
        // The node's text is updated in place as "name = value".
        QCOMPARE(port->text(0), QStringLiteral("Port = COM9"));

        // "Log" stored as 1 opens on "YES"; "NO" stores the integer 0.
        answer(QStringLiteral("NO"));
        QVERIFY(node(form, QStringLiteral("Log = ")));
        trigger(form, "N21");
        QVERIFY(asked_.endsWith(QStringLiteral("| YES")));
        QCOMPARE(deviceKey().readInteger("Log"), 0);

        // Cancel writes nothing.
        answer(std::nullopt);
        QVERIFY(node(form, QStringLiteral("Timeout = ")));
        trigger(form, "N21");
        // Timeout keeps kDevice's 5.
        QCOMPARE(deviceKey().readInteger("Timeout"), 5);

        // Enter on a parameter edits it as the menu does.
        answer(QStringLiteral("30"));
        // Timeout is still the current item from the node() call above, so Return edits it, and
        // "30" is stored as the dword 30.
        auto* tree = form.findChild<QTreeWidget*>(QStringLiteral("TreeView"));
        QTest::keyClick(tree, Qt::Key_Return);
        QCOMPARE(deviceKey().readInteger("Timeout"), 30);
        // ScriptedBoxes collects every message box; none was shown along the way.
        QVERIFY(boxes.boxes.empty());
        // The form is shown only so that the screenshot has something to capture.
        form.show();
        screenshot(form, QStringLiteral("parameter_edited"));
    }

    void aRenamedValueKeepsItsData() {
        ScratchHome home;
        home.importReg(kDevice);
        TPosProbeForm form;
        answer(QStringLiteral("ReadTimeout"));
        QVERIFY(node(form, QStringLiteral("Timeout = ")));
        // The hook's answer is taken as the new name.
        trigger(form, "N12");
        QVERIFY(!deviceKey().valueExists("Timeout"));
        // The old name is gone and the integer 5 is now under the new name, with its type kept.
        QCOMPARE(deviceKey().readInteger("ReadTimeout"), 5);
        // A name already taken changes nothing in the store.
        answer(QStringLiteral("Port"));
        QVERIFY(node(form, QStringLiteral("Log = ")));
        trigger(form, "N12");
        // Renaming Log to the existing Port leaves both values as kDevice had them.
        QCOMPARE(deviceKey().readInteger("Log"), 1);
        QCOMPARE(deviceKey().readString("Port"), std::string("COM7"));
    }

    // Renamed to nothing it would become the key's default value (the service
    // object's name); with " = " in it the node would read back as another name.
    void aNameThatCannotComeBackIsRefused_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        // Contains the " = " separator that the node text uses between name and value.
        QTest::newRow("separator") << "Port = COM1";
    }

    void aNameThatCannotComeBackIsRefused() {
        QFETCH(QString, typed);
        ScratchHome home;
        home.importReg(kDevice);
        TPosProbeForm form;
        ScriptedBoxes boxes;
        answer(typed);
        QTreeWidgetItem* timeout = node(form, QStringLiteral("Timeout = "));
        QVERIFY(timeout);
        trigger(form, "N12");
        // Exactly one box, quoting the refused name.
        QCOMPARE(boxes.boxes.size(), std::size_t{1});
        QCOMPARE(boxes.boxes.front().text,
                 QStringLiteral("Недопустимое имя параметра: \"") + typed + QLatin1Char('"'));
        // Neither the stored value nor the node's text changes on refusal.
        QCOMPARE(deviceKey().readInteger("Timeout"), 5);
        QVERIFY(!deviceKey().valueExists(std::string(typed.toStdString())));
        QCOMPARE(timeout->text(0), QStringLiteral("Timeout = 5"));
    }

    // "99999999999" is larger than any 32-bit value (4294967295), and the 300 nines are far past
    // it; "1,5" uses a comma decimal.
    void anIntegerValueRefusesText_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "abc";
        QTest::newRow("Cyrillic") << "пять";
        QTest::newRow("fraction") << "1,5";
        QTest::newRow("beyond 32 bits") << "99999999999";
        QTest::newRow("300 characters") << QString(300, QLatin1Char('9'));
    }

    void anIntegerValueRefusesText() {
        QFETCH(QString, typed);
        ScratchHome home;
        home.importReg(kDevice);
        TPosProbeForm form;
        ScriptedBoxes boxes;
        answer(typed);
        QTreeWidgetItem* timeout = node(form, QStringLiteral("Timeout = "));
        QVERIFY(timeout);
        // The hook returns raw text, so this is the form's own check that the text fits Timeout's
        // dword type, not the dialog's spin box.
        trigger(form, "N21");
        // One box per refusal, with the "Ошибка" caption; the store still holds 5 and the node is
        // unchanged.
        QCOMPARE(boxes.boxes.size(), std::size_t{1});
        QCOMPARE(boxes.boxes.front().text,
                 QLatin1Char('"') + typed + QStringLiteral("\" не является целым числом"));
        QCOMPARE(boxes.boxes.front().caption, QStringLiteral("Ошибка"));
        QCOMPARE(deviceKey().readInteger("Timeout"), 5);
        QCOMPARE(timeout->text(0), QStringLiteral("Timeout = 5"));
    }

    // The real dialog, answered as the technician answers it.
    void theDialogsAnswerIsStoredByTheValuesType() {
        ScratchHome home;
        home.importReg(kDevice);
        TPosProbeForm form;
        ScriptedBoxes boxes;
        QString started;
        // Replaces the folder browser: it records the folder it was started in and returns a fixed
        // path with Cyrillic in it.
        setBrowse([&](BrowseFor, const QString& folder, QWidget*) {
            started = folder;
            return std::optional<QString>(QStringLiteral("D:\\Журналы\\kassa.log"));
        });
        // The answer is queued with a zero timer before the trigger, because the dialog runs
        // modally and blocks the trigger until it closes; the queued call then runs inside the
        // dialog's own event loop. A failing QCOMPARE returns from act early, and the reject
        // afterwards still closes the dialog so the test does not hang.
        auto answerDialog = [](std::function<void(AskValueDialog&)> act) {
            QTimer::singleShot(0, [act] {
                auto* dialog = dynamic_cast<AskValueDialog*>(QApplication::activeModalWidget());
                if (!dialog) return;
                act(*dialog);
                if (dialog->isVisible()) dialog->reject();
            });
        };

        // "TestMode" stored as the string 1 opens on "YES"; "NO" stores the
        // string 0.
        QVERIFY(node(form, QStringLiteral("TestMode = ")));
        // The stored string "1" opens on "YES", and choosing "NO" stores the string "0", keeping
        // the value's string type.
        answerDialog([](AskValueDialog& d) {
            auto* list = qobject_cast<QComboBox*>(d.editorWidget());
            QCOMPARE(list->currentText(), QStringLiteral("YES"));
            list->setCurrentIndex(list->findText(QStringLiteral("NO")));
            d.okButton()->click();
        });
        trigger(form, "N21");
        QCOMPARE(deviceKey().readString("TestMode"), std::string("0"));

        // A file name: the browser starts in the file's folder.
        QTreeWidgetItem* file = node(form, QStringLiteral("LogFile = "));
        // Browsing starts in LogFile's folder, which is its stored path minus the file name.
        answerDialog([](AskValueDialog& d) {
            d.browseAction()->trigger();
            d.okButton()->click();
        });
        trigger(form, "N21");
        QCOMPARE(started, QStringLiteral("C:\\Zirok\\Logs"));
        // Read through the UTF-16 overload so that the Cyrillic folder name round-trips.
        QCOMPARE(QString::fromStdU16String(deviceKey().readString(u"LogFile")),
                 QStringLiteral("D:\\Журналы\\kassa.log"));
        QCOMPARE(file->text(0), QStringLiteral("LogFile = D:\\Журналы\\kassa.log"));

        // The integer spin field, starting at the stored number.
        QVERIFY(node(form, QStringLiteral("Timeout = ")));
        // The spin box opens on the stored 5; -1 is accepted and readInteger returns -1.
        answerDialog([](AskValueDialog& d) {
            auto* number = qobject_cast<QSpinBox*>(d.editorWidget());
            QCOMPARE(number->value(), 5);
            number->setValue(-1);
            d.okButton()->click();
        });
        trigger(form, "N21");
        QCOMPARE(deviceKey().readInteger("Timeout"), -1);
        QVERIFY(boxes.boxes.empty());
    }

    void nothingIsEditedWithoutTheOposKey() {
        ScratchHome home;
        home.importReg(kDevice);
        TPosProbeForm form;
        // Selected while the key still exists, so the node is there to act on.
        QTreeWidgetItem* port = node(form, QStringLiteral("Port = "));
        QVERIFY(port);
        // Deletes the parent of the device key after the form has built its tree, so the tree
        // still shows values that the store no longer has.
        QVERIFY(zirok::platform::registry().deleteKey(RegistryHive::LocalMachine,
                                                      std::string("SOFTWARE\\OLEforRetail")));
        answer(QStringLiteral("COM9"));
        trigger(form, "N21");
        QVERIFY(asked_.isEmpty());  // the value is not even asked for
        // The name is asked first, then nothing happens to it.
        trigger(form, "N12");
        // deviceKey() is not called here, since the key no longer exists.
        QCOMPARE(port->text(0), QStringLiteral("Port = COM7"));
    }

    void aStringValueTakesCyrillic() {
        ScratchHome home;
        home.importReg(kDevice);
        TPosProbeForm form;
        answer(QStringLiteral("Да"));
        QVERIFY(node(form, QStringLiteral("Debug = ")));
        trigger(form, "N21");
        // The Cyrillic string round-trips through the UTF-16 overload.
        QCOMPARE(QString::fromStdU16String(deviceKey().readString(u"Debug")), QStringLiteral("Да"));
    }
};

QTEST_MAIN(ParameterEditorTest)
#include "parameter_editor_test.moc"
