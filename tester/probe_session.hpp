#pragma once
// What the window's pages share while devices are connected: the fiscal
// printer's control object, the cash drawers, the payments of the open
// receipt and the lines to print. The printer's state and its last error are
// read here and announced, so every page that shows them follows whichever
// page made the printer act; lines for the event log go out the same way.
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "tester/objects_list.hpp"
#include "tester/ole_object.hpp"

class QTextDocument;

namespace zirok::tester {

class TProbeSession : public QObject {
    Q_OBJECT

  public:
    explicit TProbeSession(QObject* parent = nullptr);

    // Empty until a printer object is created, and again once it is closed.
    OleObject& printer() { return printer_; }
    bool printerConnected() const { return printerConnected_; }
    // Connected and enabled: only then is the printer asked anything.
    bool printerEnabled();
    void setPrinter(OleObject printer);
    void dropPrinter();

    TOPOSObjectsList& drawers() { return drawers_; }

    // Payments added to the open receipt; the register's own figure wins
    // when it has one.
    double paidSum() const { return paidSum_; }
    void addPaid(double amount) { paidSum_ += amount; }
    void clearPaid() { paidSum_ = 0; }

    // The text the technician prepared for printing, line by line.
    void setPrintText(const QTextDocument* text) { printText_ = text; }
    QStringList printLines() const;

    void appendEvent(const QString& line);

    // Only while the printer is enabled; whoever shows the state repaints
    // before it returns.
    void RefreshPrinterState();
    // Reads the two result codes and the error text, runs the internal
    // health check when they report no failure, logs and announces the
    // outcome; returns the text.
    QString CheckPrinter();

  signals:
    void eventLogged(const QString& line);
    void printerStateRead(int state, const QString& name);
    // `alarm`: the register itself reports a fault.
    void printerChecked(int resultCode, int resultCodeExtended, const QString& text, bool alarm);
    void printerChanged(bool connected);

  private:
    OleObject printer_;
    bool printerConnected_ = false;
    TOPOSObjectsList drawers_;
    double paidSum_ = 0;
    const QTextDocument* printText_ = nullptr;
};

}  // namespace zirok::tester
