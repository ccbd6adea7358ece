/*
 * Extends a list view with swipe-to-dismiss for one row at a time, and adds painting helpers that
 * row delegates call. Mouse input is read in an event filter on the viewport: a press records the
 * row, a drag toward the start edge beyond the slop moves that row's offset, and a release reports
 * a tap, slides the row back, or crosses the threshold. Past the threshold, a confirm-mode view
 * holds the row open and emits swipeFinished; otherwise dismiss slides it fully out, then a shrink
 * animation collapses its height and emits dismissed. Delegates read swipeOffset and heightFactor,
 * which apply only to the row in _swiped.
 */
#include "widgets/swipe_list_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <QVariantAnimation>
#include <cmath>

#include "theme/app_theme.h"
#include "theme/focus_ring.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"

namespace velorin {
namespace {

// A drag must go more than 8 pixels toward the start edge before it counts as a swipe, so a little
// movement during a press leaves the row still.
constexpr int kDragSlop = 8;
constexpr char16_t kDeleteGlyph = 0xe872;

// With general UI effects turned off, every animation gets zero duration and jumps to its end
// value.
int duration(int ms) { return QApplication::isEffectEnabled(Qt::UI_General) ? ms : 0; }

}  // namespace

SwipeListView::SwipeListView(QWidget* parent)
    : QListView(parent), _slide(new QVariantAnimation(this)), _shrink(new QVariantAnimation(this)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setProperty("role", QStringLiteral("item-list"));
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setCursor(Qt::PointingHandCursor);
    // Presses, drags and releases on the viewport are read here before the list view acts on them.
    viewport()->installEventFilter(this);
    verticalScrollBar()->setSingleStep(24);
    followFocusSource();

    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { _setOffset(v.toDouble()); });
    // A slide that ends without a dismissal forgets a row that is back at 0 and not held; a held
    // row stays swiped, waiting for the owner.
    connect(_slide, &QVariantAnimation::finished, this, [this] {
        if (!_dismissing) {
            if (_offset <= 0 && !_held) _swiped = QPersistentModelIndex();
            return;
        }
        // A finished dismissal slide starts the collapse from full height to zero over 300 ms.
        _shrink->setStartValue(1.0);
        _shrink->setEndValue(0.0);
        _shrink->setDuration(duration(300));
        _shrink->start();
    });
    connect(_shrink, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _factor = v.toDouble();
        // Each step of the collapse asks for a new item layout, so row sizes are taken again while
        // the factor falls.
        scheduleDelayedItemsLayout();
    });
    connect(_shrink, &QVariantAnimation::finished, this, [this] {
        // The row stays collapsed until the owner's change removes it.
        _dismissing = false;
        // The index is copied before emitting, since a slot may reset _swiped, for example by
        // removing the row.
        const QPersistentModelIndex gone = _swiped;
        if (gone.isValid()) emit dismissed(gone);
    });
}

// Without a text-scale service, text is drawn at scale 1.0.
double SwipeListView::textScale() const { return _scale ? _scale->scale() : 1.0; }

// Connects to the service the widget now finds and drops the old connection, so a list moved under
// another parent follows that parent's scale; each switch asks for a new layout and emits
// textScaleChanged.
void SwipeListView::_followTextScale() {
    TextScaleService* service = TextScaleService::of(this);
    if (service == _scale) return;
    if (_scale) disconnect(_scale, nullptr, this, nullptr);
    _scale = service;
    if (service)
        connect(service, &TextScaleService::changed, this, [this] {
            scheduleDelayedItemsLayout();
            viewport()->update();
            emit textScaleChanged();
        });
    scheduleDelayedItemsLayout();
    emit textScaleChanged();
}

bool SwipeListView::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) _followTextScale();
    return QListView::event(event);
}

void SwipeListView::showEvent(QShowEvent* event) {
    _followTextScale();
    QListView::showEvent(event);
}

double SwipeListView::swipeOffset(const QModelIndex& index) const {
    // Only the one swiped row has an offset; every other index reads 0.
    return _swiped.isValid() && _swiped == index ? _offset : 0.0;
}

double SwipeListView::heightFactor(const QModelIndex& index) const {
    return _swiped.isValid() && _swiped == index ? _factor : 1.0;
}

// Stops both animations and forgets the swiped row; callers that need the old row repainted call
// _updateRow first, while _swiped still names it.
void SwipeListView::_reset() {
    _slide->stop();
    _shrink->stop();
    _swiped = QPersistentModelIndex();
    _offset = 0;
    _factor = 1;
    _dismissing = false;
    _held = false;
}

void SwipeListView::_updateRow() {
    if (_swiped.isValid()) viewport()->update(visualRect(_swiped));
}

void SwipeListView::_setOffset(double offset) {
    // The offset stays between 0 and the viewport width (at least 1): a 500-pixel drag on a
    // 320-wide viewport stores 320.
    _offset = std::clamp(offset, 0.0, static_cast<double>(std::max(1, viewport()->width())));
    _updateRow();
}

