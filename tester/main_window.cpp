/*
 * Builds and runs the main window: a toolbar of printer and drawer actions, an upper half with the
 * device tree beside the tabbed pages, and a lower half with the device report and the event log.
 * Ticking a device node disconnects its class, creates the control object and connects it, and the
 * results enable toolbar controls and pages. Unticking a node or closing the window disconnects.
 * An application-wide event filter handles F5 and Enter, and panel resizes keep the right panes of
 * both splitters the same width. On an 800-pixel-wide screen the window also fits itself to the
 * work area.
 */
#include "tester/main_window.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "platform/ui_hooks.hpp"
#include "tester/code_pages.hpp"
#include "tester/connect_report.hpp"
#include "tester/control_objects.hpp"
#include "tester/device_text.hpp"
#include "tester/device_tree.hpp"
#include "tester/fiscal_page.hpp"
#include "tester/flow_layout.hpp"
#include "tester/opos_names.hpp"
#include "tester/parameter_editor.hpp"
#include "tester/print_page.hpp"
#include "tester/probe_session.hpp"
#include "tester/progress_window.hpp"
#include "tester/qt_dialogs.hpp"
#include "tester/receipt_page.hpp"
#include "tester/tables_page.hpp"
#include "tester/wheel_guard.hpp"
#include "tester/window_state.hpp"

#ifndef POSPROBE_FILE_VERSION
#define POSPROBE_FILE_VERSION "0.0.0.0"
#endif

