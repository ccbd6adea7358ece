#include "widgets/brand_logo.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace velorin {
namespace {

// The 1024 px source is scaled once per drawn size.
const QPixmap& scaledLogo(int pixels) {
    static QHash<int, QPixmap> cache;
    auto it = cache.find(pixels);
    if (it == cache.end()) {
        QPixmap source(QStringLiteral(":/assets/brand/icon_1024.png"));
        it = cache.insert(pixels, source.isNull() ? QPixmap()
                                                  : source.scaled(pixels, pixels, Qt::IgnoreAspectRatio,
                                                                  Qt::SmoothTransformation));
    }
    return *it;
}

}  // namespace

BrandLogo::BrandLogo(double size, QWidget* parent) : QWidget(parent), _size(size) {
    setObjectName(QStringLiteral("brand-logo"));
    setFixedSize(qRound(size), qRound(size));
    setAccessibleName(QStringLiteral("Velorin"));
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize BrandLogo::sizeHint() const { return {qRound(_size), qRound(_size)}; }

void BrandLogo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, _size, _size);
    QPainterPath clip;
    clip.addRoundedRect(box, 0.2237 * _size, 0.2237 * _size);
    painter.setClipPath(clip);
    const qreal ratio = devicePixelRatioF();
    QPixmap logo = scaledLogo(qRound(_size * ratio));
    logo.setDevicePixelRatio(ratio);
    painter.drawPixmap(box.topLeft(), logo);
}

}  // namespace velorin
