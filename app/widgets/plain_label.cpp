/*
 * Remembers a wrapped label's height for up to four widths, and builds plain-text, word-wrapped
 * labels with a scaled font and an optional style role.
 */
#include "widgets/plain_label.h"

#include "theme/text_scale_service.h"

namespace velorin {

PlainLabel::Shape PlainLabel::_shapeNow() const {
    return {text(), font(), contentsMargins(), margin(), indent(), alignment(), wordWrap(), textFormat()};
}

int PlainLabel::heightForWidth(int width) const {
    Shape shape = _shapeNow();
    // Any change to the text, font, margins, indent, alignment, wrap or format forgets every
    // remembered height.
    if (!(shape == _shape)) {
        _shape = std::move(shape);
        _known = 0;
    }
    for (int i = 0; i < _known; ++i)
        if (_heights[i].width() == width) return _heights[i].height();
    const int height = QLabel::heightForWidth(width);
    // Each entry moves down one place, and the oldest is dropped once all four are filled, which
    // frees index 0 for the new pair. For example, with _known at 4 the loop copies 2 to 3, 1 to 2
    // and 0 to 1.
    for (int i = std::min(_known, static_cast<int>(_heights.size()) - 1); i > 0; --i) _heights[i] = _heights[i - 1];
    _heights[0] = QSize(width, height);
    _known = std::min(_known + 1, static_cast<int>(_heights.size()));
    return height;
}

QLabel* plainLabel(const QString& text, double size, int weight, QWidget* parent, const char* role) {
    auto* label = new PlainLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (role) label->setProperty("role", QString::fromLatin1(role));
    applyFont(label, size, weight);
    return label;
}

}  // namespace velorin