void SwipeListView::_slideTo(double offset) {
    _slide->stop();
    _slide->setStartValue(_offset);
    _slide->setEndValue(offset);
    _slide->setDuration(duration(200));
    _slide->start();
}

// Dismissing a row other than the swiped one resets the old one first; a call while a dismissal
// runs is ignored.
void SwipeListView::dismiss(const QModelIndex& index) {
    if (!index.isValid() || _dismissing) return;
    if (_swiped != index) {
        _reset();
        _swiped = index;
    }
    _dismissing = true;
    _held = false;
    _slideTo(viewport()->width());
}

// Slides a held or partly swiped row back; when that slide ends at 0, the finished handler forgets
// the row.
void SwipeListView::settle() {
    if (!_swiped.isValid() || _dismissing) return;
    _held = false;
    _slideTo(0);
}

// Brings back a row left collapsed after dismissed: the old rect is repainted before the reset,
// then layout is redone at full height. Ignored while a dismissal still runs.
void SwipeListView::restoreDismissed() {
    if (_dismissing || !_swiped.isValid()) return;
    _updateRow();
    _reset();
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void SwipeListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // Removing the swiped row clears its swipe state, and removing the pressed row cancels the
    // press, so no state points at a gone row.
    if (_swiped.isValid() && _swiped.row() >= start && _swiped.row() <= end) _reset();
    if (_pressIndex.isValid() && _pressIndex.row() >= start && _pressIndex.row() <= end) _pressed = false;
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

// Tells whether a move of dx at a point would start a swipe here: only toward the start edge, on a
// row that _swipeable accepts, and not while a row is held or leaving. In right-to-left layouts
// the start edge is on the right, so a positive dx counts.
bool SwipeListView::claimsDrag(QPoint at, int dx) const {
    if (_dismissing || _held || !_swipeable) return false;
    const int towardStart = layoutDirection() == Qt::RightToLeft ? dx : -dx;
    const QModelIndex index = indexAt(at);
    return towardStart > 0 && index.isValid() && _swipeable(index);
}

bool SwipeListView::showsFocus() const { return showsFocusMark(this); }

// With no modifiers, Return, Enter and Space tap the current row at the point (-1, -1), and Delete
// asks for its deletion; any other key goes to the list view.
void SwipeListView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    if (current.isValid() && event->modifiers() == Qt::NoModifier && !_dismissing) {
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                emit tapped(current, QPoint(-1, -1));
                return;
            case Qt::Key_Delete:
                emit deleteRequested(current);
                return;
            default:
                break;
        }
    }
    QListView::keyPressEvent(event);
}

bool SwipeListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != viewport()) return QListView::eventFilter(watched, event);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Presses are ignored while a row is held or leaving.
            if (mouse->button() != Qt::LeftButton || _dismissing || _held) break;
            _pressed = true;
            _dragging = false;
            _moved = false;
            _pressAt = mouse->globalPosition().toPoint();
            _pressIndex = indexAt(mouse->position().toPoint());
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!_pressed || !(mouse->buttons() & Qt::LeftButton)) break;
            const QPoint moved = mouse->globalPosition().toPoint() - _pressAt;
            // Once the pointer has travelled the platform's drag distance, the release no longer
            // counts as a tap, even when no swipe started.
            if (moved.manhattanLength() >= QApplication::startDragDistance()) _moved = true;
            const int dx = moved.x();
            const int towardStart = rtl ? dx : -dx;
            if (!_dragging) {
                // Until a swipe starts, moves that are not far enough toward the start, over no
                // row, or over a row that _swipeable refuses go on to the list view.
                if (towardStart <= kDragSlop || !_pressIndex.isValid() || !_swipeable || !_swipeable(_pressIndex))
                    break;
                _dragging = true;
                // Starting on another row first repaints and resets the old one, so only one row
                // is ever open.
                if (_swiped != _pressIndex) {
                    _updateRow();
                    _reset();
                    _swiped = _pressIndex;
                }
                _slide->stop();
            }
            // The offset follows the pointer one to one: 40 pixels toward the start gives an
            // offset of 40. Returning true keeps the move from the list view.
            _setOffset(towardStart);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!_pressed || mouse->button() != Qt::LeftButton) break;
            _pressed = false;
            if (!_dragging) {
                const QModelIndex at = indexAt(mouse->position().toPoint());
                // A tap needs the release on the row that was pressed, with no real movement in
                // between.
                if (at.isValid() && at == _pressIndex && !_moved) {
                    // Kept as a persistent index, so a model change during the base release leaves
                    // it invalid rather than pointing at another row.
                    const QPersistentModelIndex row(at);
                    // The tap point is given relative to the row's top-left corner.
                    const QPoint inRow = mouse->position().toPoint() - visualRect(at).topLeft();
                    QListView::mouseReleaseEvent(mouse);
                    if (row.isValid()) emit tapped(row, inRow);
                    return true;
                }
                break;
            }
            _dragging = false;
            // The threshold is the smaller of a share of the width and a cap: with a share of 0.4
            // and a cap of 120, a 400-wide viewport needs more than 120 pixels.
            if (_offset > std::min(viewport()->width() * _thresholdShare, _thresholdMax)) {
                // In confirm mode the row stays open, and the owner later settles or dismisses it.
                if (_confirm) {
                    _held = true;
                    emit swipeFinished(_swiped);
                } else {
                    dismiss(_swiped);
                }
            } else {
                // Short of the threshold, the row slides back to 0.
                _slideTo(0);
            }
            return true;
        }
        default:
            break;
    }
    return QListView::eventFilter(watched, event);
}

}  // namespace velorin

