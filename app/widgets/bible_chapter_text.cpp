#include "widgets/bible_chapter_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHash>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>
#include <cmath>
#include <functional>

#include "widgets/app_copy_scope.h"

#include "platform/log.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"

namespace velorin {

namespace {

constexpr int kCellWidth = 28;
constexpr int kCellMinHeight = 44;
constexpr int kGap = 8;
constexpr int kBlockSpacing = 2;
constexpr int kDragDistance = 8;

quint64 gBlockLayouts = 0;

QFont makeFont(const QFont& base, double size, int weight, bool italic = false) {
    QFont font = base;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(fontWeight(weight));
    font.setItalic(italic);
    return font;
}

// Lays the lines out one under the other, each at least `lineHeight` high; returns the height.
double layoutLines(QTextLayout& layout, double width, double lineHeight) {
    layout.beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(1.0, width));
        const double natural = line.height();
        const double height = std::max(natural, lineHeight);
        line.setPosition(QPointF(0, y + (height - natural) / 2));
        y += height;
    }
    layout.endLayout();
    return std::ceil(y);
}

// The verse number at the end of its cell, on the verse text's first line.
void paintNumber(QPainter& painter, const QRectF& cell, const QString& number, const std::optional<QColor>& highlight,
                 double fontSize, bool wide, const QFont& base) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = makeFont(base, 0.72 * fontSize, wide ? 800 : 700);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double lineHeight = 1.8 * fontSize;
    const double textWidth = metrics.horizontalAdvance(number);
    const QRectF box(cell.right() - textWidth - 4, cell.top() + (lineHeight - metrics.height()) / 2 - 2, textWidth + 4,
                     metrics.height() + 4);
    if (highlight) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*highlight);
        painter.drawRoundedRect(box, 3, 3);
    }
    painter.setPen(currentTheme().colors.primary);
    painter.drawText(box, Qt::AlignCenter, number);
    painter.restore();
}

// The number cell of the base column: a button, so that it carries the verse's key. The other
// columns paint their numbers in the block and make no widget for them.
class NumberCell : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    std::optional<QColor> highlight;
    bool wide = false;
    double fontSize = 18;
    std::function<void()> onPress;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (onPress) onPress();
        QAbstractButton::mousePressEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintNumber(painter, QRectF(rect()), text(), highlight, fontSize, wide, font());
    }
};

}  // namespace

class BibleChapterText::Block : public QWidget {
public:
    struct Mark {
        int start;
        int length;
        Footnote footnote;
    };

    Block(BibleChapterText* view, const Verse& verse, const QString& key) : QWidget(view), _view(view), _verse(verse) {
        setObjectName(QStringLiteral("verse-row-") + key);
        if (view->_selectable) {
            _cell = new NumberCell(this);
            _cell->setText(verse.number);
            _cell->setFocusPolicy(Qt::NoFocus);
            _cell->setAccessibleName(verse.number);
            _cell->setObjectName(QStringLiteral("verse-") + key);
            QObject::connect(_cell, &QAbstractButton::clicked, this, [this] { _tap(); });
            _cell->onPress = [view] { emit view->pressed(); };
        }
        if (view->_onVerseTap) setCursor(Qt::PointingHandCursor);
    }

    const Verse& verse() const { return _verse; }

    // True when the marks changed what the block shows.
    bool setMarks(std::optional<QColor> highlight, bool bookmarked) {
        const bool relayout = bookmarked != _bookmarked;
        const bool repaint = relayout || highlight != _highlight;
        _highlight = highlight;
        _bookmarked = bookmarked;
        if (_cell) _cell->highlight = highlight;
        if (relayout) _laidWidth = -1;
        if (repaint) {
            update();
            if (_cell) _cell->update();
        }
        return relayout;
    }

    void invalidate() { _laidWidth = -1; }

    int heightFor(int width) {
        if (width != _laidWidth) _layout(width);
        return _height;
    }

    int rowOffset() const { return _headingsHeight; }

