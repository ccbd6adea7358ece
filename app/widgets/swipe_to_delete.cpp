/*
 * Wraps a button row in a widget that moves it: an event filter on the row turns a mouse drag
 * towards the start into an offset, `_placeRow` shifts the row's geometry by it and `paintEvent`
 * fills the uncovered part with the band and bin glyph. A release past 40% of the width, or the
 * Delete key, calls `dismiss`, which runs `_slide` to the full width. When that ends, `_collapse`
 * runs `_shrink` from 1 to 0, which feeds `heightForWidth` so layouts close the slot, and then
 * `dismissed` is emitted. A shorter drag springs back to 0 on the same `_slide`. Once dismissing,
 * the filter intercepts nothing and the row is disabled.
 */
#include "widgets/swipe_to_delete.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "theme/app_theme.h"
#include "theme/icons.h"

namespace velorin {
namespace {

constexpr char16_t kDeleteGlyph = 0xe872;
// A drag counts only after more than 8 px towards the start; smaller moves leave the row's own
// click alone.
constexpr int kDragSlop = 8;

// Returns 0 when the platform's general UI effects are off, so the animations take no time.
int duration(int ms) { return QApplication::isEffectEnabled(Qt::UI_General) ? ms : 0; }

}  // namespace

SwipeToDelete::SwipeToDelete(QAbstractButton* row, QWidget* parent)
    : QWidget(parent), _row(row), _slide(new QVariantAnimation(this)), _shrink(new QVariantAnimation(this)) {
    _row->setParent(this);
    _row->installEventFilter(this);
    // Strong focus lets the row reach the focus by tab or click, so it can receive the Delete key.
    _row->setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // With height-for-width, layouts ask `heightForWidth`, which shrinks with the collapse.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { _setOffset(v.toDouble()); });
    // `_slide` also springs a short drag back; only during a dismissal does its end lead to the
    // collapse.
    connect(_slide, &QVariantAnimation::finished, this, [this] {
        if (_dismissing) _collapse();
    });
    connect(_shrink, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _heightFactor = v.toDouble();
        updateGeometry();
    });
    // `_shrink` runs only from `_collapse`, and `_dismissing` is never cleared, so `dismissed`
    // comes once.
    connect(_shrink, &QVariantAnimation::finished, this, [this] { emit dismissed(); });
}

bool SwipeToDelete::_rtl() const { return layoutDirection() == Qt::RightToLeft; }

int SwipeToDelete::_rowHeight(int width) const {
    return _row->hasHeightForWidth() ? _row->heightForWidth(width) : _row->sizeHint().height();
}

// Example: a 56 px row at factor 0.5 gives 28; the cast truncates.
int SwipeToDelete::heightForWidth(int width) const { return static_cast<int>(_rowHeight(width) * _heightFactor); }

QSize SwipeToDelete::sizeHint() const {
    // Before the first layout the width is 0, so the row's own hint width is used instead.
    return {_row->sizeHint().width(), heightForWidth(width() > 0 ? width() : _row->sizeHint().width())};
}

QSize SwipeToDelete::minimumSizeHint() const { return {0, sizeHint().height()}; }

void SwipeToDelete::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeRow();
}

void SwipeToDelete::_placeRow() {
    // A positive offset moves the row left in a left-to-right layout and right in a right-to-left
    // one; the row keeps the full width, so it slides out past the edge.
    const int shift = static_cast<int>(_offset);
    _row->setGeometry(_rtl() ? shift : -shift, 0, width(), _rowHeight(width()));
}

void SwipeToDelete::_setOffset(double offset) {
    // Clamped to [0, width], with the width taken as at least 1 so the range is never empty.
    _offset = std::clamp(offset, 0.0, static_cast<double>(std::max(1, width())));
    _placeRow();
    update();
}

void SwipeToDelete::dismiss() {
    if (_dismissing) return;
    _dismissing = true;
    _row->setEnabled(false);
    // Stopping first lets a dismissal interrupt a spring-back and go on from the current offset.
    _slide->stop();
    _slide->setStartValue(_offset);
    _slide->setEndValue(static_cast<double>(std::max(1, width())));
    _slide->setDuration(duration(200));
    _slide->start();
}

void SwipeToDelete::_collapse() {
    _shrink->setStartValue(1.0);
    _shrink->setEndValue(0.0);
    _shrink->setDuration(duration(300));
    _shrink->start();
}

bool SwipeToDelete::eventFilter(QObject* watched, QEvent* event) {
    // While dismissing, every event of the row passes through unchanged.
    if (watched != _row || _dismissing) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Only a plain Delete dismisses; with modifiers the key goes to the row.
            if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
                dismiss();
                return true;
            }
            break;
        }
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                _pressed = true;
                _dragging = false;
                // Global x, because the row moves under the pointer during the drag and its local
                // coordinates would shift.
                _pressX = static_cast<int>(mouse->globalPosition().x());
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!_pressed || !(mouse->buttons() & Qt::LeftButton)) break;
            const int dx = static_cast<int>(mouse->globalPosition().x()) - _pressX;
            // Example: in a left-to-right layout the pointer moving from 300 to 280 gives dx = -20
            // and towardStart = 20 > 8, so the drag starts with offset 20.
            const int towardStart = _rtl() ? dx : -dx;
            if (!_dragging && towardStart > kDragSlop) {
                _dragging = true;
                _slide->stop();
            }
            // Once dragging, every move is consumed; dragging back past the start clamps to 0
            // rather than ending the drag.
            if (_dragging) {
                _setOffset(towardStart);
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            if (!_pressed) break;
            _pressed = false;
            // A release without a drag falls through, so the button clicks as usual.
            if (!_dragging) break;
            _dragging = false;
            // A drag is no tap: the row must not act on this release.
            _row->setDown(false);
            // Example: at width 400 an offset above 160 dismisses.
            if (_offset > width() * 0.4) {
                dismiss();
            } else {
                _slide->stop();
                _slide->setStartValue(_offset);
                _slide->setEndValue(0.0);
                _slide->setDuration(duration(200));
                _slide->start();
            }
            return true;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void SwipeToDelete::paintEvent(QPaintEvent*) {
    // At rest the row covers the whole widget, so nothing is painted.
    if (_offset <= 0) return;
    QPainter painter(this);
    // The row itself is see-through: under it the page, beside it the red band.
    painter.fillRect(rect(), currentTheme().pageBackground);
    const QRect row = _row->geometry();
    // The band fills the strip the row has uncovered, between the row's edge and the widget's
    // edge.
    const QRect band =
        _rtl() ? QRect(0, 0, row.left(), height()) : QRect(row.right() + 1, 0, width() - row.right() - 1, height());
    painter.fillRect(band, QColor(0xE5, 0x39, 0x35));
    QFont font(iconFontFamily());
    font.setPixelSize(24);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // A 32 px wide glyph box 16 px in from the widget's end edge.
    const QRect end = _rtl() ? QRect(16, 0, 32, height()) : QRect(width() - 48, 0, 32, height());
    painter.drawText(end, Qt::AlignCenter, iconText(kDeleteGlyph));
}

}  // namespace velorin
