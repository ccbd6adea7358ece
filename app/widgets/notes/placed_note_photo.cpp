/*
 * Draws one photo and turns drags on it into new positions or sizes in page widths. The widget's
 * geometry is the photo's box scaled by the page width, plus kHandleReach pixels to the right and
 * below for the handle. _place recomputes that geometry from shown() after every change. During a
 * gesture the changed photo lives only in _pending, so a setPhoto from outside updates _photo
 * while the drag keeps showing the pending one. On release, _commit moves it into _photo and calls
 * onChanged once.
 */
#include "widgets/notes/placed_note_photo.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "theme/app_theme.h"
#include "theme/icons.h"
#include "widgets/notes/note_icons.h"

namespace velorin {

namespace {

// Either malformed base64 or bytes QImage cannot read give a null image, which paintEvent draws as
// the broken-image glyph.
QImage decode(const QString& base64) {
    const auto result = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return {};
    return QImage::fromData(*result);
}

// The round handle; it forwards its drags to the photo as resizes.
class ResizeHandle : public QWidget {
public:
    explicit ResizeHandle(QWidget* parent) : QWidget(parent) {
        setFixedSize(PlacedNotePhoto::kHandle, PlacedNotePhoto::kHandle);
        setCursor(Qt::SizeFDiagCursor);
    }

protected:
    // A circle in the theme's primary colour with a white ring, inset one pixel so that the
    // 2-pixel pen, centred on the outline, is not clipped at the widget's edge.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(currentTheme().colors.primary);
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

}  // namespace

PlacedNotePhoto::PlacedNotePhoto(NotePhoto photo, double pageWidth, bool editable,
                                 std::function<void(const NotePhoto&)> onChanged, QWidget* parent)
    : QWidget(parent),
      _photo(std::move(photo)),
      _pageWidth(pageWidth),
      _editable(editable),
      _onChanged(std::move(onChanged)),
      _image(decode(_photo.dataBase64())),
      _handle(new ResizeHandle(this)) {
    setObjectName(QStringLiteral("note-photo-") + _photo.id());
    _handle->setObjectName(QStringLiteral("note-photo-handle-") + _photo.id());
    // Presses on the handle reach this widget, which tells a resize from a move by the place.
    _handle->setAttribute(Qt::WA_TransparentForMouseEvents);
    setEditable(editable);
    _place();
}

void PlacedNotePhoto::setPhoto(const NotePhoto& photo) {
    // The image is decoded again only when the data changes; the cached scaled pixmap is dropped
    // only then too.
    if (photo.dataBase64() != _photo.dataBase64()) {
        _image = decode(photo.dataBase64());
        _scaled = QPixmap();
    }
    _photo = photo;
    _place();
}

void PlacedNotePhoto::setPageWidth(double width) {
    _pageWidth = width;
    _place();
}

void PlacedNotePhoto::setEditable(bool editable) {
    _editable = editable;
    // With a drawing tool the page below takes the pointer.
    setAttribute(Qt::WA_TransparentForMouseEvents, !editable);
    setCursor(editable ? Qt::SizeAllCursor : Qt::ArrowCursor);
    _handle->setVisible(editable);
    update();
}

NotePhoto PlacedNotePhoto::moved(const NotePhoto& photo, double dx, double dy) {
    // maxX keeps the right edge on the page: a photo 0.4 wide may start at most at 0.6, so a drag
    // of dx = 0.5 from x = 0.3 stops at 0.6. Vertically there is only the floor y >= 0.
    const double maxX = std::max(0.0, 1.0 - photo.width());
    return photo.copyWith({.x = std::clamp(photo.x() + dx, 0.0, maxX), .y = std::max(0.0, photo.y() + dy)});
}

NotePhoto PlacedNotePhoto::resized(const NotePhoto& photo, double dx, double dy) {
    // Width may grow only to the page's right edge, yet never below kMinSize. At x = 0.9 the upper
    // bound is 0.18, which is wider than the 0.1 left. Height has only the minimum.
    const double maxWidth = std::max(kMinSize, 1.0 - photo.x());
    return photo.copyWith({.width = std::clamp(photo.width() + dx, kMinSize, maxWidth),
                           .height = std::max(kMinSize, photo.height() + dy)});
}

void PlacedNotePhoto::_place() {
    const NotePhoto& p = shown();
    const double u = _unit();
    // x, y, width and height are all fractions of the page width. On a 500-pixel page, x = 0.1
    // with width 0.4 gives a box at 50 pixels that is 200 wide.
    const QRect box(qRound(p.x() * u), qRound(p.y() * u), qRound(p.width() * u), qRound(p.height() * u));
    setGeometry(box.x(), box.y(), box.width() + kHandleReach, box.height() + kHandleReach);
    // The handle sits in the lower-right corner of the enlarged widget and overlaps the photo's
    // corner by kHandle - kHandleReach, which is 10 pixels.
    _handle->move(box.width() + kHandleReach - kHandle, box.height() + kHandleReach - kHandle);
    update();
}

void PlacedNotePhoto::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The box leaves out the kHandleReach margin kept for the handle.
    const QRect box(0, 0, width() - kHandleReach, height() - kHandleReach);
    painter.fillRect(box, QColor::fromRgba(0xFFE8E4DC));
    if (!_image.isNull()) {
        // Fitted with the aspect kept and then centred: a 400 x 200 image in a 100 x 100 box is
        // drawn 100 x 50, 25 pixels from the top.
        QSize fitted = _image.size().scaled(box.size(), Qt::KeepAspectRatio);
        // A very thin picture (1 x 30000) would shrink to nothing: it keeps a visible breadth.
        fitted = fitted.expandedTo(QSize(kMinDrawn, kMinDrawn)).boundedTo(box.size());
        // Scaled once per size, not on every frame.
        if (_scaled.size() != fitted)
            _scaled = QPixmap::fromImage(_image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        painter.drawPixmap(box.x() + (box.width() - fitted.width()) / 2, box.y() + (box.height() - fitted.height()) / 2,
                           _scaled);
    } else {
        QFont font(iconFontFamily());
        // The glyph is a third of the box's shorter side, but at least 16 pixels.
        font.setPixelSize(std::max(16, std::min(box.width(), box.height()) / 3));
        painter.setFont(font);
        painter.setPen(QColor(0x80, 0x80, 0x80));
        painter.drawText(box, Qt::AlignCenter, iconText(note_icon::brokenImage));
    }
    painter.setPen(QPen(_editable ? currentTheme().colors.primary : QColor::fromRgba(0x33000000), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
}

void PlacedNotePhoto::mousePressEvent(QMouseEvent* event) {
    // Right and middle presses, and any press while the photo is not editable, go to the base
    // class and start no gesture.
    if (!_editable || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QRect handle = _handle->geometry();
    // A press inside the handle's rectangle, which overlaps the photo's corner, resizes; a press
    // anywhere else moves.
    _gesture = handle.contains(event->position().toPoint()) ? Gesture::resize : Gesture::move;
    // Global positions keep the deltas right while the widget itself moves under the pointer.
    _last = event->globalPosition();
    event->accept();
}

void PlacedNotePhoto::mouseMoveEvent(QMouseEvent* event) {
    if (_gesture == Gesture::none) return QWidget::mouseMoveEvent(event);
    const QPointF at = event->globalPosition();
    // Pixel deltas are divided by the page width: 25 pixels on a 500-pixel page is 0.05. Each step
    // builds on shown(), so the clamps apply step by step.
    const double dx = (at.x() - _last.x()) / _unit();
    const double dy = (at.y() - _last.y()) / _unit();
    if (dx == 0 && dy == 0) return;
    _last = at;
    const NotePhoto base = shown();
    _pending = _gesture == Gesture::move ? moved(base, dx, dy) : resized(base, dx, dy);
    _place();
    event->accept();
}

void PlacedNotePhoto::mouseReleaseEvent(QMouseEvent* event) {
    if (_gesture == Gesture::none) return QWidget::mouseReleaseEvent(event);
    _gesture = Gesture::none;
    _commit();
    event->accept();
}

void PlacedNotePhoto::_commit() {
    // A press and release without movement leaves nothing pending, so onChanged is not called.
    if (!_pending) return;
    const NotePhoto changed = *_pending;
    _pending.reset();
    // _photo takes the change before onChanged runs, so the widget already holds it when the
    // callback sees it.
    _photo = changed;
    _place();
    if (_onChanged) _onChanged(changed);
}

}  // namespace velorin