    // The verse-text position at a point of this block (clamped to the text).
    int cursorAt(QPointF at) const {
        if (at.y() < _headingsHeight || _text.lineCount() == 0) return 0;
        const QPointF local = at - QPointF(kCellWidth + kGap, _headingsHeight);
        for (int i = 0; i < _text.lineCount(); ++i) {
            const QTextLine line = _text.lineAt(i);
            if (local.y() > line.y() + line.height() && i + 1 < _text.lineCount()) continue;
            if (local.x() < 0) return line.textStart();
            return line.xToCursor(local.x());
        }
        return static_cast<int>(_text.text().size());
    }
    int textLength() const { return static_cast<int>(_text.text().size()); }

    // The plain words between two positions of the verse text: no bookmark glyph, no footnote
    // callers, line separators as new lines.
    QString plainText(int from, int to) const {
        const QString text = _text.text();
        QString out;
        for (int i = std::max(0, from); i < std::min(to, static_cast<int>(text.size())); ++i) {
            const QChar ch = text[i];
            bool inMark = false;
            for (const Mark& mark : _marks) inMark |= i >= mark.start && i < mark.start + mark.length;
            if (inMark || ch == QChar(0x2009) || (ch.unicode() >= 0xE000 && ch.unicode() <= 0xF8FF)) continue;
            out += ch == QChar(QChar::LineSeparator) ? QChar(QLatin1Char('\n')) : ch;
        }
        return out;
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        const ThemeData& theme = currentTheme();
        for (const auto& heading : _headings) {
            painter.setPen(heading.color);
            heading.layout->draw(&painter, QPointF(0, heading.top));
        }
        if (!_cell)
            paintNumber(painter, QRectF(0, _headingsHeight, kCellWidth, kCellMinHeight), _verse.number, _highlight,
                        _view->_fontSize, _view->_wide, font());
        const QPointF origin(kCellWidth + kGap, _headingsHeight);
        if (_highlight) {
            for (int i = 0; i < _text.lineCount(); ++i) {
                const QTextLine line = _text.lineAt(i);
                QRectF rect = line.naturalTextRect().translated(origin);
                rect.setTop(origin.y() + line.y() -
                            (std::max(line.height(), 1.8 * _view->_fontSize) - line.height()) / 2 + 3);
                rect.setBottom(origin.y() + line.y() + line.height() +
                               (std::max(line.height(), 1.8 * _view->_fontSize) - line.height()) / 2 - 3);
                if (rect.intersects(event->rect())) painter.fillRect(rect, *_highlight);
            }
        }
        painter.setPen(theme.colors.onSurface);
        QList<QTextLayout::FormatRange> selections;
        if (const auto range = _selectedRange()) {
            QTextLayout::FormatRange selected;
            selected.start = range->first;
            selected.length = range->second - range->first;
            selected.format.setBackground(palette().color(QPalette::Highlight));
            selected.format.setForeground(palette().color(QPalette::HighlightedText));
            selections << selected;
        }
        _text.draw(&painter, origin, selections);
    }

    void mousePressEvent(QMouseEvent* event) override {
        emit _view->pressed();
        _pressAt = event->position();
        _dragging = false;
        if (event->button() == Qt::LeftButton) _anchor = _view->_pointAt(mapTo(_view, event->position()));
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton)) return;
        if (!_dragging && (event->position() - _pressAt).manhattanLength() <= kDragDistance) return;
        _dragging = true;
        _view->_selectTo(_anchor, mapTo(_view, event->position()));
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        if (_dragging) {
            _dragging = false;
            return;  // a drag selects text; it is not a tap
        }
        if ((event->position() - _pressAt).manhattanLength() > kDragDistance) return;
        _view->clearTextSelection();
        if (event->position().y() < _headingsHeight) return;  // headings are not part of the verse
        const QPointF at = event->position() - QPointF(kCellWidth + kGap, _headingsHeight);
        if (at.x() < 0) {
            _tap();
            return;
        }
        if (const Mark* mark = _markAt(at)) {
            if (_view->_onFootnote) _view->_onFootnote(mark->footnote);
            return;
        }
        _tap();
    }

