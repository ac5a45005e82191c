// PosProbe: a second start brings the running window forward and ends.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>

#include "platform/single_instance.hpp"
#include "tester/main_window.hpp"
#include "tester/qt_dialogs.hpp"

int main(int argc, char* argv[]) {
    const auto instance = zirok::platform::claimSingleInstance("PosProbe");
    if (!instance) return 0;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PosProbe"));
    // Qt's own buttons and dialogs (Да/Нет, Отмена, the file chooser) speak
    // Russian like the rest of the window, where Qt's translations are installed.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTexts);
    }
    zirok::tester::installQtDialogs();

    zirok::tester::TPosProbeForm form;
    QApplication::setApplicationName(zirok::tester::TPosProbeForm::title());

    std::unique_ptr<QSocketNotifier> requests;
    if (const auto handle = instance->requestHandle()) {
        requests = std::make_unique<QSocketNotifier>(*handle, QSocketNotifier::Read);
        QObject::connect(requests.get(), &QSocketNotifier::activated, &form, [&] {
            if (!instance->takeRequests()) return;
            if (form.isMinimized()) {
                form.showNormal();
            } else {
                form.show();
            }
            form.raise();
            form.activateWindow();
        });
    }
    form.show();
    return app.exec();
}
