// On a desktop exactly 800 pixels wide the window takes the whole work area;
// the offscreen platform's own screen is 800 × 600.
#include <QScreen>
#include <QTest>

#include "gui_fixture.hpp"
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
    }
};

QTEST_MAIN(SmallDesktopTest)
#include "small_desktop_test.moc"