private:
    struct Heading {
        std::unique_ptr<QTextLayout> layout;
        double top = 0;
        QColor color;
    };

    // The part of this block's verse text inside the view's selection, or none.
    std::optional<std::pair<int, int>> _selectedRange() const {
        if (!_view->_selection) return std::nullopt;
        const int index = _view->_indexOf(this);
        const auto from = _view->_selection->from(), to = _view->_selection->to();
        if (index < from.block || index > to.block) return std::nullopt;
        const int start = index == from.block ? from.position : 0;
        const int end = index == to.block ? to.position : textLength();
        if (end <= start) return std::nullopt;
        return std::make_pair(start, end);
    }

    void _tap() {
        if (_view->_onVerseTap) _view->_onVerseTap(_verse.number);
    }

    const Mark* _markAt(QPointF at) const {
        for (int i = 0; i < _text.lineCount(); ++i) {
            const QTextLine line = _text.lineAt(i);
            if (at.y() < line.y() - 6 || at.y() > line.y() + line.height() + 6) continue;
            const int position = line.xToCursor(at.x(), QTextLine::CursorOnCharacter);
            for (const Mark& mark : _marks)
                if (position >= mark.start - 1 && position <= mark.start + mark.length) return &mark;
        }
        return nullptr;
    }

    void _layout(int width) {
        ++gBlockLayouts;
        const double s = _view->_fontSize;
        const ThemeData& theme = currentTheme();
        const QFont base = font();
        _headings.clear();
        double y = 0;
        for (const VerseHeading& heading : _verse.headings) {
            QString text = heading.text;
            if (heading.note && !heading.note->isEmpty()) text += QChar(QChar::LineSeparator) + *heading.note;
            Heading made;
            made.layout = std::make_unique<QTextLayout>(text);
            double lineHeight;
            if (heading.type == QLatin1String("sp")) {
                made.layout->setFont(makeFont(base, s, 600, true));
                made.color = theme.muted;
                lineHeight = 1.8 * s;
            } else if (heading.type == QLatin1String("r") || heading.type == QLatin1String("mr")) {
                made.layout->setFont(makeFont(base, 0.85 * s, 400, true));
                made.color = theme.muted;
                lineHeight = 1.5 * 0.85 * s;
            } else {
                const TextStyle style = AppTextStyles::sectionHeading(s);
                made.layout->setFont(makeFont(base, style.size, style.weight));
                made.color = theme.colors.onSurface;
                lineHeight = style.size * style.lineHeight.value_or(1.2);
            }
            made.top = y;
            y += layoutLines(*made.layout, width, lineHeight);
            _headings.push_back(std::move(made));
        }
        _headingsHeight = static_cast<int>(std::ceil(y));

        const TextStyle style = AppTextStyles::verseText(s);
        const QFont textFont = makeFont(base, style.size, style.weight);
        QString text;
        QList<QTextLayout::FormatRange> formats;
        auto addFormat = [&](int start, const QFont& font, std::optional<QColor> color = std::nullopt) {
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = static_cast<int>(text.size()) - start;
            range.format.setFont(font);
            if (color) range.format.setForeground(*color);
            formats << range;
        };
        _marks.clear();
        if (_bookmarked) {
            QFont iconFont(iconFontFamily());
            iconFont.setPixelSize(static_cast<int>(std::lround(0.8 * s)));
            const int start = static_cast<int>(text.size());
            text += QChar(icon::bookmark);
            addFormat(start, iconFont, theme.colors.primary);
            text += QChar(0x2009);
        }
        for (const VerseSegment& segment : _verse.segments) {
            const int start = static_cast<int>(text.size());
            if (segment.type == QLatin1String("text")) {
                text += segment.text;
            } else if (segment.type == QLatin1String("speaker")) {
                text += QChar(QChar::LineSeparator) + segment.text + QChar(QChar::LineSeparator);
                addFormat(start, makeFont(base, style.size, 600, true));
            } else if (segment.type == QLatin1String("footnote") && segment.footnote) {
                text += QChar(0x2009);
                const int callerStart = static_cast<int>(text.size());
                text += segment.footnote->caller;
                addFormat(callerStart, makeFont(base, 0.7 * s, 600), theme.colors.primary);
                _marks.push_back({callerStart, static_cast<int>(segment.footnote->caller.size()), *segment.footnote});
                text += QChar(0x2009);
            }
        }
        _text.clearLayout();
        _text.setText(text);
        _text.setFont(textFont);
        _text.setFormats(formats);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        _text.setTextOption(option);
        const double textHeight = layoutLines(_text, width - kCellWidth - kGap, style.lineHeight.value_or(1.5) * s);
        const int rowHeight = std::max(kCellMinHeight, static_cast<int>(textHeight));
        if (_cell) {
            _cell->fontSize = s;
            _cell->wide = _view->_wide;
            _cell->setGeometry(0, _headingsHeight, kCellWidth, rowHeight);
        }
        _height = _headingsHeight + rowHeight + kBlockSpacing;
        _laidWidth = width;
    }

    BibleChapterText* _view;
    Verse _verse;
    NumberCell* _cell = nullptr;
    std::optional<QColor> _highlight;
    bool _bookmarked = false;
    std::vector<Heading> _headings;
    QTextLayout _text;
    std::vector<Mark> _marks;
    int _headingsHeight = 0;
    int _height = kCellMinHeight;
    int _laidWidth = -1;
    QPointF _pressAt;
    bool _dragging = false;
    BibleChapterText::TextPoint _anchor;
};

