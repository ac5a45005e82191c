/*
 * Holds what the tester's pages share while a fiscal printer is connected, and turns the printer's
 * status into signals. setPrinter and dropPrinter set printerConnected_ and announce
 * printerChanged. Every read of the printer first passes printerEnabled, which asks DeviceEnabled
 * only when a printer is connected. CheckPrinter reads the last result codes and may run the
 * internal health check. It then logs and announces the outcome and refreshes the state, with the
 * progress window shown while it waits and hidden at the end.
 */
#include "tester/probe_session.hpp"

#include <QApplication>
#include <QTextDocument>

#include "interfaces/opos_constants.hpp"
#include "tester/opos_names.hpp"
#include "tester/progress_window.hpp"

namespace zirok::tester {

namespace {

const QString kWaitingForData = QStringLiteral("Выполняется запрос данных от регистратора");

}  // namespace

TProbeSession::TProbeSession(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("ProbeSession"));
}

bool TProbeSession::printerEnabled() {
    // The && short-circuits, so an empty printer object is never asked for DeviceEnabled.
    return printerConnected_ && printer_.getBool(u"DeviceEnabled");
}

void TProbeSession::setPrinter(OleObject printer) {
    printer_ = std::move(printer);
    printerConnected_ = true;
    emit printerChanged(true);
}

void TProbeSession::dropPrinter() {
    printer_.clear();
    printerConnected_ = false;
    emit printerChanged(false);
}

QStringList TProbeSession::printLines() const {
    // With no document set, this is one empty line rather than an empty list.
    if (!printText_) return {QString()};
    return printText_->toPlainText().split(QLatin1Char('\n'));
}

void TProbeSession::appendEvent(const QString& line) {
    emit eventLogged(line);
}

void TProbeSession::RefreshPrinterState() {
    if (!printerEnabled()) return;
    const std::int32_t state = printer_.getInt(u"PrinterState");
    emit printerStateRead(state, QString::fromStdString(FptrStateName(state)));
    // Processing queued events, except user input, lets the label that follows printerStateRead
    // repaint while the caller still blocks.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString TProbeSession::CheckPrinter() {
    if (!printerEnabled()) return QString();
    ShowProgress(kWaitingForData);
    OleObject& printer = printer_;
    std::int32_t rc = printer.getInt(u"ResultCode");
    std::int32_t rce = printer.getInt(u"ResultCodeExtended");
    QString text = printer.getText(u"ErrorString");
    bool alarm = false;
    // The health check runs when either code is zero. When both are nonzero, the ErrorString read
    // above stands, alarm stays false and nothing is logged.
    if (rc == 0 || rce == 0) {
        if (text.isEmpty()) text = QString::fromStdString(OposResultName(rc));
        const std::int32_t health = printer.callInt(u"CheckHealth", {opos::CH_INTERNAL});
        if (health == 0) {
            rc = printer.getInt(u"ResultCode");
            // For any other code, rce keeps the value read before the health check.
            if (rc == opos::SUCCESS || rc == opos::E_EXTENDED) {
                rce = printer.getInt(u"ResultCodeExtended");
            }
            // With rc 0 and rce 0 the earlier text is kept. Any nonzero code replaces it with the
            // health check's own text.
            if (rc + rce != 0) {
                text = printer.getText(u"CheckHealthText");
                if (printer.getInt(u"ErrorLevel") != fptr::EL_NONE) alarm = true;
            }
        } else {
            // A check that could not reach the register is its failure, not
            // the success of the call before it.
            rc = printer.getInt(u"ResultCode");
            // A nonzero health result overrides a ResultCode of success, so the announcement never
            // reports success here.
            if (rc == opos::SUCCESS) rc = health;
            rce = printer.getInt(u"ResultCodeExtended");
            text = printer.getText(u"ErrorString");
            if (text.isEmpty()) text = printer.getText(u"CheckHealthText");
            if (text.isEmpty()) text = QString::fromStdString(OposResultName(rc));
            alarm = true;
        }
        // The log gets the text as read, possibly empty. Only the announcement and the return
        // value get the fallback below.
        appendEvent(text);
        if (text.isEmpty()) text = QStringLiteral("Неизвестная ошибка");
    }
    emit printerChecked(rc, rce, text, alarm);
    RefreshPrinterState();
    HideProgress();
    return text;
}

}  // namespace zirok::tester
