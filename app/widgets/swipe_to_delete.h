#pragma once
// A list row that can be swiped away from its end towards its start (right to left in a
// left-to-right layout) to delete it: by a mouse drag, or by the Delete key while the row has
// the focus. Behind the row a red band with a bin shows. Once the row has slid out (200 ms) and
// collapsed (300 ms) dismissed() is emitted; a short drag springs back. UI thread only.
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QVariantAnimation;

namespace velorin {

class SwipeToDelete : public QWidget {
    Q_OBJECT
public:
    // Takes `row` as its child; the row keeps its own clicks unless a drag moved it.
    explicit SwipeToDelete(QAbstractButton* row, QWidget* parent = nullptr);

    QAbstractButton* row() const { return _row; }
    // Slides the row out, collapses, then emits dismissed() once.
    void dismiss();
    bool isDismissing() const { return _dismissing; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Offset towards the start, in pixels (0 at rest, the width when gone).
    void _setOffset(double offset);
    void _placeRow();
    int _rowHeight(int width) const;
    void _collapse();
    bool _rtl() const;

    QAbstractButton* _row;
    QVariantAnimation* _slide;
    QVariantAnimation* _shrink;
    double _offset = 0;
    double _heightFactor = 1;
    bool _pressed = false;
    bool _dragging = false;
    bool _dismissing = false;
    int _pressX = 0;
};

}  // namespace velorin