QStringList BibleChapterText::verseKeys(const QList<Verse>& verses) {
    QStringList keys;
    QHash<QString, int> seen;
    for (const Verse& verse : verses) {
        const int count = ++seen[verse.number];
        keys << (count == 1 ? verse.number : verse.number + QLatin1Char('#') + QString::number(count));
    }
    return keys;
}

BibleChapterText::BibleChapterText(QList<Verse> verses, double fontSize, HighlightFor highlightFor,
                                   IsBookmarked isBookmarked, OnVerseTap onVerseTap, OnFootnote onFootnote,
                                   bool selectable, bool wide, QWidget* parent)
    : QWidget(parent),
      _fontSize(fontSize),
      _highlightFor(std::move(highlightFor)),
      _isBookmarked(std::move(isBookmarked)),
      _onVerseTap(std::move(onVerseTap)),
      _onFootnote(std::move(onFootnote)),
      _selectable(selectable),
      _wide(wide) {
    if (selectable) setObjectName(QStringLiteral("bible-selection"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const QStringList keys = verseKeys(verses);
    _blocks.reserve(verses.size());
    for (qsizetype i = 0; i < verses.size(); ++i) _blocks.push_back(new Block(this, verses[i], keys[i]));
    for (Block* block : _blocks) {
        const QString& number = block->verse().number;
        block->setMarks(_highlightFor ? _highlightFor(number) : std::nullopt, _isBookmarked && _isBookmarked(number));
    }
}

BibleChapterText::~BibleChapterText() = default;

void BibleChapterText::refreshMarks() {
    bool relayout = false;
    for (Block* block : _blocks) {
        const QString& number = block->verse().number;
        relayout |= block->setMarks(_highlightFor ? _highlightFor(number) : std::nullopt,
                                    _isBookmarked && _isBookmarked(number));
    }
    if (relayout) {
        _laidOutWidth = -1;
        updateGeometry();
        _relayout();
    }
}

void BibleChapterText::setFontSize(double fontSize) {
    if (fontSize == _fontSize) return;
    _fontSize = fontSize;
    for (Block* block : _blocks) block->invalidate();
    _laidOutWidth = -1;
    updateGeometry();
    _relayout();
}

QWidget* BibleChapterText::verseBlock(const QString& number) const {
    for (Block* block : _blocks)
        if (block->verse().number == number) return block;
    return nullptr;
}

int BibleChapterText::rowOffset(const QWidget* block) const {
    for (Block* candidate : _blocks)
        if (candidate == block) return candidate->rowOffset();
    return 0;
}

int BibleChapterText::heightForWidth(int width) const {
    int height = 0;
    for (Block* block : _blocks) height += block->heightFor(width);
    return height;
}

QSize BibleChapterText::sizeHint() const {
    const int width = this->width() > 0 ? this->width() : 400;
    return {width, heightForWidth(width)};
}

void BibleChapterText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _relayout();
}

quint64 BibleChapterText::blockLayouts() { return gBlockLayouts; }

int BibleChapterText::_indexOf(const Block* block) const {
    // Blocks are stacked top to bottom: search by position first.
    const auto found = std::lower_bound(_blocks.begin(), _blocks.end(), block->y(),
                                        [](const Block* candidate, int y) { return candidate->y() < y; });
    if (found != _blocks.end() && *found == block) return static_cast<int>(found - _blocks.begin());
    for (size_t i = 0; i < _blocks.size(); ++i)
        if (_blocks[i] == block) return static_cast<int>(i);
    return -1;
}

BibleChapterText::TextPoint BibleChapterText::_pointAt(QPointF at) const {
    if (_blocks.empty()) return {};
    if (at.y() < 0) return {0, 0};
    for (size_t i = 0; i < _blocks.size(); ++i) {
        const Block* block = _blocks[i];
        if (at.y() < block->y() + block->height())
            return {static_cast<int>(i), block->cursorAt(at - QPointF(block->pos()))};
    }
    return {static_cast<int>(_blocks.size()) - 1, _blocks.back()->textLength()};
}

void BibleChapterText::_selectTo(const TextPoint& anchor, QPointF at) {
    const TextPoint end = _pointAt(at);
    const bool first = !_selection;
    const std::optional<TextRange> before = _selection;
    _selection = TextRange{anchor, end};
    if (first) emit textSelected();
    // Repaint only the blocks whose share of the selection can have changed.
    int low = std::min(anchor.block, end.block), high = std::max(anchor.block, end.block);
    if (before) {
        low = std::min(low, before->from().block);
        high = std::max(high, before->to().block);
    }
    for (int i = std::max(0, low); i <= high && i < static_cast<int>(_blocks.size()); ++i) _blocks[i]->update();
}

void BibleChapterText::clearTextSelection() {
    if (!_selection) return;
    const TextRange range = *_selection;
    _selection.reset();
    for (int i = range.from().block; i <= range.to().block && i < static_cast<int>(_blocks.size()); ++i)
        _blocks[i]->update();
}

QString BibleChapterText::selectedText() const {
    if (!_selection) return {};
    const TextPoint from = _selection->from(), to = _selection->to();
    QStringList parts;
    for (int i = from.block; i <= to.block && i < static_cast<int>(_blocks.size()); ++i) {
        const Block* block = _blocks[i];
        const int start = i == from.block ? from.position : 0;
        const int end = i == to.block ? to.position : block->textLength();
        const QString part = block->plainText(start, end).trimmed();
        if (!part.isEmpty()) parts << part;
    }
    return parts.join(QLatin1Char('\n'));
}

void BibleChapterText::contextMenuEvent(QContextMenuEvent* event) {
    if (selectedText().isEmpty()) {
        event->ignore();
        return;
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("verse-text-menu"));
    QAction* copy = menu.addAction(AppCopyScope::of(this).copySelection());
    copy->setObjectName(QStringLiteral("verse-text-copy"));
    connect(copy, &QAction::triggered, this, [this] { QApplication::clipboard()->setText(selectedText()); });
    menu.exec(event->globalPos());
}

void BibleChapterText::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Heading and mark colours are part of the cached layouts: a new look lays them out again,
    // once for a burst of palette and style changes.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && !_restylePending) {
        _restylePending = true;
        QTimer::singleShot(0, this, [this] { _restyle(); });
    }
}

void BibleChapterText::_restyle() {
    _restylePending = false;
    for (Block* block : _blocks) {
        const QString& number = block->verse().number;
        block->setMarks(_highlightFor ? _highlightFor(number) : std::nullopt, _isBookmarked && _isBookmarked(number));
        block->invalidate();
    }
    _laidOutWidth = -1;
    _relayout();
    for (Block* block : _blocks) block->update();
}

void BibleChapterText::_relayout() {
    const int width = this->width();
    if (width <= 0) return;
    int y = 0;
    for (Block* block : _blocks) {
        const int height = block->heightFor(width);
        block->setGeometry(0, y, width, height);
        y += height;
    }
    _laidOutWidth = width;
}

}  // namespace velorin