namespace zirok::tester {

using platform::Variant;

namespace {

// Tree captions for the two device classes; sameClass compares them without regard to case.
const QString kFiscalPrinter = QStringLiteral("FiscalPrinter");
const QString kCashDrawer = QStringLiteral("CashDrawer");

bool sameClass(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A bold white caption strip on a blue fill. The ignored horizontal policy keeps a long caption
// from widening its pane, and the fixed vertical policy keeps it one line high.
QLabel* captionBar(const QString& text, QWidget* parent) {
    auto* bar = new QLabel(text, parent);
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, QColor(0x3A, 0x5F, 0x9E));
    palette.setColor(QPalette::WindowText, Qt::white);
    bar->setPalette(palette);
    QFont font = bar->font();
    font.setBold(true);
    bar->setFont(font);
    bar->setContentsMargins(6, 3, 6, 3);
    bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return bar;
}

// A read-only fixed-pitch report view. Lines don't wrap, so report columns stay aligned, and both
// scroll bars always show.
QPlainTextEdit* reportMemo(const QString& name, QWidget* parent) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    memo->setFont(font);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setReadOnly(true);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return memo;
}

// Stacks a caption strip over a body that takes all the extra height.
QWidget* captioned(const QString& name, QLabel* caption, QWidget* body, QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(caption);
    layout->addWidget(body, 1);
    return panel;
}

QPushButton* button(const QString& name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// The lines printed from the "На печать" page until the technician edits them.
const char16_t* const kPrintLines[] = {
    u"      THANK YOU FOR BUYING!",      u"   WE OPEN DAILY FROM 9 TO 23",
    u"  DISCOUNT FOR REGULAR CUSTOMERS", u"RETURN OF GOODS IS POSSIBLE ONLY IF",
    u"  PRESENCE OF THE CASH CHEQUE",    u" ",
    u"      БЛАГОДАРИМ ЗА ПОКУПКУ!",     u" МЫ ОТКРЫТЫ ЕЖЕДНЕВНО С 9 ДО 23",
    u"  СКИДКА ДЛЯ ПОСТОЯННЫХ КЛИЕНТОВ", u"ВОЗВРАТ ТОВАРОВ ВОЗМОЖЕН ТОЛЬКО ПРИ",
    u"    НАЛИЧИИ ДЕНЕЖНОГО ЧЕКА",
};

// Entries offered for the barcode type; the box is editable, so other text can be typed as well.
const char* const kSymbologies[] = {
    "UPCA",   "UPCE",           "EAN8",    "EAN13",        "TF",      "ITF",    "Codabar",
    "Code39", "Code93",         "Code128", "UPCA_S",       "UPCE_S",  "UPCD1",  "UPCD2",
    "UPCD3",  "UPCD4",          "UPCD5",   "EAN8_S",       "EAN13_S", "EAN128", "OCRA",
    "OCRB",   "Code128_Parsed", "RSS14",   "RSS_EXPANDED", "PDF417"};

}  // namespace

// The window title and, once the form exists, the application name.
QString TPosProbeForm::title() {
    return QStringLiteral("PosProbe (Версия: ") + QStringLiteral(POSPROBE_FILE_VERSION) +
           QStringLiteral(")");
}

// session_ is a child of the window and lives as long as it does.
TPosProbeForm::TPosProbeForm(QWidget* parent) : QWidget(parent), session_(new TProbeSession(this)) {
    setObjectName(QStringLiteral("PosProbeForm"));
    new WheelGuard(this);
    QApplication::setApplicationDisplayName(QString());
    setWindowTitle(title());
    resize(1019, 823);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolbar = new QFrame(this);
    toolbar->setObjectName(QStringLiteral("ToolBar"));
    toolbar->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    QSizePolicy toolbarPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbarPolicy.setHeightForWidth(true);
    toolbar->setSizePolicy(toolbarPolicy);
    buildToolbar(toolbar);
    layout->addWidget(toolbar);

    splitterMain = new QSplitter(Qt::Vertical, this);
    splitterMain->setObjectName(QStringLiteral("SplitterMain"));
    splitterMain->setChildrenCollapsible(false);
    splitterMain->addWidget(buildUpperHalf());
    splitterMain->addWidget(buildLowerHalf());
    // The upper half keeps its height; the lower one takes what the window gains.
    splitterMain->setStretchFactor(0, 0);
    splitterMain->setStretchFactor(1, 1);
    // A first split from the designed height of 823; showEvent sets the sizes again from the real
    // height.
    splitterMain->setSizes({399, 823 - 399});
    layout->addWidget(splitterMain, 1);

    // Dragging either horizontal splitter moves the other to match, so the right panes line up.
    connect(splitterTop, &QSplitter::splitterMoved, this, [this] { syncLowerRight(); });
    connect(splitterBottom, &QSplitter::splitterMoved, this, [this] { syncUpperRight(); });

    // The window sees key presses before its controls: F5 refreshes the tree
    // whichever control has the focus.
    qApp->installEventFilter(this);

    // Cleared again in the destructor, along with the event filter.
    setProgressOwner(this);
    printPage_ = new TPrintPage(*session_, *toolbar);
    // Every event the session logs is appended to the events memo.
    connect(session_, &TProbeSession::eventLogged, Memo2, &QPlainTextEdit::appendPlainText);
    connect(tablesPage_, &TTablesPage::vatChoicesRead, receiptPage_, &TReceiptPage::setVatChoices);
    connect(tablesPage_, &TTablesPage::presetDiscountChoicesRead, receiptPage_,
            &TReceiptPage::setPresetDiscountChoices);
    // After a receipt ends, the fiscal page rereads the register's data.
    connect(receiptPage_, &TReceiptPage::receiptEnded, fiscalPage_,
            &TFiscalPrinterPage::QueryDeviceData);
    // The saved state is restored before the first tree fill, and the print page is shown first.
    restoreWindowState(*this);
    RefreshTree();
    activatePrintPage();
}

// The filter is application-wide, so it must be removed before the window is gone.
TPosProbeForm::~TPosProbeForm() {
    qApp->removeEventFilter(this);
    setProgressOwner(nullptr);
}

void TPosProbeForm::buildToolbar(QWidget* toolbar) {
    btnRefresh = button(QStringLiteral("btnRefresh"), QStringLiteral("Обновить"), toolbar);
    btnOpenDrawer =
        button(QStringLiteral("btnOpenDrawer"), QStringLiteral("Открыть ящик"), toolbar);
    cbDrawerIsOpen = new QCheckBox(QStringLiteral("Открыт"), toolbar);
    cbDrawerIsOpen->setObjectName(QStringLiteral("cbDrawerIsOpen"));
    // Read-only: it shows the drawer, the user does not set it.
    cbDrawerIsOpen->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without focus, the box can't be toggled from the keyboard either.
    cbDrawerIsOpen->setFocusPolicy(Qt::NoFocus);
    btnCheckDrawer = button(QStringLiteral("btnCheckDrawer"), QStringLiteral("?"), toolbar);
    btnCheckDrawer->setFixedWidth(28);
    btnPrint = button(QStringLiteral("btnPrint"), QStringLiteral("Печать"), toolbar);
    btnCut = button(QStringLiteral("btnCut"), QStringLiteral("Отрезать"), toolbar);
    auto* fontLabel = new QLabel(QStringLiteral("Шрифт"), toolbar);
    cbbFont = new QComboBox(toolbar);
    cbbFont->setObjectName(QStringLiteral("cbbFont"));
    cbbFont->addItems({QStringLiteral("Нормальный"), QStringLiteral("Уменьшенный"),
                       QStringLiteral("Увеличенный")});
    btnPrintBarCode =
        button(QStringLiteral("btnPrintBarCode"), QStringLiteral("Печать штрих-кода"), toolbar);
    edtBarCode = new QLineEdit(QStringLiteral("123456789"), toolbar);
    edtBarCode->setObjectName(QStringLiteral("edtBarCode"));
    edtBarCode->setFixedWidth(80);
    edtBarCodeType = new QComboBox(toolbar);
    edtBarCodeType->setObjectName(QStringLiteral("edtBarCodeType"));
    edtBarCodeType->setEditable(true);
    for (const char* name : kSymbologies) edtBarCodeType->addItem(QString::fromLatin1(name));
    edtBarCodeType->setCurrentIndex(-1);
    edtBarCodeType->setEditText(QStringLiteral("EAN-13"));
    // Wide enough for the longest name typed; the list drops down wider.
    edtBarCodeType->setFixedWidth(130);
    // The dropdown list is as wide as its longest entry plus 24 pixels, while the box itself stays
    // at 130.
    edtBarCodeType->view()->setMinimumWidth(edtBarCodeType->view()->sizeHintForColumn(0) + 24);

    // The controls that belong together stay on one line; a narrow window
    // wraps the groups onto a second row rather than cutting their texts.
    auto* flow = new FlowLayout(toolbar, 4);
    flow->setContentsMargins(4, 4, 4, 4);
    // Each group is one widget with a horizontal row inside, so the flow layout moves it as a
    // unit.
    const auto group = [&](std::initializer_list<QWidget*> members) {
        auto* box = new QWidget(toolbar);
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        for (QWidget* w : members) line->addWidget(w);
        flow->addWidget(box);
    };
    group({btnRefresh});
    group({btnOpenDrawer, cbDrawerIsOpen, btnCheckDrawer});
    group({btnPrint, btnCut, fontLabel, cbbFont});
    group({btnPrintBarCode, edtBarCode, edtBarCodeType});

    // Everything but Refresh starts disabled; ConnectDevice enables the printer and drawer
    // controls as those devices come up.
    for (QWidget* w : std::initializer_list<QWidget*>{btnOpenDrawer, cbDrawerIsOpen, btnCheckDrawer,
                                                      btnPrint, btnCut, cbbFont, btnPrintBarCode,
                                                      edtBarCode, edtBarCodeType}) {
        w->setEnabled(false);
    }

    onClicked(btnRefresh, this, [this] { RefreshTree(); });
    onClicked(btnOpenDrawer, this, [this] { openDrawers(); });
    onClicked(btnCheckDrawer, this, [this] { checkDrawers(); });
}

QWidget* TPosProbeForm::buildUpperHalf() {
    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    // Its splitter is laid out by the time the panel hears of its new size.
    Panel3->installEventFilter(this);
    auto* layout = new QHBoxLayout(Panel3);
    layout->setContentsMargins(0, 0, 0, 0);
    splitterTop = new QSplitter(Qt::Horizontal, Panel3);
    splitterTop->setObjectName(QStringLiteral("SplitterTop"));
    splitterTop->setChildrenCollapsible(false);
    layout->addWidget(splitterTop);

    TreeView = new QTreeWidget(splitterTop);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(TreeView);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* n12 = menu->addAction(QStringLiteral("Редактирование имени параметра"));
    n12->setObjectName(QStringLiteral("N12"));
    QAction* n21 = menu->addAction(QStringLiteral("Редактирование значения параметра"));
    n21->setObjectName(QStringLiteral("N21"));
    // Both actions act on the tree's current item.
    connect(n12, &QAction::triggered, this, [this] { EditParameterName(TreeView->currentItem()); });
    connect(n21, &QAction::triggered, this,
            [this] { EditParameterValue(TreeView->currentItem()); });
    // The click point arrives in viewport coordinates and is mapped to the screen for the popup.
    connect(TreeView, &QTreeWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(TreeView->viewport()->mapToGlobal(at)); });
    // A check box change is handled once the tree has finished delivering it:
    // the connect sequence rebuilds the tree, which would delete the node the
    // change is still being delivered for.
    connect(TreeView, &QTreeWidget::itemChanged, this, &TPosProbeForm::treeItemChanged);
    // A double click goes to treeActivated, which edits only leaf nodes.
    connect(TreeView, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { treeActivated(item); });
    // Enter on a node is handled in eventFilter.
    TreeView->installEventFilter(this);
    splitterTop->addWidget(
        captioned(QStringLiteral("Panel2"),
                  captionBar(QStringLiteral("Список установленных устройств"), splitterTop),
                  TreeView, splitterTop));

