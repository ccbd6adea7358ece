#pragma once
// A vertical list view whose rows are painted by a delegate and can be swiped from their end
// towards their start (right to left in a left-to-right layout) to delete them. A short drag
// springs back; a long one either asks first (confirmSwipe) or slides the row out (200 ms),
// collapses it (300 ms) and then emits dismissed(). A drag the other way leaves the row where it
// is. A press and release that moved no further than the drag distance, and
// Enter or Space on the current row, emit tapped(); the Delete key emits deleteRequested().
// Row heights come from the delegate; the view lays them out again when the text scale in
// force changes. UI thread only.
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <functional>

class QPainter;
class QStyleOptionViewItem;
class QVariantAnimation;

namespace velorin {

class TextScaleService;

// The automation key of a row ("bookmark-<id>"), for tests and the accessibility tree.
inline constexpr int kRowKeyRole = Qt::UserRole + 100;

class SwipeListView : public QListView {
    Q_OBJECT
public:
    explicit SwipeListView(QWidget* parent = nullptr);

    // Which rows a drag may move; none by default.
    void setSwipeable(std::function<bool(const QModelIndex&)> swipeable) { _swipeable = std::move(swipeable); }
    // With confirmation a finished swipe holds the row aside and emits swipeFinished(); the owner
    // then calls dismiss() or settle().
    void setConfirmSwipe(bool confirm) { _confirm = confirm; }
    // How far a drag must go to count: a share of the width, at most maxPixels.
    void setSwipeThreshold(double share, double maxPixels) {
        _thresholdShare = share;
        _thresholdMax = maxPixels;
    }

    // Slides the row out, collapses it, then emits dismissed() once.
    void dismiss(const QModelIndex& index);
    // Springs a row held aside back.
    void settle();
    // Shows a dismissed row again (its removal failed).
    void restoreDismissed();
    bool isDismissing() const { return _dismissing; }
    // Whether a sideways drag by dx from this point of the viewport moves the row there (its
    // own swipe towards the start).
    bool claimsDrag(QPoint at, int dx) const;
    // Whether the current row shows the focus ring: the list has the focus from the keyboard.
    bool showsFocus() const;

    // For the delegate: the row's sideways offset towards the start (0 at rest) and the share of
    // its height it keeps while it collapses (1 at rest).
    double swipeOffset(const QModelIndex& index) const;
    double heightFactor(const QModelIndex& index) const;
    // The current text scale (1 without a service), and a font of a base size at that scale.
    double textScale() const;
    QFont scaledFont(double size, int weight = 400) const;

signals:
    void tapped(const QModelIndex& index, QPoint inRow);  // inRow (-1, -1) from the keyboard
    void deleteRequested(const QModelIndex& index);
    void swipeFinished(const QModelIndex& index);
    void dismissed(const QModelIndex& index);
    void textScaleChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    void _followTextScale();
    void _setOffset(double offset);
    void _slideTo(double offset);
    void _updateRow();
    void _reset();

    std::function<bool(const QModelIndex&)> _swipeable;
    bool _confirm = false;
    double _thresholdShare = 0.4;
    double _thresholdMax = 1e9;
    QPointer<TextScaleService> _scale;
    QVariantAnimation* _slide;
    QVariantAnimation* _shrink;
    QPersistentModelIndex _pressIndex;
    QPersistentModelIndex _swiped;
    QPoint _pressAt;
    double _offset = 0;
    double _factor = 1;
    bool _pressed = false;
    bool _dragging = false;
    bool _moved = false;  // past the drag distance: the release is no tap
    bool _dismissing = false;
    bool _held = false;
};

// What the rows of such a list share: the red band a swiped row uncovers, the hover tint and
// the keyboard focus ring. paintRowBackground clips to the row, moves the painter with the
// swipe and returns the rectangle the row's content takes.
QRect paintRowBackground(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                         const SwipeListView* view, bool hoverTint = true);
void paintRowFocus(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                   const SwipeListView* view, const QRectF& area, double radius = 0);

// Draws `text` in at most `maxLines` lines of `area`'s width from its top, line breaks kept,
// the last line cut with an ellipsis when more follows. Returns the lines drawn.
int drawClampedText(QPainter* painter, const QRect& area, const QString& text, const QFont& font, int maxLines);

}  // namespace velorin
