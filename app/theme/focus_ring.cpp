#include "theme/focus_ring.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "theme/app_theme.h"

namespace velorin {

namespace {

class FocusRing : public QWidget {
public:
    FocusRing(QWidget* control, int radius) : QWidget(control), _radius(radius) {
        setObjectName(QStringLiteral("focus-ring"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* control = parentWidget();
        if (watched != control) return false;
        switch (event->type()) {
            case QEvent::FocusIn:
                // A press shows where the mouse is already; the keys need the mark.
                if (static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason) {
                    setGeometry(control->rect());
                    raise();
                    show();
                }
                break;
            case QEvent::FocusOut:
                hide();
                break;
            case QEvent::Resize:
                setGeometry(control->rect());
                break;
            default:
                break;
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintFocusRing(painter, rect(), _radius);
    }

private:
    int _radius;
};

}  // namespace

void addFocusRing(QWidget* control, int radius) { new FocusRing(control, radius); }

void paintFocusRing(QPainter& painter, const QRect& box, int radius) {
    const ThemeData& theme = currentTheme();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const QRectF outer = QRectF(box).adjusted(1, 1, -1, -1);
    const double r = std::min<double>(radius, outer.height() / 2);
    painter.setPen(QPen(theme.colors.primary, 2));
    painter.drawRoundedRect(outer, r, r);
    // An inner line of the page colour keeps the ring apart from a control filled with the
    // ring's own colour.
    const QRectF inner = outer.adjusted(1.75, 1.75, -1.75, -1.75);
    const double innerRadius = std::max(0.0, r - 1.75);
    painter.setPen(QPen(theme.pageBackground, 1.5));
    painter.drawRoundedRect(inner, innerRadius, innerRadius);
    painter.restore();
}

}  // namespace velorin
