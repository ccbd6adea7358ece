/*
 * Paints a 270-degree arc that a 33 ms timer turns by 12 degrees a tick, 30 ticks or about one
 * second a turn, running from show until hide.
 */
#include "widgets/spinner.h"

#include <QPainter>
#include <QTimer>

#include "theme/app_theme.h"

namespace velorin {

Spinner::Spinner(int size, double stroke, QWidget* parent) : QWidget(parent), _timer(new QTimer(this)), _stroke(stroke) {
    setObjectName(QStringLiteral("progress-spinner"));
    setFixedSize(size, size);
    _timer->setInterval(33);
    connect(_timer, &QTimer::timeout, this, [this] {
        _angle = (_angle + 12) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(currentTheme().colors.primary, _stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Half the pen width plus half a pixel keeps the stroke inside the widget's square.
    const double inset = _stroke / 2 + 0.5;
    // Qt arc angles are in sixteenths of a degree; a start that grows more negative moves the arc
    // clockwise.
    painter.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -_angle * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent*) { _timer->start(); }
void Spinner::hideEvent(QHideEvent*) { _timer->stop(); }

}  // namespace velorin
