// On a desktop exactly 800 pixels wide the window takes the whole work area;
// the offscreen platform's own screen is 800 × 600.
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <algorithm>

#include "gui_fixture.hpp"
#include "layout_checks.hpp"
#include "tester/main_window.hpp"

using namespace zirok::tester;

class SmallDesktopTest : public QObject {
    Q_OBJECT

  private slots:
    void theWindowFillsAnEightHundredPixelDesktop() {
        QScreen* screen = QGuiApplication::primaryScreen();
        QCOMPARE(screen->geometry().width(), 800);
        testing::ScratchHome home;
        TPosProbeForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.frameGeometry(), QRect(0, 0, 800, screen->availableGeometry().bottom() + 1));

        // The toolbar wraps rather than squeezing: every control whole and in view.
        auto* toolbar = form.findChild<QWidget*>(QStringLiteral("ToolBar"));
        for (const char* name :
             {"btnRefresh", "btnOpenDrawer", "cbDrawerIsOpen", "btnCheckDrawer", "btnPrint",
              "btnCut", "cbbFont", "btnPrintBarCode", "edtBarCode", "edtBarCodeType"}) {
            auto* control = toolbar->findChild<QWidget*>(QLatin1String(name));
            QVERIFY2(control, name);
            const QRect at(control->mapTo(toolbar, QPoint(0, 0)), control->size());
            QVERIFY2(toolbar->rect().contains(at), name);
            // A control given a fixed width ("?") is as wide as it was made.
            const int wanted = std::min(control->sizeHint().width(), control->maximumWidth());
            QVERIFY2(control->width() >= wanted, name);
        }
        testing::screenshot(*toolbar, QStringLiteral("toolbar_800"));

        // The receipt page still fits its half across; it scrolls only down.
        auto* pages = form.findChild<QTabWidget*>(QStringLiteral("cxPageControl1"));
        auto* receipt = form.findChild<QWidget*>(QStringLiteral("tabCheque"));
        pages->setCurrentWidget(receipt);
        QCoreApplication::processEvents();
        auto* area = receipt->findChild<QScrollArea*>();
        const QStringList cut = testing::controlsCutOff(*area);
        testing::screenshot(form, QStringLiteral("receipt_page_800"));
        testing::screenshot(*area->widget(), QStringLiteral("receipt_page_800_whole"));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));

        // The discount page keeps its navigator and both buttons in view.
        auto* discounts = form.findChild<QWidget*>(QStringLiteral("tabInnerDiscount"));
        pages->setCurrentWidget(discounts);
        QCoreApplication::processEvents();
        testing::screenshot(form, QStringLiteral("preset_discount_page_800"));
        for (const char* name : {"btnWriteDiscount", "btnReadDiscount", "navCancel"}) {
            auto* control = discounts->findChild<QWidget*>(QLatin1String(name));
            const QRect at(control->mapTo(discounts, QPoint(0, 0)), control->size());
            QVERIFY2(discounts->rect().contains(at), name);
            QVERIFY2(control->width() >= control->minimumSizeHint().width(), name);
        }
    }
};

QTEST_MAIN(SmallDesktopTest)
#include "small_desktop_test.moc"
