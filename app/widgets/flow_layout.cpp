/*
 * Lays out items in lines from the leading edge and starts a new line when the next item's hint
 * would pass the right edge. A single function both measures (heightForWidth) and places
 * (setGeometry), so the height asked for matches the lines laid out. Lines may shift to the
 * trailing edge, and they are mirrored in right-to-left parents.
 */
#include "widgets/flow_layout.h"

#include <QWidget>

namespace velorin {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), _gap(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { _items.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= _items.size()) return nullptr;
    return _items.takeAt(index);
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    // The minimum is the largest single item's minimum plus the margins, since an item may sit
    // alone on a line.
    for (const QLayoutItem* item : _items) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    _place(rect, true);
}

int FlowLayout::_place(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    // Right alignment counts as trailing as well.
    const bool trailing = _lineAlignment & (Qt::AlignTrailing | Qt::AlignRight);
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    QList<std::pair<QLayoutItem*, QRect>> line;  // placed from the leading edge, moved at its end
    const auto endLine = [&] {
        const int shift =
            trailing && !line.isEmpty() ? std::max(0, area.right() - line.last().second.right()) : 0;
        if (apply)
            for (auto& [item, spot] : line) {
                QRect placed = spot.translated(shift, 0);
                // Mirrors the offset from the left edge into an offset from the right edge.
                // Example: in an area spanning 0 to 399, an item at x 10 that is 50 wide lands at
                // 400 − 10 − 50 = 340.
                if (rtl) placed.moveLeft(area.right() + 1 - (placed.x() - area.x()) - placed.width());
                item->setGeometry(placed);
            }
        line.clear();
    };
    for (QLayoutItem* item : _items) {
        // Hidden widgets take no space.
        if (item->widget() && item->widget()->isHidden()) continue;
        const QSize hint = item->sizeHint();
        // Because of the x > area.x() test, the first item on a line stays there even when it is
        // wider than the area.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            endLine();
            x = area.x();
            y += lineHeight + _gap;
            lineHeight = 0;
        }
        line.append({item, QRect(QPoint(x, y), hint)});
        x += hint.width() + _gap;
        lineHeight = std::max(lineHeight, hint.height());
    }
    endLine();
    // Returns the height from the rect's top, including the bottom margin; heightForWidth passes a
    // zero-height rect at the origin.
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}

}  // namespace velorin