    Panel6 = new QWidget(splitterTop);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    auto* right = new QVBoxLayout(Panel6);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    Panel10 = captionBar(QStringLiteral("Информация для печати"), Panel6);
    Panel10->setObjectName(QStringLiteral("Panel10"));
    right->addWidget(Panel10);
    cxPageControl1 = new QTabWidget(Panel6);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    cxPageControl1->setTabPosition(QTabWidget::South);
    right->addWidget(cxPageControl1, 1);

    cxTabSheet1 = new QWidget(cxPageControl1);
    cxTabSheet1->setObjectName(QStringLiteral("cxTabSheet1"));
    auto* printLayout = new QVBoxLayout(cxTabSheet1);
    printLayout->setContentsMargins(2, 2, 2, 2);
    PrintMemo = new QPlainTextEdit(cxTabSheet1);
    PrintMemo->setObjectName(QStringLiteral("PrintMemo"));
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
    PrintMemo->setFont(fixed);
    PrintMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QStringList lines;
    for (const char16_t* line : kPrintLines) lines << QString::fromUtf16(line);
    PrintMemo->setPlainText(lines.join(QLatin1Char('\n')));
    printLayout->addWidget(PrintMemo);
    // The session is given the memo's document itself, not a copy of its text.
    session_->setPrintText(PrintMemo->document());

