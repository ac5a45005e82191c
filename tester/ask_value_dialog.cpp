/*
 * Builds and runs a modal dialog that asks for one value. askValueWithDialog creates an
 * AskValueDialog over the active window. The constructor creates a word-wrapped prompt, an editor
 * chosen by EditorKind, and OK and Cancel buttons, then sizes everything in dialog units of the
 * font and centres the dialog on a screen. After an accepted exec, text() reads the editor back in
 * a way that depends on its widget type. The browse action of folder and file fields calls a
 * replaceable hook, which setBrowse swaps and which defaults to the Qt file dialogs.
 */
#include "tester/ask_value_dialog.hpp"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <algorithm>
#include <climits>

namespace zirok::tester {

namespace {

// Typing limit for list and text fields; a text field raises it to fit a longer starting value.
constexpr int kMaxText = 255;

// Rounded as the Windows dialog-unit conversion rounds.
int mulDiv(int number, int numerator, int denominator) {
    // Adding half the denominator rounds to nearest for non-negative input: mulDiv(5, 7, 4) is (35
    // + 2) / 4 = 9, where 35 / 4 would truncate 8.75 to 8.
    return (number * numerator + denominator / 2) / denominator;
}

std::optional<QString> browseWithFileDialog(BrowseFor what, const QString& startFolder,
                                            QWidget* parent) {
    QString chosen;
    if (what == BrowseFor::Folder) {
        chosen = QFileDialog::getExistingDirectory(parent, QString(), startFolder);
    } else {
        // Browsing picks a file that is there; a name of one still to be
        // made is typed into the field itself.
        chosen = QFileDialog::getOpenFileName(parent, QString(), startFolder);
    }
    // Both Qt dialogs return an empty string on cancel, reported as nullopt so browse() leaves the
    // field as it was.
    if (chosen.isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(chosen);
}

BrowseFn& browseHook() {
    // A function-local static: set to the Qt dialogs on first use, and a replacement from
    // setBrowse stays for every later dialog.
    static BrowseFn hook = browseWithFileDialog;
    return hook;
}

bool isPathField(EditorKind kind) {
    return kind == EditorKind::Folder || kind == EditorKind::File;
}

}  // namespace

void setBrowse(BrowseFn browse) {
    // An empty function brings back the Qt dialogs rather than leaving an uncallable hook.
    browseHook() = browse ? std::move(browse) : BrowseFn(browseWithFileDialog);
}

QString folderOf(const QString& path) {
    // Whichever separator comes last wins, so "C:\Logs/a.txt" splits at the slash; with neither
    // present both searches give -1.
    const qsizetype slash =
        std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    if (slash < 0) return {};
    // The root keeps its separator: the folder of "/zirok.log" is "/".
    if (slash == 0 || (slash == 2 && path.at(1) == QLatin1Char(':'))) return path.left(slash + 1);
    return path.left(slash);
}

// Order matters: the editor and buttons must exist before placeControls measures and places them,
// and focus goes to the editor last so typing starts there.
AskValueDialog::AskValueDialog(const QString& caption, const QString& prompt, const QString& value,
                               const ValueEditor& editor, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), kind_(editor.kind) {
    setWindowTitle(caption);
    prompt_ = new QLabel(prompt, this);
    prompt_->setObjectName(QStringLiteral("Prompt"));
    prompt_->setWordWrap(true);
    prompt_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    editor_ = makeEditor(value, editor);
    editor_->setObjectName(QStringLiteral("Editor"));

    // The platform's own captions, taken from a standard button box.
    QDialogButtonBox standard(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    ok_ = standard.button(QDialogButtonBox::Ok);
    cancel_ = standard.button(QDialogButtonBox::Cancel);
    // Taken out of the temporary box and reparented, the buttons outlive it when the constructor
    // returns and are placed by hand instead of by the box.
    standard.removeButton(ok_);
    standard.removeButton(cancel_);
    ok_->setParent(this);
    cancel_->setParent(this);
    // OK as default makes Enter accept from a line edit or spin field; Cancel is not auto-default,
    // so focusing it does not take Enter.
    ok_->setDefault(true);
    ok_->setAutoDefault(true);
    cancel_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    placeControls(value);
    centreOnScreen();
    editor_->setFocus();
}

QWidget* AskValueDialog::makeEditor(const QString& value, const ValueEditor& editor) {
    switch (editor.kind) {
        case EditorKind::List:
        case EditorKind::YesNo: {
            auto* list = new QComboBox(this);
            list->setEditable(true);
            list->setInsertPolicy(QComboBox::NoInsert);
            // Sorted on a copy, case-insensitively, so the caller's list keeps its order.
            QStringList sorted = editor.choices;
            sorted.sort(Qt::CaseInsensitive);
            list->addItems(sorted);
            list->lineEdit()->setMaxLength(kMaxText);
            // An empty value selects nothing; otherwise the value is matched case-insensitively,
            // and a value not among the choices also gives -1.
            list->setCurrentIndex(value.isEmpty() ? -1
                                                  : list->findText(value, Qt::MatchFixedString));
            // With no match the field starts empty instead of showing some item's text.
            if (list->currentIndex() < 0) list->setEditText(QString());
            // An editable list keeps Enter to itself; here it means OK, as in
            // every other editor of the dialog.
            connect(list->lineEdit(), &QLineEdit::returnPressed, this, &QDialog::accept);
            return list;
        }
        case EditorKind::Number: {
            auto* number = new QSpinBox(this);
            // The full int range, so no stored value is clamped; text that is not an integer gives
            // 0.
            number->setRange(INT_MIN, INT_MAX);
            number->setValue(value.trimmed().toInt());
            return number;
        }
        case EditorKind::Folder:
        case EditorKind::File: {
            // The browse button sits inside the field, as the field's own
            // button, so the field's width is all the dialog has to place.
            pathEdit_ = new QLineEdit(value, this);
            browse_ = pathEdit_->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                           QLineEdit::TrailingPosition);
            browse_->setObjectName(QStringLiteral("Browse"));
            browse_->setToolTip(editor.kind == EditorKind::File ? QStringLiteral("Выбрать файл")
                                                                : QStringLiteral("Выбрать папку"));
            connect(browse_, &QAction::triggered, this, &AskValueDialog::browse);
            return pathEdit_;
        }
        case EditorKind::Text:
            break;
    }
    // Text reaches here by breaking out of the switch.
    auto* text = new QLineEdit(this);
    // A stored text longer than the limit is kept whole when OK is pressed
    // without touching it; only new typing is held to the limit.
    text->setMaxLength(std::max<int>(kMaxText, static_cast<int>(value.size())));
    text->setText(value);
    return text;
}

void AskValueDialog::placeControls(const QString& value) {
    const QFontMetrics metrics(font());
    // Average letter width over 52 letters; one horizontal unit is a quarter of it and one
    // vertical unit an eighth of the font height.
    const int unitX = metrics.horizontalAdvance(
                          QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                      52;
    const int unitY = metrics.height();
    auto across = [unitX](int units) { return mulDiv(units, unitX, 4); };
    auto down = [unitY](int units) { return mulDiv(units, unitY, 8); };

    const int valueWidth = metrics.horizontalAdvance(value);
    // At least 164 units wide, wider when the value plus 20 pixels needs it; the prompt's height
    // follows its wrapping at that width.
    const int promptWidth = std::max(across(164), valueWidth + 20);
    prompt_->setGeometry(across(8), down(8), promptWidth, prompt_->heightForWidth(promptWidth));

    const int editorWidth = kind_ == EditorKind::File ? valueWidth + 40 : promptWidth;
    editor_->setGeometry(prompt_->x(), prompt_->y() + prompt_->height() + 5, editorWidth,
                         editor_->sizeHint().height());

    // 164 units of content plus margins make 180, widened by whatever the editor takes beyond 164:
    // with unitX 7, across(164) is 287 and across(180) 315, so a 400-pixel editor gives 315 + 113
    // = 428.
    const int clientWidth = across(180) + std::max(0, editorWidth - across(164));
    const int buttonTop = editor_->y() + editor_->height() + 15;
    const QSize button(across(50), down(14));
    // Path fields can widen the dialog, so their buttons are centred with a 10-pixel gap; other
    // kinds keep the buttons at 38 and 92 units.
    if (isPathField(kind_)) {
        const int middle = clientWidth / 2;
        ok_->setGeometry(QRect(QPoint(middle - 5 - button.width(), buttonTop), button));
        cancel_->setGeometry(QRect(QPoint(middle + 5, buttonTop), button));
    } else {
        ok_->setGeometry(QRect(QPoint(across(38), buttonTop), button));
        cancel_->setGeometry(QRect(QPoint(across(92), buttonTop), button));
    }
    setFixedSize(clientWidth, buttonTop + button.height() + 13);
}

void AskValueDialog::centreOnScreen() {
    // The parent's screen, else the primary one; with no screen the dialog keeps its position.
    const QScreen* screen =
        parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

QString AskValueDialog::text() const {
    // A list returns its edit text, which may be typed text not among the choices.
    if (auto* list = qobject_cast<QComboBox*>(editor_)) return list->currentText();
    if (auto* number = qobject_cast<QSpinBox*>(editor_)) {
        // Commits text typed but not yet taken, so it counts without leaving the field.
        number->interpretText();
        return QString::number(number->value());
    }
    // pathEdit_ is set only for folder and file fields; otherwise makeEditor's fallthrough made
    // editor_ a QLineEdit.
    if (pathEdit_) return pathEdit_->text();
    return static_cast<QLineEdit*>(editor_)->text();
}

void AskValueDialog::browse() {
    if (!pathEdit_) return;
    const QString current = pathEdit_->text();
    const BrowseFor what = kind_ == EditorKind::File ? BrowseFor::File : BrowseFor::Folder;
    // A file browse starts in the current path's folder, a folder browse in the path itself; a
    // path without a separator gives an empty start.
    const QString start = what == BrowseFor::File ? folderOf(current) : current;
    if (const std::optional<QString> chosen = browseHook()(what, start, this)) {
        pathEdit_->setText(*chosen);
    }
}

std::optional<QString> askValueWithDialog(const QString& caption, const QString& prompt,
                                          const QString& value, const ValueEditor& editor) {
    // Lives only for this call; the active window as parent decides which screen it centres on.
    AskValueDialog dialog(caption, prompt, value, editor, QApplication::activeWindow());
    // Cancel, Escape or closing the window all give nullopt.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.text();
}

}  // namespace zirok::tester
