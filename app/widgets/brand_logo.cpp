#include "widgets/brand_logo.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>

namespace velorin {
namespace {

// The small source covers every size the screens draw up to twice their size; the large one
// is read only for bigger draws.
constexpr int kSmallSource = 256;

// Images by pixel size, and the logos waiting for one. Filled from the worker, read on the UI thread.
struct LogoCache {
    QMutex mutex;
    QHash<int, QImage> images;
    QHash<int, QList<QPointer<QWidget>>> waiting;  // a key present = a decode is under way
};

LogoCache& cache() {
    static LogoCache instance;
    return instance;
}

// The image for a size, or a null image after asking for it; `widget` repaints when it comes.
QImage imageFor(int pixels, QWidget* widget) {
    LogoCache& c = cache();
    QMutexLocker lock(&c.mutex);
    if (const auto it = c.images.constFind(pixels); it != c.images.cend()) return *it;
    const bool started = c.waiting.contains(pixels);
    auto& list = c.waiting[pixels];
    if (widget) list.append(widget);
    if (started) return {};
    QThreadPool::globalInstance()->start([pixels] {
        const QImage image = BrandLogo::renderImage(pixels);
        LogoCache& c = cache();
        {
            QMutexLocker lock(&c.mutex);
            c.images.insert(pixels, image);
        }
        // Back on the UI thread: repaint the logos that drew an empty square meanwhile.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(app, [pixels] {
            QList<QPointer<QWidget>> widgets;
            {
                LogoCache& c = cache();
                QMutexLocker lock(&c.mutex);
                widgets = c.waiting.take(pixels);
            }
            for (const QPointer<QWidget>& w : widgets)
                if (w) w->update();
        });
    });
    return {};
}

}  // namespace

BrandLogo::BrandLogo(double size, QWidget* parent) : QWidget(parent), _size(size) {
    setObjectName(QStringLiteral("brand-logo"));
    setFixedSize(qRound(size), qRound(size));
    setAccessibleName(QStringLiteral("Velorin"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Start the decode now, while the rest of the screen is built and the window maps.
    imageFor(_pixels(), this);
}

QSize BrandLogo::sizeHint() const { return {qRound(_size), qRound(_size)}; }

int BrandLogo::_pixels() const { return qMax(1, qRound(_size * devicePixelRatioF())); }

QImage BrandLogo::renderImage(int pixels) {
    const QImage source(pixels <= kSmallSource ? QStringLiteral(":/assets/brand/icon_256.png")
                                               : QStringLiteral(":/assets/brand/icon_1024.png"));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (source.isNull()) return image;
    // A source of at most 256 px scales on this thread alone (larger ones fan out to a pool).
    const QImage scaled = source.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, pixels, pixels), 0.2237 * pixels, 0.2237 * pixels);
    painter.setClipPath(clip);
    painter.drawImage(0, 0, scaled);
    return image;
}

void BrandLogo::clearCache() {
    LogoCache& c = cache();
    QMutexLocker lock(&c.mutex);
    c.images.clear();
}

void BrandLogo::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    QImage image = imageFor(_pixels(), this);
    if (image.isNull()) return;  // repainted when the worker has it
    image.setDevicePixelRatio(ratio);
    QPainter painter(this);
    painter.drawImage(QRectF(0, 0, _size, _size), image);
}

}  // namespace velorin