    fiscalPage_ = new TFiscalPrinterPage(*session_, cxPageControl1);
    tabCheque = new QWidget(cxPageControl1);
    tabCheque->setObjectName(QStringLiteral("tabCheque"));
    receiptPage_ = new TReceiptPage(*session_, tabCheque);
    tabVATTable = new QWidget(cxPageControl1);
    tabVATTable->setObjectName(QStringLiteral("tabVATTable"));
    tabInnerDiscount = new QWidget(cxPageControl1);
    tabInnerDiscount->setObjectName(QStringLiteral("tabInnerDiscount"));
    // One tables page builds its content into two tab widgets.
    tablesPage_ = new TTablesPage(*session_, tabVATTable, tabInnerDiscount);

    cxPageControl1->addTab(cxTabSheet1, QStringLiteral("На печать"));
    cxPageControl1->addTab(fiscalPage_, QStringLiteral("Фискальный принтер"));
    cxPageControl1->addTab(tabCheque, QStringLiteral("Печать чека"));
    cxPageControl1->addTab(tabVATTable, QStringLiteral("Налоговые ставки"));
    cxPageControl1->addTab(tabInnerDiscount, QStringLiteral("Предустановленные скидки"));
    // The five captions are wider together than the half at the designed
    // size: the captions stay whole and the tab bar scrolls, since a caption
    // cut to a letter or two names no page. The hint repeats the caption.
    cxPageControl1->setUsesScrollButtons(true);
    cxPageControl1->setElideMode(Qt::ElideNone);
    for (int i = 0; i < cxPageControl1->count(); ++i) {
        cxPageControl1->setTabToolTip(i, cxPageControl1->tabText(i));
    }
    // The four printer pages, tabs included, stay disabled until ConnectDevice reads DeviceEnabled
    // back as true.
    for (QWidget* page :
         std::initializer_list<QWidget*>{fiscalPage_, tabCheque, tabVATTable, tabInnerDiscount}) {
        setPageEnabled(page, false);
    }
    // Connected after the tabs are added, so adding them calls no handler.
    connect(cxPageControl1, &QTabWidget::currentChanged, this, &TPosProbeForm::pageChanged);
    splitterTop->addWidget(Panel6);
    return Panel3;
}

QWidget* TPosProbeForm::buildLowerHalf() {
    auto* lower = new QWidget(this);
    lower->setObjectName(QStringLiteral("Panel4"));
    lowerHalf_ = lower;
    // Its resize events resize the lower splitter's right pane through eventFilter.
    lower->installEventFilter(this);
    auto* layout = new QHBoxLayout(lower);
    layout->setContentsMargins(0, 0, 0, 0);
    splitterBottom = new QSplitter(Qt::Horizontal, lower);
    splitterBottom->setObjectName(QStringLiteral("SplitterBottom"));
    splitterBottom->setChildrenCollapsible(false);
    layout->addWidget(splitterBottom);

    Memo1 = reportMemo(QStringLiteral("Memo1"), splitterBottom);
    splitterBottom->addWidget(
        captioned(QStringLiteral("Panel7"),
                  captionBar(QStringLiteral("Информация об устройстве"), splitterBottom), Memo1,
                  splitterBottom));
    Memo2 = reportMemo(QStringLiteral("Memo2"), splitterBottom);
    // Watched on the viewport, where mouse events arrive; a double click clears the log.
    Memo2->viewport()->installEventFilter(this);
    Panel8 = captioned(QStringLiteral("Panel8"),
                       captionBar(QStringLiteral("События от устройства"), splitterBottom), Memo2,
                       splitterBottom);
    splitterBottom->addWidget(Panel8);
    return lower;
}

// Changes both the tab and the page widget; a widget that isn't a tab of cxPageControl1 has only
// itself changed.
void TPosProbeForm::setPageEnabled(QWidget* page, bool enabled) {
    const int index = cxPageControl1->indexOf(page);
    if (index >= 0) cxPageControl1->setTabEnabled(index, enabled);
    page->setEnabled(enabled);
}

