#include "tester/parameter_editor.hpp"

#include <QApplication>
#include <QInputDialog>

#include "platform/registry.hpp"
#include "tester/qt_dialogs.hpp"

namespace zirok::tester {

namespace {

using platform::RegistryAccess;
using platform::RegistryHive;
using platform::RegistryType;

const QString kRoot = QStringLiteral("SOFTWARE\\OLEforRetail\\ServiceOPOS");
const QString kSeparator = QStringLiteral(" = ");

std::optional<QString> askWithDialog(const QString& caption, const QString& prompt,
                                     const QString& value, const ValueEditor& editor) {
    bool ok = false;
    QString text;
    if (editor.choices.isEmpty()) {
        text = QInputDialog::getText(QApplication::activeWindow(), caption, prompt,
                                     QLineEdit::Normal, value, &ok);
        text.truncate(255);
    } else {
        const int current = static_cast<int>(editor.choices.indexOf(value));
        text = QInputDialog::getItem(QApplication::activeWindow(), caption, prompt, editor.choices,
                                     current < 0 ? 0 : current, true, &ok);
    }
    if (!ok) return std::nullopt;
    return text;
}

AskValueFn& askValue() {
    static AskValueFn ask = askWithDialog;
    return ask;
}

bool named(const QString& name, const char* what) {
    return name.compare(QLatin1String(what), Qt::CaseInsensitive) == 0;
}

// The key of a parameter node: its ancestors from the class node down.
QString keyOf(const QTreeWidgetItem* node) {
    QStringList parts;
    for (const QTreeWidgetItem* up = node->parent(); up; up = up->parent()) {
        parts.prepend(up->text(0));
    }
    return kRoot + QLatin1Char('\\') + parts.join(QLatin1Char('\\'));
}

bool split(const QTreeWidgetItem* node, QString& name, QString& value) {
    if (!node) return false;
    const QString text = node->text(0);
    const qsizetype at = text.indexOf(kSeparator);
    if (at < 0) return false;
    name = text.left(at);
    value = text.mid(at + kSeparator.size());
    return true;
}

}  // namespace

void setAskValue(AskValueFn ask) {
    askValue() = ask ? std::move(ask) : AskValueFn(askWithDialog);
}

ValueEditor editorFor(const QString& name, const QString& value, bool integerValue) {
    if (named(name, "Bits")) return {{"7", "8"}};
    if (named(name, "StopBits")) return {{"1", "1.5", "2"}};
    if (named(name, "Baudrate")) return {{"19200", "57600"}};
    if (named(name, "Parity")) return {{"EVEN", "NONE", "ODD"}};
    if (named(name, "Port")) {
        QStringList ports;
        for (int n = 1; n <= 16; ++n) ports << QStringLiteral("COM") + QString::number(n);
        return {ports};
    }
    if (named(name, "Protocol")) return {{"CTS", "DSR", "DTR", "NONE", "XON"}};
    if (named(value.toLatin1().constData(), "ON") || named(value.toLatin1().constData(), "OFF")) {
        return {{"OFF", "ON"}};
    }
    if (named(name, "HookType")) return {{"Process", "System", "Thread"}};
    if (named(name, "KeylockType")) return {{"LOCK", "WKL"}};
    if (named(name, "SynchronizePrices") || named(name, "TestMode") || named(name, "Log")) {
        return {{"NO", "YES"}, true};
    }
    (void)integerValue;
    return {};
}

void EditParameterValue(QTreeWidgetItem* node) {
    QString name;
    QString value;
    if (!split(node, name, value)) return;
    std::optional<platform::RegistryKey> key = platform::registry().openKey(
        RegistryHive::LocalMachine, keyOf(node).toStdU16String(), RegistryAccess::ReadWrite);
    const std::u16string wideName = name.toStdU16String();
    const RegistryType type = key ? key->valueType(wideName) : RegistryType::Absent;
    ValueEditor editor =
        key ? editorFor(name, value, type == RegistryType::Integer) : ValueEditor{};
    QString shown = value;
    if (editor.yesNo) {
        bool ok = false;
        const int number = value.toInt(&ok);
        shown = editor.choices.value(ok ? number : 0);
    }
    const QString prompt =
        QStringLiteral("Значение параметра \"") + name + QStringLiteral("\" для \"") +
        (node->parent() ? node->parent()->text(0) : QString()) + QLatin1Char('"');
    const std::optional<QString> answer =
        askValue()(QStringLiteral("Редактирование"), prompt, shown, editor);
    if (!answer) return;
    QString text = *answer;
    if (editor.yesNo) text = QString::number(editor.choices.indexOf(text));
    if (!key) return;
    try {
        if (type == RegistryType::String) {
            key->writeString(wideName, text.toStdU16String());
        } else if (type == RegistryType::Integer) {
            bool ok = false;
            const int number = text.trimmed().toInt(&ok);
            if (!ok) {
                showError(QStringLiteral("\"") + text +
                          QStringLiteral("\" не является целым числом"));
                return;
            }
            key->writeInteger(wideName, number);
        } else {
            return;
        }
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
        return;
    }
    node->setText(0, name + kSeparator + text);
}

void EditParameterName(QTreeWidgetItem* node) {
    QString name;
    QString value;
    if (!split(node, name, value)) return;
    const std::optional<QString> answer = askValue()(
        QStringLiteral("Редактирование"),
        QStringLiteral("Параметр для ") + (node->parent() ? node->parent()->text(0) : QString()),
        name, ValueEditor{});
    if (!answer) return;
    if (std::optional<platform::RegistryKey> key = platform::registry().openKey(
            RegistryHive::LocalMachine, keyOf(node).toStdU16String(), RegistryAccess::ReadWrite)) {
        const std::u16string from = name.toStdU16String();
        const std::u16string to = answer->toStdU16String();
        if (key->valueExists(from) && !key->valueExists(to)) {
            if (const auto data = key->readData(from)) {
                key->writeData(to, *data);
                key->deleteValue(from);
            }
        }
    }
    node->setText(0, *answer + kSeparator + value);
}

}  // namespace zirok::tester
