#pragma once
// PosProbe's main window: the configured Zirok devices as a tree, the pages
// that exercise a connected printer, the device report and the event log.
// Devices are reached only through OPOS control objects, late-bound.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWidget>

#include "tester/objects_list.hpp"
#include "tester/ole_object.hpp"

namespace zirok::tester {

class TFiscalPrinterPage;
class TProbeSession;
class TReceiptPage;
class TTablesPage;
class TPrintPage;

class TPosProbeForm : public QWidget {
    Q_OBJECT

  public:
    explicit TPosProbeForm(QWidget* parent = nullptr);
    ~TPosProbeForm() override;

    void RefreshTree();
    bool CreateDeviceObject(const QString& deviceClass, const QString& device);
    void ConnectDevice(const QString& deviceClass, const QString& device);
    void DisconnectDevice(const QString& deviceClass);
    void appendEvent(const QString& line);

    void ReadVatTable();
    void ReadPresetDiscounts();

    // What the pages share.
    TProbeSession& session() const { return *session_; }
    OleObject& printer();
    bool printerConnected() const;
    TOPOSObjectsList& drawers();
    // Payments added on the receipt page.
    double paidSum() const;
    TFiscalPrinterPage& fiscalPage() const { return *fiscalPage_; }
    QPlainTextEdit& printMemo() const { return *PrintMemo; }

    // The drawer status handler: every drawer's State, by name, to the log.
    void drawerStatusUpdate();

    // The title with the program's version.
    static QString title();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildToolbar(QWidget* toolbar);
    QWidget* buildUpperHalf();
    QWidget* buildLowerHalf();
    void pageChanged(int index);
    void treeItemChanged(QTreeWidgetItem* item, int column);
    void deviceCheckChanged(const QString& deviceClass, const QString& device, bool checked);
    QTreeWidgetItem* deviceNode(const QString& deviceClass, const QString& device) const;
    void setPageEnabled(QWidget* page, bool enabled);
    void activatePrintPage();
    void caretToStart(QPlainTextEdit* memo);
    void openDrawers();
    void checkDrawers();
    void treeActivated(QTreeWidgetItem* item);
    void upperHalfResized();
    void syncLowerRight();
    void syncUpperRight();
    // On an 800-pixel desktop: the frame over the work area's width, down to
    // the taskbar.
    void fitSmallDesktop();

    TProbeSession* session_ = nullptr;

    // Toolbar.
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnOpenDrawer = nullptr;
    QCheckBox* cbDrawerIsOpen = nullptr;
    QPushButton* btnCheckDrawer = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnCut = nullptr;
    QComboBox* cbbFont = nullptr;
    QPushButton* btnPrintBarCode = nullptr;
    QLineEdit* edtBarCode = nullptr;
    QComboBox* edtBarCodeType = nullptr;

    // Regions.
    QSplitter* splitterMain = nullptr;
    QSplitter* splitterTop = nullptr;
    QSplitter* splitterBottom = nullptr;
    QWidget* Panel3 = nullptr;
    QWidget* lowerHalf_ = nullptr;
    QWidget* Panel6 = nullptr;
    QWidget* Panel8 = nullptr;
    QLabel* Panel10 = nullptr;
    QTreeWidget* TreeView = nullptr;
    QTabWidget* cxPageControl1 = nullptr;
    QWidget* cxTabSheet1 = nullptr;
    QPlainTextEdit* PrintMemo = nullptr;
    TFiscalPrinterPage* fiscalPage_ = nullptr;
    QWidget* tabCheque = nullptr;
    TReceiptPage* receiptPage_ = nullptr;
    TTablesPage* tablesPage_ = nullptr;
    TPrintPage* printPage_ = nullptr;
    QWidget* tabVATTable = nullptr;
    QWidget* tabInnerDiscount = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;

    bool shownOnce_ = false;
    // A window manager frames the window after it is shown; the placement
    // follows the frame it learns of until then.
    bool fitting_ = false;
    bool syncing_ = false;
};

}  // namespace zirok::tester
