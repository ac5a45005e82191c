// A parameter edited in the tree against the real control objects,
// libzirok.so and zirok-emulator: the edit is in the registry store, where
// another process reads it, and the next connect uses it.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include "emulator_fixture.hpp"
#include "tester/ask_value_dialog.hpp"
#include "tester/parameter_editor.hpp"

using namespace zirok::tester;
using namespace zirok::tester::testing;

namespace {

QTreeWidgetItem* selectNode(TPosProbeForm& form, const QString& startsWith) {
    auto* tree = child<QTreeWidget>(form, "TreeView");
    for (QTreeWidgetItem* node : nodesInOrder(*tree)) {
        if (node->text(0).startsWith(startsWith)) {
            tree->setCurrentItem(node);
            return node;
        }
    }
    return nullptr;
}

}  // namespace

class ParameterEndToEnd : public QObject {
    Q_OBJECT

    QStringList offered_;

    // Edits the device's "Port" in the real dialog: the port typed in its
    // list after noting what the list offered.
    void editPort(TPosProbeForm& form, const QString& port) {
        QVERIFY(selectNode(form, QStringLiteral("Port = ")));
        offered_.clear();
        QTimer::singleShot(0, [this, port] {
            auto* dialog = dynamic_cast<AskValueDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            auto* list = qobject_cast<QComboBox*>(dialog->editorWidget());
            if (list) {
                for (int i = 0; i < list->count(); ++i) offered_ << list->itemText(i);
                list->setEditText(port);
                dialog->okButton()->click();
            }
            if (dialog->isVisible()) dialog->reject();
        });
        QTest::keyClick(child<QTreeWidget>(form, "TreeView"), Qt::Key_Return);
    }

    QStringList report(TPosProbeForm& form) {
        return child<QPlainTextEdit>(form, "Memo1")->toPlainText().split(QLatin1Char('\n'));
    }

  private slots:
    void theNextConnectUsesTheEditedPort() {
        EmulatedRegister emulated;
        QVERIFY(emulated.ok());
        ScriptedBoxes boxes;
        TPosProbeForm form;
        form.show();

        // The list offers the ports of this machine, the register's among them.
        editPort(form, QStringLiteral("COM9"));
        QVERIFY2(offered_.contains(QStringLiteral("COM7")), qPrintable(offered_.join(u',')));
        QVERIFY(!offered_.contains(QStringLiteral("COM9")));
        std::string exported;
        QVERIFY(emulated.zirokctl({"reg", "export"}, &exported));
        QVERIFY2(exported.find("\"Port\"=\"COM9\"") != std::string::npos, exported.c_str());

        // COM9 stands for nothing: the claim fails and says why.
        QVERIFY(setDeviceChecked(form, QStringLiteral("FiscalPrinter"), true));
        QStringList lines = report(form);
        QCOMPARE(lines.value(0), QStringLiteral("Driver OPOS : ZIROK OPOS Driver"));
        QCOMPARE(lines.value(4),
                 QStringLiteral("ErrorString          : Фискальный регистратор не обнаружен"));
        QCOMPARE(lines.value(5), QStringLiteral("DeviceEnabled        : False"));
        QCOMPARE(lines.value(6),
                 QStringLiteral("Claimed              : False (ClaimError=OPOS_E_EXTENDED)"));
        QVERIFY(!child<QWidget>(form, "btnPrint")->isEnabled());
        QVERIFY(setDeviceChecked(form, QStringLiteral("FiscalPrinter"), false));

        // Back on the register's port, the next connect reaches it.
        editPort(form, QStringLiteral("COM7"));
        QVERIFY(emulated.zirokctl({"reg", "export"}, &exported));
        QVERIFY2(exported.find("\"Port\"=\"COM7\"") != std::string::npos, exported.c_str());
        QVERIFY(setDeviceChecked(form, QStringLiteral("FiscalPrinter"), true));
        lines = report(form);
        QVERIFY2(lines.value(0).endsWith(QStringLiteral(" on COM7")), qPrintable(lines.value(0)));
        QCOMPARE(lines.value(6),
                 QStringLiteral("Claimed              : True (ClaimError=OPOS_SUCCESS)"));
        QVERIFY(child<QWidget>(form, "btnPrint")->isEnabled());
        // The edited node survives the connect's rebuild of the tree.
        QVERIFY(selectNode(form, QStringLiteral("Port = COM7")));
        screenshot(form, QStringLiteral("parameter_port_reconnected"));
        form.close();
    }
};

QTEST_MAIN(ParameterEndToEnd)
#include "parameter_e2e_test.moc"
