#include "widgets/wheel_guard.h"

#include <QEvent>
#include <QWidget>

namespace velorin {

namespace {

class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        auto* control = static_cast<QWidget*>(watched);
        if (control->hasFocus()) return false;
        // Ignored, so the application hands the wheel on to the scrolling page.
        event->ignore();
        return true;
    }
};

}  // namespace

void leaveWheelToPage(QWidget* control) {
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new WheelGuard(control));
}

}  // namespace velorin
