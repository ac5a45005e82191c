#pragma once
// The mouse wheel scrolls what the pointer is over; it changes a spin box,
// a list or a grid's cell list only while that control has the focus, that
// is while the technician is editing it. Without this a page scrolled past
// its fields changes the amounts and choices under the pointer, and the
// next write sends them.
#include <QObject>

namespace zirok::tester {

class WheelGuard : public QObject {
  public:
    // Watches every widget of the application from now on.
    explicit WheelGuard(QObject* parent = nullptr);
    ~WheelGuard() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace zirok::tester
