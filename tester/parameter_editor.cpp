/*
 * Edits device parameters shown as "name = value" tree nodes, each one a registry value under the
 * OPOS key that the node's ancestors name. EditParameterValue splits the node text, opens that
 * key, picks an editor through editorFor, asks through the replaceable askValue hook and writes
 * the answer before it rewrites the node. EditParameterName asks for a new name and moves the
 * stored data to it.
 */
#include "tester/parameter_editor.hpp"

#include "platform/registry.hpp"
#include "tester/qt_dialogs.hpp"
#include "tester/serial_ports.hpp"

namespace zirok::tester {

namespace {

using platform::RegistryAccess;
using platform::RegistryHive;
using platform::RegistryType;

const QString kRoot = QStringLiteral("SOFTWARE\\OLEforRetail\\ServiceOPOS");
const QString kSeparator = QStringLiteral(" = ");

// A function-local static: it holds the dialog until setAskValue replaces it, and every later
// AskValue uses the replacement.
AskValueFn& askValue() {
    static AskValueFn ask = askValueWithDialog;
    return ask;
}

bool named(const QString& text, const char* what) {
    return text.compare(QLatin1String(what), Qt::CaseInsensitive) == 0;
}

// The key of a parameter node: its ancestors from the class node down.
QString keyOf(const QTreeWidgetItem* node) {
    // The node's own text is left out: a node "Port = COM1" whose ancestors read "A" then "B" from
    // the top maps to kRoot\A\B.
    QStringList parts;
    for (const QTreeWidgetItem* up = node->parent(); up; up = up->parent()) {
        parts.prepend(up->text(0));
    }
    return kRoot + QLatin1Char('\\') + parts.join(QLatin1Char('\\'));
}

// Nothing is edited while the OPOS key itself cannot be opened for writing.
bool rootOpens() {
    return platform::registry()
        .openKey(RegistryHive::LocalMachine, kRoot.toStdU16String(), RegistryAccess::ReadWrite)
        .has_value();
}

bool split(const QTreeWidgetItem* node, QString& name, QString& value) {
    if (!node) return false;
    const QString text = node->text(0);
    // The first separator splits the text, so "Name = a = b" gives the name "Name" and the value
    // "a = b".
    const qsizetype at = text.indexOf(kSeparator);
    if (at < 0) return false;
    name = text.left(at);
    value = text.mid(at + kSeparator.size());
    return true;
}

}  // namespace

void setAskValue(AskValueFn ask) {
    // An empty function restores the dialog, so the hook is never left empty.
    askValue() = ask ? std::move(ask) : AskValueFn(askValueWithDialog);
}

std::optional<QString> AskValue(const QString& caption, const QString& prompt, const QString& value,
                                const ValueEditor& editor) {
    std::optional<QString> text = askValue()(caption, prompt, value, editor);
    if (text && editor.kind == EditorKind::YesNo) {
        qsizetype position = -1;
        // The loop compares without case and does not stop at a match, so with duplicate choices
        // the last match wins; a typed text that matches no choice leaves -1.
        for (qsizetype i = 0; i < editor.choices.size(); ++i) {
            if (editor.choices[i].compare(*text, Qt::CaseInsensitive) == 0) position = i;
        }
        text = QString::number(position);
    }
    return text;
}

bool hasDrivePart(const QString& path) {
    // Only an ASCII letter counts as a drive, so "C:" passes and a letter from another alphabet
    // does not.
    if (path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].isLetter() &&
        path[0].unicode() < 0x80) {
        return true;
    }
    // "\\server\share": a server name, a separator and a share name.
    if (path.startsWith(QLatin1String("\\\\"))) {
        const qsizetype share = path.indexOf(QLatin1Char('\\'), 2);
        return share > 2 && share + 1 < path.size() && path[share + 1] != QLatin1Char('\\');
    }
#ifndef _WIN32
    // The paths of this machine have no drive letters; its root is their drive.
    if (path.startsWith(QLatin1Char('/'))) return true;
#endif
    return false;
}

bool hasFileExtension(const QString& path) {
    // Only a dot after the last backslash, slash or colon counts: "C:\logs\a.txt" has an extension
    // and "C:\my.dir\logs" does not.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return false;
    for (const QChar separator : {QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char(':')}) {
        if (path.lastIndexOf(separator) > dot) return false;
    }
    return true;
}

