#pragma once
// Editing a device parameter of the tree, a registry value under the OPOS
// key: its value with an editor that fits it, and its name. Changes take
// effect at the device's next connect.
#include <QString>
#include <QTreeWidgetItem>
#include <functional>
#include <optional>

#include "platform/registry.hpp"
#include "tester/ask_value_dialog.hpp"

namespace zirok::tester {

// What the value dialog answers: the editor's text after OK, nothing after
// Cancel.
using AskValueFn = std::function<std::optional<QString>(
    const QString& caption, const QString& prompt, const QString& value, const ValueEditor&)>;

// The Qt dialog by default; a test puts its own answers in.
void setAskValue(AskValueFn ask);

// Asks for a value. The text after OK; for the "NO"/"YES" list the position
// of that text instead: "0", "1", or "-1" for a typed text that is neither.
std::optional<QString> AskValue(const QString& caption, const QString& prompt, const QString& value,
                                const ValueEditor& editor);

// The editor for a value by its name, current text and registry type.
ValueEditor editorFor(const QString& name, const QString& value, platform::RegistryType type);

// Whether a path starts with a drive: a letter and a colon, a network
// server and share ("\\server\share"), or on POSIX the root "/".
bool hasDrivePart(const QString& path);

// Whether the last part of a path has an extension ("log.txt").
bool hasFileExtension(const QString& path);

// Both do nothing on a node that is not a parameter ("name = value").
void EditParameterValue(QTreeWidgetItem* node);
void EditParameterName(QTreeWidgetItem* node);

}  // namespace zirok::tester
