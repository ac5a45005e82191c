#pragma once
// The dialog that asks for a parameter's value: a word-wrapped prompt, an
// editor that fits the value and OK and Cancel, laid out in dialog units of
// its font so that it looks the same at any font size.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QAction;

namespace zirok::tester {

enum class EditorKind {
    Text,    // a text field of at most 255 characters
    List,    // an editable list of `choices`
    YesNo,   // the list "NO", "YES", answered by position
    Number,  // a 32-bit integer spin field without bounds
    Folder,  // a folder field with a browse button
    File,    // a file-name field with a browse button
};

struct ValueEditor {
    EditorKind kind = EditorKind::Text;
    QStringList choices;  // List and YesNo
};

// Where the browse button looks: the folder to start in. The answer is the
// chosen path, nothing when the user cancelled.
enum class BrowseFor { Folder, File };
using BrowseFn = std::function<std::optional<QString>(BrowseFor what, const QString& startFolder,
                                                      QWidget* parent)>;

// The Qt file dialogs by default; a test puts its own answers in.
void setBrowse(BrowseFn browse);

// The folder part of a path ("C:\Logs\zirok.log" gives "C:\Logs"), either
// separator; empty when the path has none.
QString folderOf(const QString& path);

class AskValueDialog : public QDialog {
  public:
    AskValueDialog(const QString& caption, const QString& prompt, const QString& value,
                   const ValueEditor& editor, QWidget* parent = nullptr);

    // The editor's text as it stands (a spin field's typed text interpreted).
    QString text() const;

    QLabel* promptLabel() const { return prompt_; }
    QWidget* editorWidget() const { return editor_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QAction* browseAction() const { return browse_; }

    void browse();

  private:
    QWidget* makeEditor(const QString& value, const ValueEditor& editor);
    void placeControls(const QString& value);
    void centreOnScreen();

    EditorKind kind_;
    QLabel* prompt_ = nullptr;
    QWidget* editor_ = nullptr;
    QLineEdit* pathEdit_ = nullptr;  // the folder and file fields
    QAction* browse_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Shows the dialog modally: the editor's text after OK, nothing after Cancel.
std::optional<QString> askValueWithDialog(const QString& caption, const QString& prompt,
                                          const QString& value, const ValueEditor& editor);

}  // namespace zirok::tester