namespace velorin {

// The size is scaled and rounded and never falls below 1 pixel: 15 at scale 1.2 gives 18.
QFont SwipeListView::scaledFont(double size, int weight) const {
    QFont font;
    font.setFamilies(appFontFamilies());
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * textScale()))));
    font.setWeight(fontWeight(weight));
    return font;
}

// Paints a swiped row's red band with a delete icon at its end edge, then returns the row's rect
// shifted by the offset for the delegate to paint into. The clip keeps the band and the shifted
// content inside the row.
QRect paintRowBackground(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                         const SwipeListView* view, bool hoverTint) {
    const ThemeData& theme = currentTheme();
    const QRect row = option.rect;
    painter->setClipRect(row);
    const int offset = static_cast<int>(view->swipeOffset(index));
    const bool rtl = option.direction == Qt::RightToLeft;
    if (offset > 0) {
        // Left to right, the band sits at the right edge: for a row from x 0 to 399 and an offset
        // of 100, it covers x 300 to 399.
        const QRect band = rtl ? QRect(row.left(), row.top(), offset, row.height())
                               : QRect(row.right() + 1 - offset, row.top(), offset, row.height());
        painter->fillRect(band, QColor(0xE5, 0x39, 0x35));
        QFont font(iconFontFamily());
        font.setPixelSize(24);
        painter->setFont(font);
        painter->setPen(Qt::white);
        // The icon box is 32 pixels wide and sits 16 pixels in from the row's end edge.
        const QRect end = rtl ? QRect(row.left() + 16, row.top(), 32, row.height())
                              : QRect(row.right() - 47, row.top(), 32, row.height());
        painter->drawText(end, Qt::AlignCenter, iconText(kDeleteGlyph));
    }
    const QRect content = row.translated(rtl ? offset : -offset, 0);
    // The shifted content gets the page background, so it covers what lies under it.
    if (offset > 0) painter->fillRect(content, theme.pageBackground);
    // No hover tint is drawn while a row is being dismissed.
    if (hoverTint && (option.state & QStyle::State_MouseOver) && !view->isDismissing()) {
        QColor hover = theme.colors.primary;
        hover.setAlpha(20);
        painter->fillRect(content, hover);
    }
    return content;
}

void paintRowFocus(QPainter* painter, const QStyleOptionViewItem& /*option*/, const QModelIndex& index,
                   const SwipeListView* view, const QRectF& area, double radius) {
    // The ring is drawn only on the current row, and only when the view shows its focus mark.
    if (!view->showsFocus() || view->currentIndex() != index) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(currentTheme().colors.primary, 2));
    painter->setBrush(Qt::NoBrush);
    // The 1-pixel inset keeps the 2-pixel pen inside the given area.
    painter->drawRoundedRect(area.adjusted(1, 1, -1, -1), radius, radius);
    painter->restore();
}

// Draws text in at most maxLines lines, wrapping each newline-separated paragraph at the area
// width, and returns how many lines it drew. On the last allowed line, if text remains, the rest
// of that paragraph is elided to fit; if that line ends its paragraph but more paragraphs follow,
// " …" is added so the cut still shows.
int drawClampedText(QPainter* painter, const QRect& area, const QString& text, const QFont& font, int maxLines) {
    const QFontMetrics metrics(font);
    const int width = std::max(1, area.width());
    painter->setFont(font);
    int drawn = 0;
    int y = area.top();
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size() && drawn < maxLines; ++p) {
        const QString& paragraph = paragraphs[p];
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid() && drawn < maxLines; line = layout.createLine()) {
            line.setLineWidth(width);
            const int end = line.textStart() + line.textLength();
            const bool more = end < paragraph.size() || p + 1 < paragraphs.size();
            QString shown;
            if (drawn + 1 == maxLines && more) {
                QString rest = paragraph.mid(line.textStart()).trimmed();
                if (end >= paragraph.size()) rest += QStringLiteral(" …");
                shown = metrics.elidedText(rest, Qt::ElideRight, width);
            } else {
                // Trimming drops the spaces left at wrap points.
                shown = paragraph.mid(line.textStart(), line.textLength()).trimmed();
            }
            painter->drawText(QRect(area.left(), y, width, metrics.lineSpacing()),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
            // Each line moves down by the font's line spacing: with a spacing of 20, the third
            // line starts 40 pixels below the top.
            y += metrics.lineSpacing();
            ++drawn;
        }
        layout.endLayout();
    }
    return drawn;
}

}  // namespace velorin