void TPosProbeForm::activatePrintPage() {
    cxPageControl1->setCurrentWidget(cxTabSheet1);
}

// Panel10's caption follows the page; pages other than these two leave it empty.
void TPosProbeForm::pageChanged(int index) {
    QWidget* page = cxPageControl1->widget(index);
    if (page == cxTabSheet1) {
        Panel10->setText(QStringLiteral("Строки для печати"));
    } else if (page == fiscalPage_) {
        Panel10->setText(QStringLiteral("Состояние фискального принтера"));
    } else {
        Panel10->setText(QString());
    }
}

void TPosProbeForm::ReadVatTable() {
    tablesPage_->ReadVatTable();
}

void TPosProbeForm::ReadPresetDiscounts() {
    tablesPage_->ReadPresetDiscounts();
}

void TPosProbeForm::appendEvent(const QString& line) {
    session_->appendEvent(line);
}

OleObject& TPosProbeForm::printer() {
    return session_->printer();
}

bool TPosProbeForm::printerConnected() const {
    return session_->printerConnected();
}

TOPOSObjectsList& TPosProbeForm::drawers() {
    return session_->drawers();
}

double TPosProbeForm::paidSum() const {
    return session_->paidSum();
}

// Appending report lines leaves the view at the end; this puts the caret and both scroll bars back
// at the top left.
void TPosProbeForm::caretToStart(QPlainTextEdit* memo) {
    QTextCursor cursor = memo->textCursor();
    cursor.movePosition(QTextCursor::Start);
    memo->setTextCursor(cursor);
    memo->horizontalScrollBar()->setValue(0);
    memo->verticalScrollBar()->setValue(0);
}

// ---- the tree -------------------------------------------------------------

void TPosProbeForm::RefreshTree() {
    // Signals are blocked so that setting check boxes during the rebuild can't start a connect or
    // disconnect. Ticks are saved as marks before the tree is refilled and put back afterwards.
    const QSignalBlocker quiet(TreeView);
    const std::vector<TreeMark> marks = checkedMarks(*TreeView);
    fillDeviceTree(*TreeView);
    restoreMarks(*TreeView, marks);
    TreeView->expandAll();
}

// Nodes are found by caption because a rebuild replaces the items; returns nullptr if the class or
// device is gone.
QTreeWidgetItem* TPosProbeForm::deviceNode(const QString& deviceClass,
                                           const QString& device) const {
    for (int i = 0; i < TreeView->topLevelItemCount(); ++i) {
        QTreeWidgetItem* classNode = TreeView->topLevelItem(i);
        if (classNode->text(0) != deviceClass) continue;
        for (int j = 0; j < classNode->childCount(); ++j) {
            if (classNode->child(j)->text(0) == device) return classNode->child(j);
        }
    }
    return nullptr;
}

// Only a check change in column 0 of a device node matters. The class, name and tick are copied
// now, because the work runs later from the event loop, when the node may already be deleted.
void TPosProbeForm::treeItemChanged(QTreeWidgetItem* item, int column) {
    if (column != 0 || !isDeviceNode(item)) return;
    const bool checked = item->checkState(0) == Qt::Checked;
    const QString deviceClass = item->parent()->text(0);
    const QString device = item->text(0);
    QTimer::singleShot(0, this, [this, deviceClass, device, checked] {
        const UserOperation running;
        deviceCheckChanged(deviceClass, device, checked);
    });
}

void TPosProbeForm::deviceCheckChanged(const QString& deviceClass, const QString& device,
                                       bool checked) {
    // Unticking disconnects the whole class.
    if (!checked) {
        DisconnectDevice(deviceClass);
        return;
    }
    {
        // Only one device per class stays ticked. The other checkable devices of the class are
        // unticked with signals blocked, so unticking them starts no disconnects of their own.
        const QSignalBlocker quiet(TreeView);
        for (int i = 0; i < TreeView->topLevelItemCount(); ++i) {
            QTreeWidgetItem* classNode = TreeView->topLevelItem(i);
            if (classNode->text(0) != deviceClass) continue;
            for (int j = 0; j < classNode->childCount(); ++j) {
                QTreeWidgetItem* other = classNode->child(j);
                if (other->text(0) != device && (other->flags() & Qt::ItemIsUserCheckable)) {
                    other->setCheckState(0, Qt::Unchecked);
                }
            }
        }
    }
    // The class's current device is disconnected before the new object is created.
    DisconnectDevice(deviceClass);
    if (CreateDeviceObject(deviceClass, device)) {
        ConnectDevice(deviceClass, device);
    } else if (QTreeWidgetItem* node = deviceNode(deviceClass, device)) {
        const QSignalBlocker quiet(TreeView);
        node->setCheckState(0, Qt::Unchecked);
    }
}

