/*
 * Builds a row of checkable push buttons, held exclusive by a button group, that sit side by side
 * or stack top to bottom. Each addSegment appends a button and marks places again. Resizes and
 * layout requests call _arrange, which compares the row's width with the sum of the segments'
 * preferred widths and changes direction only when the stacked state flips. _mark writes a
 * "segment" property ("first", "last", "single" or empty) on each button and repolishes the ones
 * that changed, so the style sheet can shape each one by its place.
 */
#include "widgets/segment_row.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QEvent>
#include <QPushButton>
#include <QStyle>

#include "theme/accessible_controls.h"
#include "theme/text_scale_service.h"

namespace velorin {

SegmentRow::SegmentRow(QWidget* parent)
    : QWidget(parent), _layout(new QBoxLayout(QBoxLayout::LeftToRight, this)), _group(new QButtonGroup(this)) {
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    // Exclusive, so checking one segment unchecks the one checked before.
    _group->setExclusive(true);
    // Segments are radio buttons to a screen reader, and its toggle chooses one as a click does.
    useAccessibleControls();
}

QPushButton* SegmentRow::addSegment(const QString& key, const QString& text, bool checked) {
    auto* segment = new QPushButton(text, this);
    segment->setObjectName(key);
    segment->setProperty("kind", QStringLiteral("segment"));
    segment->setCheckable(true);
    segment->setChecked(checked);
    segment->setCursor(Qt::PointingHandCursor);
    _group->addButton(segment);
    // A stretch of 1 for every segment makes them share the row's width equally while side by
    // side.
    _layout->addWidget(segment, 1);
    _segments.append(segment);
    // A new segment changes which one is last: adding a third turns the second from "last" to
    // empty.
    _mark();
    applyFont(segment, 14, 500);
    return segment;
}

QSize SegmentRow::minimumSizeHint() const {
    // Stacked, the row is as narrow as its widest segment.
    int width = 0;
    for (const QPushButton* segment : _segments) width = std::max(width, segment->minimumSizeHint().width());
    return {width, _layout->minimumSize().height()};
}

void SegmentRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _arrange();
}

bool SegmentRow::event(QEvent* event) {
    // A new text size changes what fits.
    if (event->type() == QEvent::LayoutRequest) _arrange();
    return QWidget::event(event);
}

void SegmentRow::_arrange() {
    int needed = 0;
    for (const QPushButton* segment : _segments) needed += segment->sizeHint().width();
    // For example, segments wanting 80, 90 and 100 pixels need 270, so a row 260 wide stacks and
    // one 270 wide does not.
    const bool stacked = width() < needed;
    // Only a change of state redoes the direction, spacing and styles.
    if (stacked == _stacked) return;
    _stacked = stacked;
    _layout->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    _layout->setSpacing(stacked ? 6 : 0);
    _mark();
    // Stacking changes minimumSizeHint, so the parent is told to lay the row out again.
    updateGeometry();
}

void SegmentRow::_mark() {
    for (qsizetype i = 0; i < _segments.size(); ++i) {
        QString place;
        // Stacked, every segment is "single"; side by side, the middle ones get an empty place.
        if (_stacked)
            place = QStringLiteral("single");
        else if (i == 0)
            place = QStringLiteral("first");
        else if (i == _segments.size() - 1)
            place = QStringLiteral("last");
        QPushButton* segment = _segments[i];
        // Unchanged places are skipped, so a button is repolished only when its place moved.
        if (segment->property("segment").toString() == place) continue;
        segment->setProperty("segment", place);
        // A style sheet does not re-read a dynamic property by itself; unpolish and polish make
        // the new place take effect.
        segment->style()->unpolish(segment);
        segment->style()->polish(segment);
    }
}

}  // namespace velorin
