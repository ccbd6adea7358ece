/*
 * Breaks the text into lines with QTextLayout at a given width and keeps lines up to the limit;
 * the last line takes the remainder, elided. The same line list drives the height for a width, the
 * size hint and the painting, so what is measured matches what is drawn.
 */
#include "widgets/elided_text.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

namespace velorin {

// The limit is raised to at least one line, so a limit of zero or less still shows text.
ElidedText::ElidedText(int maxLines, QWidget* parent) : QWidget(parent), _maxLines(std::max(1, maxLines)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedText::setAlignment(Qt::Alignment alignment) {
    // Only the horizontal bits are kept, because painting adds vertical centring itself.
    _alignment = alignment & Qt::AlignHorizontal_Mask;
    update();
}

void ElidedText::setText(const QString& text) {
    // Setting the same text returns early and skips relayout and repaint.
    if (text == _text) return;
    _text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QStringList ElidedText::_linesFor(int width) const {
    QStringList lines;
    // Empty text or a width of zero or less gives no lines; heightForWidth still reserves one
    // line.
    if (_text.isEmpty() || width <= 0) return lines;
    QTextLayout layout(_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // Example: with _maxLines 2, once the first line is stored, the second takes everything
        // from its start. That remainder is simplified, so newlines and runs of spaces collapse,
        // and then elided to the width.
        if (lines.size() == _maxLines - 1) {
            // The last line takes the rest, cut to the width.
            const QString rest = _text.mid(line.textStart()).simplified();
            lines << fontMetrics().elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << _text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

int ElidedText::heightForWidth(int width) const {
    const int count = std::max<qsizetype>(1, _linesFor(width).size());
    return count * fontMetrics().lineSpacing();
}

QSize ElidedText::sizeHint() const {
    // The natural width is capped at 240 pixels, and the height is taken at that width.
    const int width = std::min(fontMetrics().horizontalAdvance(_text), 240);
    return {width, heightForWidth(std::max(width, 1))};
}

QSize ElidedText::minimumSizeHint() const { return {0, fontMetrics().lineSpacing()}; }

void ElidedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    int y = 0;
    const int spacing = fontMetrics().lineSpacing();
    Qt::Alignment side = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    // An alignment that has been set overrides the leading edge given by the layout direction.
    if (_alignment) side = _alignment;
    for (const QString& line : shownLines()) {
        painter.drawText(QRect(0, y, width(), spacing), side | Qt::AlignVCenter, line);
        y += spacing;
    }
}

void ElidedText::changeEvent(QEvent* event) {
    // A font change alters the line spacing and the line breaks, so the layout is asked for new
    // sizes.
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

}  // namespace velorin