void TPosProbeForm::treeActivated(QTreeWidgetItem* item) {
    // Null and branch nodes are ignored.
    if (!item || item->childCount() > 0) return;
    EditParameterValue(item);
}

bool TPosProbeForm::eventFilter(QObject* watched, QEvent* event) {
    // F5 in any widget of this window refreshes the tree and is consumed, but not while the window
    // is disabled.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F5) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this && isEnabled()) {
            RefreshTree();
            return true;
        }
    }
    // Enter presses the focused button, as it does in the dialogs the
    // technician knows; the space bar still does too.
    if (event->type() == QEvent::KeyPress) {
        // Only an unmodified Enter or Return, on an enabled button in an enabled window.
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button && button->window() == this && button->isEnabled() && isEnabled() &&
            key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            button->click();
            return true;
        }
    }
    // Resize events are only observed, not consumed, so the panels still lay out normally.
    if (watched == Panel3 && event->type() == QEvent::Resize) upperHalfResized();
    if (watched == lowerHalf_ && event->type() == QEvent::Resize) syncLowerRight();
    if (Memo2 && watched == Memo2->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        Memo2->clear();
        return true;
    }
    // Enter on a tree node opens or closes a branch and edits a leaf.
    if (watched == TreeView && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            QTreeWidgetItem* item = TreeView->currentItem();
            if (item && item->childCount() > 0) {
                item->setExpanded(!item->isExpanded());
            } else {
                treeActivated(item);
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- devices --------------------------------------------------------------

bool TPosProbeForm::CreateDeviceObject(const QString& deviceClass, const QString& device) {
    // For fiscal printers the 1.11 ProgID is tried first and 1.7 if that throws; an exception from
    // the 1.7 attempt reaches the outer handler. The drawer path returns with the progress window
    // still up, for ConnectDevice to close. An unknown class gives false.
    ShowProgress(QStringLiteral("Смена устройства на ") + deviceClass + QStringLiteral(" \"") +
                 device + QStringLiteral("\""));
    try {
        if (sameClass(deviceClass, kFiscalPrinter)) {
            OleObject printer;
            try {
                printer = createFiscalPrinter(u"OPOS.FiscalPrinter.1.11");
            } catch (const std::exception&) {
                printer = createFiscalPrinter(u"OPOS.FiscalPrinter.1.7");
            }
            session_->setPrinter(std::move(printer));
            HideProgress();
            return true;
        }
        if (sameClass(deviceClass, kCashDrawer)) {
            // The status-update connection is stored with the drawer it belongs to.
            DrawerControl& drawer = drawers().add(createCashDrawer());
            drawer.events = connectStatusUpdate(drawer.object, [this] { drawerStatusUpdate(); });
            return true;
        }
        HideProgress();
        return false;
    } catch (const std::exception& e) {
        HideProgress();
        showError(QString::fromUtf8(e.what()));
        return false;
    }
}

void TPosProbeForm::ConnectDevice(const QString& deviceClass, const QString& device) {
    activatePrintPage();
    Memo2->clear();
    DrawerControl* drawer = drawers().find(deviceClass);
    // Returns before any progress window for a class that isn't the fiscal printer and has no
    // drawer.
    if (!drawer && deviceClass != kFiscalPrinter) return;
    ShowProgress(QStringLiteral("Подключение устройства ") + deviceClass + QStringLiteral(" \"") +
                 device + QStringLiteral("\""));
    try {
        if (sameClass(deviceClass, kFiscalPrinter)) {
            Memo1->clear();
            // The service object reads the same setting when it opens the device.
            followCodePageOf(device);
            // The results of Open and ClaimDevice, with its 2000 ms timeout, aren't checked here;
            // they go into the connect report instead.
            const std::int32_t openResult = printer().callInt(u"Open", {device.toStdU16String()});
            const std::int32_t claimResult = printer().callInt(u"ClaimDevice", {2000});
            printer().put(u"DeviceEnabled", true);
            printer().put(u"AsyncMode", true);
            for (const QString& line : printerConnectReport(printer(), openResult, claimResult)) {
                Memo1->appendPlainText(line);
            }
            // The pages follow DeviceEnabled as read back, not the results of the earlier calls;
            // the VAT page also needs CapHasVatTable.
            const bool enabled = printer().getBool(u"DeviceEnabled");
            setPageEnabled(fiscalPage_, enabled);
            setPageEnabled(tabCheque, enabled);
            setPageEnabled(tabInnerDiscount, enabled);
            setPageEnabled(tabVATTable, enabled && printer().getBool(u"CapHasVatTable"));
            // The save button is found by object name; if there is none, nothing changes.
            if (QWidget* save = findChild<QWidget*>(QStringLiteral("btnSaveVAT"))) {
                save->setEnabled(printer().getBool(u"CapSetVatTable"));
            }
            // The window itself is disabled while the progress window shows.
            if (tabVATTable->isEnabledTo(this)) ReadVatTable();
            if (tabInnerDiscount->isEnabledTo(this)) ReadPresetDiscounts();
            // Leaves its progress window for the HideProgress at the end of this method.
            fiscalPage_->QueryDeviceData();
            fiscalPage_->CheckPrinter();
            // Switches to the fiscal page only if it ended up enabled.
            if (fiscalPage_->isEnabled()) cxPageControl1->setCurrentWidget(fiscalPage_);
            for (QWidget* w : std::initializer_list<QWidget*>{cbbFont, btnPrint, btnCut,
                                                              btnPrintBarCode, edtBarCode}) {
                w->setEnabled(enabled);
            }
            // The barcode type follows the barcode field.
            edtBarCodeType->setEnabled(edtBarCode->isEnabled());
            fiscalPage_->resetPayType();
        } else if (sameClass(deviceClass, kCashDrawer)) {
            Memo1->clear();
            // The drawer's call results are ignored; the enabled state comes from DeviceEnabled
            // read back.
            drawer->object.callInt(u"Open", {device.toStdU16String()});
            drawer->object.callInt(u"ClaimDevice", {0});
            drawer->object.put(u"DeviceEnabled", true);
            drawer->object.put(u"Enabled", true);
            cbDrawerIsOpen->setChecked(drawer->object.getBool(u"DrawerOpened"));
            for (const QString& line : drawerReport(drawer->object)) {
                Memo1->appendPlainText(line);
            }
            const bool enabled = drawer->object.getBool(u"DeviceEnabled");
            btnOpenDrawer->setEnabled(enabled);
            btnCheckDrawer->setEnabled(enabled);
            cbDrawerIsOpen->setEnabled(enabled);
        }
    } catch (const std::exception& e) {
        // An exception stops the sequence, but the report is still scrolled, the tree rebuilt and
        // the progress window closed below.
        HideProgress();
        showError(QString::fromUtf8(e.what()));
    }
    caretToStart(Memo1);
    // The rebuild replaces every node, so tree items held from before are invalid after it.
    RefreshTree();
    HideProgress();
}

void TPosProbeForm::DisconnectDevice(const QString& deviceClass) {
    activatePrintPage();
    Memo1->clear();
    DrawerControl* drawer = drawers().find(deviceClass);
    // The same early return as in ConnectDevice.
    if (!drawer && deviceClass != kFiscalPrinter) return;
    ShowProgress(QStringLiteral("Отключение устройства ") + deviceClass);
    try {
        if (sameClass(deviceClass, kFiscalPrinter)) {
            // Nothing was created for a printer that never connected.
            if (!printer().empty()) {
                // Disable, release and close, then report on the closed printer.
                printer().put(u"DeviceEnabled", false);
                printer().callInt(u"ReleaseDevice");
                printer().callInt(u"Close");
                for (const QString& line : printerDisconnectReport(printer())) {
                    Memo1->appendPlainText(line);
                }
            }
            for (QWidget* w : std::initializer_list<QWidget*>{btnPrint, btnCut, btnPrintBarCode,
                                                              edtBarCode, edtBarCodeType}) {
                w->setEnabled(false);
            }
            for (QWidget* page : std::initializer_list<QWidget*>{fiscalPage_, tabCheque,
                                                                 tabInnerDiscount, tabVATTable}) {
                setPageEnabled(page, false);
            }
            // The session drops its printer only after the report has read it.
            session_->dropPrinter();
        } else if (sameClass(deviceClass, kCashDrawer)) {
            drawer->object.callInt(u"ReleaseDevice");
            drawer->object.put(u"DeviceEnabled", false);
            drawer->object.put(u"Enabled", false);
            drawer->object.callInt(u"Close");
            QStringList lines = drawerReport(drawer->object);
            // The drawer report is followed by two blank lines.
            lines << QString() << QString();
            for (const QString& line : lines) Memo1->appendPlainText(line);
            btnOpenDrawer->setEnabled(false);
            btnCheckDrawer->setEnabled(false);
        }
    } catch (const std::exception& e) {
        HideProgress();
        showError(QString::fromUtf8(e.what()));
    }
    caretToStart(Memo1);
    // The drawer entry is removed even when closing it threw.
    if (drawer) drawers().remove(drawer);
    // The drawer controls stay usable while any drawer remains.
    if (drawers().empty()) {
        btnOpenDrawer->setEnabled(false);
        btnCheckDrawer->setEnabled(false);
        cbDrawerIsOpen->setEnabled(false);
    }
    HideProgress();
}

// Logs each drawer's state name; a failing read is logged and the loop goes on. With several
// drawers, the box ends up showing the last one read.
void TPosProbeForm::drawerStatusUpdate() {
    for (const auto& drawer : drawers().items()) {
        try {
            appendEvent(QString::fromStdString(OposResultName(drawer->object.getInt(u"State"))));
            // The box follows the drawer itself, not only the toolbar's buttons.
            cbDrawerIsOpen->setChecked(drawer->object.getBool(u"DrawerOpened"));
        } catch (const std::exception& e) {
            appendEvent(QString::fromUtf8(e.what()));
        }
    }
}

void TPosProbeForm::openDrawers() {
    try {
        // The first exception ends the loop for the remaining drawers.
        for (const auto& drawer : drawers().items()) {
            drawer->object.callInt(u"OpenDrawer");
            cbDrawerIsOpen->setChecked(drawer->object.getBool(u"DrawerOpened"));
        }
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
}

// Only reads; with several drawers, the box shows the last one.
void TPosProbeForm::checkDrawers() {
    try {
        for (const auto& drawer : drawers().items()) {
            cbDrawerIsOpen->setChecked(drawer->object.getBool(u"DrawerOpened"));
        }
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
}

// ---- the window -----------------------------------------------------------

void TPosProbeForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs only on the first show; later shows keep the user's split.
    if (shownOnce_) return;
    shownOnce_ = true;
    // The real height minus the handle: 399 pixels go to the upper half and the rest below.
    const int total = splitterMain->height() - splitterMain->handleWidth();
    splitterMain->setSizes({399, total - 399});
    // On an 800-pixel desktop the window takes the whole work area.
    if (const QScreen* screen = this->screen(); screen && screen->geometry().width() == 800) {
        // For two seconds after the first show, every move or resize reapplies the fit.
        fitting_ = true;
        fitSmallDesktop();
        QTimer::singleShot(2000, this, [this] { fitting_ = false; });
    }
}

void TPosProbeForm::fitSmallDesktop() {
    const QScreen* screen = this->screen();
    if (!screen) return;
    // The frame, caption included, covers the desktop's width down to the
    // top of the taskbar; its size is known once the window manager framed it.
    const QRect work = screen->availableGeometry();
    // Example: an 800×600 screen whose work area ends at 569 wants a frame of 800×570. With a
    // frame 8 pixels wider and 30 taller than the client area, the client is resized to 792×540.
    const QRect wanted(0, 0, screen->geometry().width(), work.bottom() + 1);
    // Returns once the frame already matches, which ends the chain the move and resize handlers
    // would otherwise keep running.
    if (frameGeometry() == wanted) return;
    const QSize frame = frameGeometry().size() - size();
    move(0, 0);
    resize(wanted.width() - frame.width(), wanted.height() - frame.height());
}

void TPosProbeForm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (fitting_) fitSmallDesktop();
}

void TPosProbeForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (fitting_) fitSmallDesktop();
}

void TPosProbeForm::upperHalfResized() {
    const int handle = splitterTop->handleWidth();
    const int width = splitterTop->width();
    // Splits the width in half: 1000 wide with a 4-pixel handle gives 498 each, and an odd pixel
    // goes to the left.
    const int right = (width - handle) / 2;
    splitterTop->setSizes({width - handle - right, right});
    syncLowerRight();
}

void TPosProbeForm::syncLowerRight() {
    // syncing_ stops re-entry when setting one splitter's sizes leads back here through a resize.
    if (syncing_) return;
    syncing_ = true;
    // The lower right pane takes the upper right pane's width, and the left pane gets the rest.
    const int right = Panel6->width();
    const int total = splitterBottom->width() - splitterBottom->handleWidth();
    splitterBottom->setSizes({total - right, right});
    syncing_ = false;
}

void TPosProbeForm::syncUpperRight() {
    if (syncing_) return;
    syncing_ = true;
    const int right = Panel8->width();
    const int total = splitterTop->width() - splitterTop->handleWidth();
    splitterTop->setSizes({total - right, right});
    syncing_ = false;
}

// Saves the window's state, then disconnects the class of every ticked device node and clears the
// drawer list before accepting the close.
void TPosProbeForm::closeEvent(QCloseEvent* event) {
    saveWindowState(*this);
    for (QTreeWidgetItem* node : nodesInOrder(*TreeView)) {
        if ((node->flags() & Qt::ItemIsUserCheckable) && node->checkState(0) == Qt::Checked &&
            node->parent()) {
            DisconnectDevice(node->parent()->text(0));
        }
    }
    drawers().clear();
    event->accept();
}

}  // namespace zirok::tester
