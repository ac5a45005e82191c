// PosProbe: a second start brings the running window forward and ends.
#include <QApplication>
#include <QSocketNotifier>

#include "platform/single_instance.hpp"
#include "tester/main_window.hpp"
#include "tester/qt_dialogs.hpp"

int main(int argc, char* argv[]) {
    const auto instance = zirok::platform::claimSingleInstance("PosProbe");
    if (!instance) return 0;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PosProbe"));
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
