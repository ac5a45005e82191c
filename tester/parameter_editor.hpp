#pragma once
// Editing a device parameter of the tree, a registry value under the OPOS
// key: its value with an editor that fits it, and its name. Changes take
// effect at the device's next connect.
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>
#include <functional>
#include <optional>

namespace zirok::tester {

// The choices offered for a value: an editable list when `choices` is not
// empty, a text field otherwise.
struct ValueEditor {
    QStringList choices;
    bool yesNo = false;  // the "NO"/"YES" list, answered by position
};

// What the value dialog answers: the text after OK, nothing after Cancel.
using AskValueFn = std::function<std::optional<QString>(
    const QString& caption, const QString& prompt, const QString& value, const ValueEditor&)>;

// The Qt dialog by default; a test puts its own answers in.
void setAskValue(AskValueFn ask);

// The editor for a value by its name, current text and registry type.
ValueEditor editorFor(const QString& name, const QString& value, bool integerValue);

// Both do nothing on a node that is not a parameter ("name = value").
void EditParameterValue(QTreeWidgetItem* node);
void EditParameterName(QTreeWidgetItem* node);

}  // namespace zirok::tester