ValueEditor editorFor(const QString& name, const QString& value, RegistryType type) {
    auto list = [](QStringList choices) { return ValueEditor{EditorKind::List, choices}; };
    // The checks run in order and the first match decides, so a "Log" value holding a path gets a
    // file or folder editor before the YES/NO check is reached.
    if (named(name, "Bits")) return list({"7", "8"});
    if (named(name, "StopBits")) return list({"1", "1.5", "2"});
    if (named(name, "Baudrate")) return list({"19200", "57600"});
    if (named(name, "Parity")) return list({"EVEN", "NONE", "ODD"});
    if (named(name, "Port")) return list(ListSerialPorts());
    if (named(name, "Protocol")) return list({"CTS", "DSR", "DTR", "NONE", "XON"});
    if (named(value, "ON") || named(value, "OFF")) return list({"OFF", "ON"});
    if (named(name, "HookType")) return list({"Process", "System", "Thread"});
    if (named(name, "KeylockType")) return list({"LOCK", "WKL"});
    if (type == RegistryType::String && hasDrivePart(value)) {
        return {hasFileExtension(value) ? EditorKind::File : EditorKind::Folder, {}};
    }
    if (named(name, "SynchronizePrices") || named(name, "TestMode") || named(name, "Log")) {
        return {EditorKind::YesNo, {"NO", "YES"}};
    }
    if (type == RegistryType::Integer) {
        bool number = false;
        value.toInt(&number);
        if (number) return {EditorKind::Number, {}};
    }
    return {};
}

void EditParameterValue(QTreeWidgetItem* node) {
    QString name;
    QString value;
    if (!split(node, name, value)) return;
    if (!rootOpens()) return;
    std::optional<platform::RegistryKey> key = platform::registry().openKey(
        RegistryHive::LocalMachine, keyOf(node).toStdU16String(), RegistryAccess::ReadWrite);
    const std::u16string wideName = name.toStdU16String();
    const RegistryType type = key ? key->valueType(wideName) : RegistryType::Absent;
    const ValueEditor editor = key ? editorFor(name, value, type) : ValueEditor{};
    QString shown = value;
    // The stored number picks the choice shown: "1" shows "YES", text that is not a number shows
    // "NO", and a number outside the list shows empty text.
    if (editor.kind == EditorKind::YesNo) {
        bool ok = false;
        const int number = value.toInt(&ok);
        shown = editor.choices.value(ok ? number : 0);
    }
    const QString prompt =
        QStringLiteral("Значение параметра \"") + name + QStringLiteral("\" для \"") +
        (node->parent() ? node->parent()->text(0) : QString()) + QLatin1Char('"');
    const std::optional<QString> answer =
        AskValue(QStringLiteral("Редактирование"), prompt, shown, editor);
    if (!answer) return;
    const QString text = *answer;
    // When the key did not open, the dialog still runs with the default editor, but nothing is
    // written and the node keeps its text.
    if (!key) return;
    try {
        // The write follows the stored type, so a YES/NO answer that AskValue has turned into "0",
        // "1" or "-1" goes in as that number when the stored value is an integer.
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
            // Values of other registry types are not written, and the node keeps its text.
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
    const std::optional<QString> answer = AskValue(
        QStringLiteral("Редактирование"),
        QStringLiteral("Параметр для ") + (node->parent() ? node->parent()->text(0) : QString()),
        name, ValueEditor{});
    if (!answer) return;
    // An empty name is the key's default value, which names the service
    // object, and a name holding the separator reads back as another name:
    // either would lead the next edit of this node to the wrong value.
    if (answer->isEmpty() || answer->contains(kSeparator)) {
        showError(QStringLiteral("Недопустимое имя параметра: \"") + *answer +
                  QStringLiteral("\""));
        return;
    }
    if (!rootOpens()) return;
    if (std::optional<platform::RegistryKey> key = platform::registry().openKey(
            RegistryHive::LocalMachine, keyOf(node).toStdU16String(), RegistryAccess::ReadWrite)) {
        const std::u16string from = name.toStdU16String();
        const std::u16string to = answer->toStdU16String();
        // The value moves only when the old name exists and the new name is free, by copying the
        // raw data and then deleting the old name, so no existing value is overwritten.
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
