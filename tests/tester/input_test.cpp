// Input as a desktop delivers it, through the window system's queue, against
// the real control objects, libzirok.so and zirok-emulator: clicks made while
// an operation runs are dropped, not carried out afterwards; the wheel
// scrolls pages and grids and changes no value it passes over; a health
// check that cannot reach the register shows its failure.
#include <qpa/qwindowsysteminterface.h>

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QWindow>

#include "emulator_fixture.hpp"
#include "tester/currency_edit.hpp"
#include "tester/discount_grid.hpp"
#include "tester/fiscal_page.hpp"
#include "tester/receipt_page.hpp"

using namespace zirok::tester;
using namespace zirok::tester::testing;

namespace {

// Where a widget's centre lies in its window and on the screen.
struct At {
    QWindow* window;
    QPointF local;
    QPointF global;
};

At centreOf(QWidget* widget) {
    const QPoint centre = widget->rect().center();
    return {widget->window()->windowHandle(), QPointF(widget->mapTo(widget->window(), centre)),
            QPointF(widget->mapToGlobal(centre))};
}

// A click queued as the window system queues one the user makes.
void queueClick(QWidget* widget) {
    const At at = centreOf(widget);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        at.window, at.local, at.global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        at.window, at.local, at.global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

// One notch of the wheel, down, over the widget's centre.
void wheelOver(QWidget* widget) {
    const At at = centreOf(widget);
    QWindowSystemInterface::handleWheelEvent(at.window, at.local, at.global, QPoint(),
                                             QPoint(0, -120));
    QCoreApplication::processEvents();
}

// What a control shows: the wheel must leave every one as it was.
QString shown(QWidget* widget) {
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) return spin->text();
    if (auto* list = qobject_cast<QComboBox*>(widget)) return list->currentText();
    return QString();
}

int occurrences(const QString& text, const QString& what) {
    return static_cast<int>(text.count(what));
}

}  // namespace

class InputTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowOnRegister> window_;

    TPosProbeForm& form() { return window_->form; }
    void showPage(const char* name) {
        child<QTabWidget>(form(), "cxPageControl1")->setCurrentWidget(child<QWidget>(form(), name));
        QCoreApplication::processEvents();
    }

  private slots:
    void init() {
        window_ = std::make_unique<WindowOnRegister>();
        QVERIFY(window_->reg.ok());
        QVERIFY(window_->connectPrinter());
        form().activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&form()));
    }

    void cleanup() { window_.reset(); }

    // Two more clicks arrive while the first one's operation talks to the
    // register; afterwards it has run once. A click made once it is over
    // runs again, so the clicks were delivered and dropped, not lost.
    void clicksMadeWhileAnOperationRunsAreDropped_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("button");
        QTest::newRow("X report") << "tabFiscalPrinter"
                                  << "btnXReport";
        QTest::newRow("item") << "tabCheque"
                              << "btnPrintRec";
    }

    void clicksMadeWhileAnOperationRunsAreDropped() {
        QFETCH(QString, page);
        QFETCH(QString, button);
        showPage(page.toLatin1().constData());
        const bool item = button == QStringLiteral("btnPrintRec");
        if (item) window_->click("btnOpenFiscalDoc");
        auto* target = child<QPushButton>(form(), button.toLatin1().constData());
        int refreshes = 0;
        const auto meanwhile =
            connect(&form().fiscalPage(), &TFiscalPrinterPage::printerStateRead, this, [&] {
                if (refreshes++ == 0) {
                    queueClick(target);
                    queueClick(target);
                }
            });
        QTest::mouseClick(target, Qt::LeftButton);
        disconnect(meanwhile);
        QVERIFY(refreshes > 0);
        QTest::qWait(100);
        const auto done = [&] {
            return item ? child<CurrencyEdit>(form(), "lblDocSum")->value()
                        : static_cast<double>(occurrences(window_->reg.newTape(),
                                                          QStringLiteral("ОТЧЕТ БЕЗ ГАШЕНИЯ")));
        };
        QCOMPARE(done(), item ? 10.00 : 1.0);

        queueClick(target);
        QTest::qWait(100);
        QVERIFY(QTest::qWaitFor([&] { return !progressWindow(); }, 30000));
        QCOMPARE(done(), item ? 20.00 : 1.0);
        QVERIFY(window_->boxes.boxes.empty());
    }

    // Enter on a focused button presses it; the keyboard reaches the VAT
    // rate before the button that prints the item.
    void theKeyboardWorksTheButtons() {
        showPage("tabFiscalPrinter");
        auto* report = child<QPushButton>(form(), "btnXReport");
        report->setFocus();
        QTest::keyClick(report, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !progressWindow(); }, 30000));
        QCOMPARE(occurrences(window_->reg.newTape(), QStringLiteral("ОТЧЕТ БЕЗ ГАШЕНИЯ")), 1);

        showPage("tabCheque");
        child<QWidget>(form(), "edtItemSum")->setFocus();
        for (const char* next : {"edtVAT", "btnPrintRec"}) {
            QVERIFY(form().focusWidget());
            QTest::keyClick(form().focusWidget(), Qt::Key_Tab);
            QCOMPARE(form().focusWidget(), child<QWidget>(form(), next));
        }
    }

    // Every spin box and list of the receipt page, and every type cell of
    // the discount grid: a notch over each changes none of them, and the
    // page or grid scrolls instead. The one being edited still takes it.
    void theWheelScrollsAndChangesNoValue() {
        showPage("tabCheque");
        auto* area = child<QWidget>(form(), "tabCheque")->findChild<QScrollArea*>();
        QVERIFY(area);
        QList<QWidget*> editors;
        for (QWidget* w : area->widget()->findChildren<QWidget*>()) {
            const auto* spin = qobject_cast<QAbstractSpinBox*>(w);
            if (((spin && !spin->isReadOnly()) || qobject_cast<QComboBox*>(w)) && w->isEnabled()) {
                editors << w;
            }
        }
        QVERIFY(editors.size() >= 10);
        QWidget* start = form().focusWidget();
        if (start) start->clearFocus();
        for (QWidget* editor : editors) {
            area->ensureWidgetVisible(editor);
            QCoreApplication::processEvents();
            const QString before = shown(editor);
            const int scrolled = area->verticalScrollBar()->value();
            wheelOver(editor);
            QCOMPARE(shown(editor), before);
            if (scrolled < area->verticalScrollBar()->maximum()) {
                QVERIFY2(area->verticalScrollBar()->value() > scrolled,
                         qPrintable(editor->objectName()));
            }
        }

        auto* price = child<CurrencyEdit>(form(), "edtItemPrice");
        area->ensureWidgetVisible(price);
        price->setFocus();
        QCoreApplication::processEvents();
        const double before = price->value();
        wheelOver(price);
        QVERIFY(price->value() < before);

        showPage("tabInnerDiscount");
        auto* grid = child<TDiscountGrid>(form(), "tblDiscount");
        grid->setFocus();
        QStringList types;
        for (int row = 0; row < grid->recordCount(); ++row)
            types << QString::number(grid->type(row));
        for (int row = 0; row < grid->recordCount(); ++row) {
            grid->scrollTo(grid->model()->index(row, TDiscountGrid::kType));
            QCoreApplication::processEvents();
            wheelOver(grid->cellWidget(row, TDiscountGrid::kType));
        }
        QStringList after;
        for (int row = 0; row < grid->recordCount(); ++row)
            after << QString::number(grid->type(row));
        QCOMPARE(after, types);
        QVERIFY(grid->verticalScrollBar()->maximum() == 0 ||
                grid->verticalScrollBar()->value() > 0);
    }

    // With the register gone the check shows CheckHealth's failure, in red,
    // and writes it to the event log.
    void aHealthCheckWithoutTheRegisterShowsItsFailure() {
        showPage("tabFiscalPrinter");
        window_->click("btnCheckHealth");
        auto* line = child<QLabel>(form(), "lblErrorString");
        QCOMPARE(line->text(), QStringLiteral("0(0) OPOS_SUCCESS"));

        window_->reg.controlLine("fault * silent");
        window_->click("btnCheckHealth");
        window_->reg.controlLine("clear");
        QVERIFY2(!line->text().startsWith(QStringLiteral("0(")), qPrintable(line->text()));
        QVERIFY2(!line->text().contains(QStringLiteral("OPOS_SUCCESS")), qPrintable(line->text()));
        QCOMPARE(line->palette().color(QPalette::WindowText), QColor(Qt::red));
        const QString log = child<QPlainTextEdit>(form(), "Memo2")->toPlainText();
        const QString text = line->text().section(QLatin1Char(' '), 1);
        QVERIFY2(log.contains(text), qPrintable(log));
        screenshot(form(), QStringLiteral("check_health_failed"));
    }

    // The window as the screen shows it, frame and all when a window
    // manager draws one.
    void theWholeScreen() {
        QCoreApplication::processEvents();
        QScreen* screen = form().screen();
        const QPixmap shot = screen->grabWindow(0);
        QString folder = QString::fromLocal8Bit(qgetenv("POSPROBE_SCREENSHOTS"));
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        const QString name = QStringLiteral("screen_%1x%2.png")
                                 .arg(screen->geometry().width())
                                 .arg(screen->geometry().height());
        if (!shot.isNull()) shot.save(folder + QLatin1Char('/') + name, "PNG");
        // Every page's caption is whole, and choosing a page brings its tab
        // into view.
        auto* pages = child<QTabWidget>(form(), "cxPageControl1");
        QTabBar* tabs = pages->tabBar();
        const int shown = pages->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            QVERIFY2(
                tabs->tabRect(i).width() > tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)),
                qPrintable(tabs->tabText(i)));
            if (!tabs->isTabEnabled(i)) continue;
            pages->setCurrentIndex(i);
            QVERIFY2(tabs->rect().contains(tabs->tabRect(i)), qPrintable(tabs->tabText(i)));
        }
        pages->setCurrentIndex(shown);
        const QRect frame = form().frameGeometry();
        QVERIFY2(screen->availableGeometry().contains(frame.topLeft()),
                 qPrintable(QStringLiteral("frame at %1,%2").arg(frame.x()).arg(frame.y())));
    }
};

QTEST_MAIN(InputTest)
#include "input_test.moc"
