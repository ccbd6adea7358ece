/*
 * Renders a chapter's verses in one widget. Each verse is a block: optional headings, then a row
 * with the verse number at the end of a left cell and the wrapped text beside it. _layoutAll
 * builds QTextLayouts lazily and caches them for one width. It assigns each block's top and height
 * in order. Painting, hit tests, selection, keyboard walking and accessibility all call it before
 * reading geometry. A text selection is a pair of (block, position) points in the verse texts. A
 * short press instead taps the verse or a footnote caller. Highlights and bookmarks come from
 * callbacks and are re-read by refreshMarks. An installed accessibility factory exposes the view
 * as a list of pressable verse items.
 */
#include "widgets/bible_chapter_text.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "widgets/app_copy_scope.h"

#include "theme/app_theme.h"
#include "theme/focus_ring.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"

namespace velorin {

namespace {

// The narrowest number cell, whatever the numbers measure.
constexpr int kMinCellWidth = 28;
// The smallest verse row height. Short verses still get a row this tall.
constexpr int kCellMinHeight = 44;
// The space between the number cell and the verse text.
constexpr int kGap = 8;
// Added below every block, after its row.
constexpr int kBlockSpacing = 2;
// Manhattan distance in pixels. A press that moves further than this becomes a text drag instead
// of a tap.
constexpr int kDragDistance = 8;
// Room around a number inside its cell (the highlight box shows it).
constexpr int kNumberPadding = 4;

// Counts every _layoutItem call across all views, so blockLayouts() can tell how often verses were
// laid out.
quint64 gBlockLayouts = 0;

QFont makeFont(const QFont& base, double size, int weight, bool italic = false) {
    QFont font = base;
    // Pixel sizes are rounded and kept at least 1. For example, 0.72 × 16 = 11.52 becomes 12.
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
        // The width is kept at least 1, so a zero or negative width still produces lines.
        line.setLineWidth(std::max(1.0, width));
        const double natural = line.height();
        const double height = std::max(natural, lineHeight);
        // Centres the line inside its taller slot. A natural height of 20 in a 27 slot sits 3.5
        // lower.
        line.setPosition(QPointF(0, y + (height - natural) / 2));
        y += height;
    }
    layout.endLayout();
    return std::ceil(y);
}

// These are the characters that _plainText drops from copied and spoken text: the 0x2009 padding
// this view inserts around the bookmark glyph and footnote callers, and any character from 0xE000
// to 0xF8FF.
bool hiddenChar(QChar ch) {
    return ch == QChar(0x2009) || (ch.unicode() >= 0xE000 && ch.unicode() <= 0xF8FF);
}

}  // namespace

// Per-verse cache. It holds the heading and text layouts, the footnote caller positions, and the
// block's geometry in widget coordinates. A laidWidth of -1 means it must be laid out again.
struct BibleChapterText::Item {
    struct Mark {
        int start;
        int length;
        Footnote footnote;
    };
    struct Heading {
        std::unique_ptr<QTextLayout> layout;
        double top = 0;
        bool muted = false;
    };

    Verse verse;
    QString key;
    std::optional<QColor> highlight;
    bool bookmarked = false;
    std::vector<Heading> headings;
    QTextLayout text;
    std::vector<Mark> marks;
    int headingsHeight = 0;
    int rowHeight = kCellMinHeight;
    int height = kCellMinHeight + kBlockSpacing;
    int top = 0;
    int laidWidth = -1;

    // `at` is relative to the text origin. A line matches within 6 px above or below it. The
    // position may be one before a caller's start up to just past its end, so the tiny caller is
    // easier to hit.
    const Mark* markAt(QPointF at) const {
        for (int i = 0; i < text.lineCount(); ++i) {
            const QTextLine line = text.lineAt(i);
            if (at.y() < line.y() - 6 || at.y() > line.y() + line.height() + 6) continue;
            const int position = line.xToCursor(at.x(), QTextLine::CursorOnCharacter);
            for (const Mark& mark : marks)
                if (position >= mark.start - 1 && position <= mark.start + mark.length) return &mark;
        }
        return nullptr;
    }

    // The verse-text position at a point of this block (clamped to the text), whose text starts
    // at `textLeft`.
    int cursorAt(QPointF at, int textLeft) const {
        // Points in the headings, or in a verse with no lines, map to the start of the text.
        if (at.y() < headingsHeight || text.lineCount() == 0) return 0;
        const QPointF local = at - QPointF(textLeft, headingsHeight);
        for (int i = 0; i < text.lineCount(); ++i) {
            const QTextLine line = text.lineAt(i);
            // Lines above the point are skipped. The last line also catches points below all the
            // lines.
            if (local.y() > line.y() + line.height() && i + 1 < text.lineCount()) continue;
            if (local.x() < 0) return line.textStart();
            return line.xToCursor(local.x());
        }
        return static_cast<int>(text.text().size());
    }
};

// ----- Accessibility: the view is a list, each verse an item that can be pressed -----

class VerseAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The view is held through a QPointer, so after the view is destroyed isValid turns false
    // instead of the pointer dangling.
    VerseAccessible(BibleChapterText* view, int index) : _view(view), _index(index) {}

    bool isValid() const override { return _view && _index < _view->verseCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return _view ? _view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        // The spoken name is the number and the plain verse text, such as "12 " followed by the
        // words.
        if (t == QAccessible::Name) return _view->verse(_index).number + QLatin1Char(' ') + _view->verseText(_index);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect row = _view->rowRect(_index);
        // Accessibility expects screen coordinates, so the row is mapped to global.
        return QRect(_view->mapToGlobal(row.topLeft()), row.size());
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = _view->focusPolicy() != Qt::NoFocus;
        // Only the verse walked to with the keys counts as focused, and only while the view has
        // focus.
        s.focused = _view->hasFocus() && _view->_current == _index;
        s.invisible = !_view->isVisible();
        s.readOnly = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override {
        // The press action is offered only when the view has a tap callback.
        return _view && _view->_onVerseTap ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid()) _view->tapVerse(_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<BibleChapterText> _view;
    int _index;
};

class ChapterAccessible : public QAccessibleWidget {
public:
    explicit ChapterAccessible(BibleChapterText* view) : QAccessibleWidget(view, QAccessible::List) {}

    int childCount() const override { return view()->verseCount(); }
    QAccessibleInterface* child(int index) const override {
        BibleChapterText* v = view();
        if (index < 0 || index >= v->verseCount()) return nullptr;
        // Ids grow lazily to the item count. An id of 0 means the verse's interface is not
        // registered yet. The view's destructor deletes the registered ones.
        if (v->_accessibleIds.size() < v->_items.size()) v->_accessibleIds.resize(v->_items.size(), 0);
        unsigned& id = v->_accessibleIds[static_cast<size_t>(index)];
        if (id == 0) id = QAccessible::registerAccessibleInterface(new VerseAccessible(v, index));
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        BibleChapterText* v = view();
        // Finds the child by a linear search of the registered ids.
        const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
        for (size_t i = 0; i < v->_accessibleIds.size(); ++i)
            if (v->_accessibleIds[i] == id) return static_cast<int>(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        BibleChapterText* v = view();
        // Accessibility gives screen coordinates; verseAt wants widget coordinates.
        const int index = v->verseAt(v->mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : nullptr;
    }

private:
    BibleChapterText* view() const { return static_cast<BibleChapterText*>(widget()); }
};

namespace {

QAccessibleInterface* chapterAccessibleFactory(const QString& className, QObject* object) {
    // Matches this class by its qualified name only. Returning null for anything else lets other
    // factories and the default handle it.
    if (className == QLatin1String("velorin::BibleChapterText") && object && object->isWidgetType())
        return new ChapterAccessible(static_cast<BibleChapterText*>(object));
    return nullptr;
}

}  // namespace

// ----- The view -----

QStringList BibleChapterText::verseKeys(const QList<Verse>& verses) {
    // Repeated numbers get "#" and their occurrence count, so keys stay unique. Verses "1", "2",
    // "2" give "1", "2", "2#2".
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
    // The function-local static runs its initialiser once, so the factory is installed on the
    // first construction only.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(chapterAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    if (selectable) setObjectName(QStringLiteral("bible-selection"));
    // Fixed vertically: the height comes from laying out the verses at the widget's width.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);  // a press leaves the arrow keys to the reader
    if (_onVerseTap) setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    const QStringList keys = verseKeys(verses);
    _items.reserve(static_cast<size_t>(verses.size()));
    for (qsizetype i = 0; i < verses.size(); ++i) {
        auto item = std::make_unique<Item>();
        item->verse = verses[i];
        item->key = keys[i];
        // Reads each verse's highlight and bookmark before any layout. laidWidth stays -1, so the
        // first _layoutAll lays every verse out.
        _setMarks(*item);
        _items.push_back(std::move(item));
    }
}

// Frees each verse interface that ChapterAccessible registered. An id of 0 was never registered.
BibleChapterText::~BibleChapterText() {
    for (unsigned id : _accessibleIds)
        if (id) QAccessible::deleteAccessibleInterface(id);
}

const Verse& BibleChapterText::verse(int index) const { return _items.at(static_cast<size_t>(index))->verse; }

QString BibleChapterText::verseKey(int index) const {
    return index >= 0 && index < verseCount() ? _items[static_cast<size_t>(index)]->key : QString();
}

// Falls back to the plain number, so "2" still finds the first verse numbered 2 when the keys
// carry suffixes.
int BibleChapterText::indexOfKey(const QString& key) const {
    for (size_t i = 0; i < _items.size(); ++i)
        if (_items[i]->key == key) return static_cast<int>(i);
    return indexOfNumber(key);
}

int BibleChapterText::indexOfNumber(const QString& number) const {
    for (size_t i = 0; i < _items.size(); ++i)
        if (_items[i]->verse.number == number) return static_cast<int>(i);
    return -1;
}

// The whole block: headings, row and spacing. Geometry is laid out first, so it is current for the
// width in force.
QRect BibleChapterText::blockRect(int index) const {
    if (index < 0 || index >= verseCount()) return {};
    _layoutAll(width());
    const Item& item = *_items[static_cast<size_t>(index)];
    return {0, item.top, width(), item.height};
}

// Just the number and text row, below the headings and without the spacing.
QRect BibleChapterText::rowRect(int index) const {
    if (index < 0 || index >= verseCount()) return {};
    _layoutAll(width());
    const Item& item = *_items[static_cast<size_t>(index)];
    return {0, item.top + item.headingsHeight, width(), item.rowHeight};
}

QRect BibleChapterText::numberRect(int index) const {
    const QRect row = rowRect(index);
    return row.isNull() ? row : QRect(row.left(), row.top(), _cellWidth, row.height());
}

QFont BibleChapterText::numberFont() const {
    // Once laid out, this uses the font captured at layout time, so the painted numbers match the
    // cell they were measured for.
    return makeFont(_laidOutWidth > 0 ? _layoutFont : font(), 0.72 * _fontSize, _wide ? 800 : 700);
}

int BibleChapterText::numberCellWidthNeeded() const {
    // Measures with the current font at 0.72 of the text size. The widest number plus padding,
    // floored at kMinCellWidth, gives the cell. A widest number of 18.3 px gives ceil 19 + 4 = 23,
    // so 28 is used.
    const QFontMetricsF metrics(makeFont(font(), 0.72 * _fontSize, _wide ? 800 : 700));
    double widest = 0;
    for (const auto& item : _items) widest = std::max(widest, metrics.horizontalAdvance(item->verse.number));
    return std::max(kMinCellWidth, static_cast<int>(std::ceil(widest)) + kNumberPadding);
}

int BibleChapterText::numberCellWidth() const {
    _layoutAll(width());
    return _cellWidth;
}

int BibleChapterText::_textLeft() const { return _cellWidth + kGap; }

// Raises the floor of the number cell. Clearing _laidOutWidth makes the next _layoutAll recompute
// the cell and, if it changes, wrap every verse again.
void BibleChapterText::setMinimumNumberCell(int width) {
    if (width == _minimumCell) return;
    _minimumCell = width;
    _laidOutWidth = -1;
    updateGeometry();
    update();
}

int BibleChapterText::verseAt(QPoint at) const {
    // Points left of, right of or above the widget are misses. Points below the last block give
    // verseCount from _firstBelow, which also maps to -1.
    if (at.x() < 0 || at.x() >= width() || at.y() < 0) return -1;
    _layoutAll(width());
    const int index = _firstBelow(at.y());
    return index < verseCount() ? index : -1;
}

QString BibleChapterText::verseText(int index) const {
    if (index < 0 || index >= verseCount()) return {};
    _layoutAll(width());
    // simplified() collapses the line breaks of speaker lines and headings' separators into single
    // spaces.
    return _plainText(index, 0, _textLength(index)).simplified();
}

void BibleChapterText::tapVerse(int index) {
    if (index >= 0 && index < verseCount() && _onVerseTap) _onVerseTap(_items[static_cast<size_t>(index)]->verse.number);
}

bool BibleChapterText::_setMarks(Item& item) {
    const std::optional<QColor> highlight = _highlightFor ? _highlightFor(item.verse.number) : std::nullopt;
    const bool bookmarked = _isBookmarked && _isBookmarked(item.verse.number);
    // Only a bookmark change needs a new layout, because its glyph is part of the verse text. A
    // highlight change only needs a repaint.
    const bool relayout = bookmarked != item.bookmarked;
    const bool changed = relayout || highlight != item.highlight;
    item.highlight = highlight;
    item.bookmarked = bookmarked;
    if (relayout) item.laidWidth = -1;
    return changed;
}

void BibleChapterText::refreshMarks() {
    int low = -1, high = -1;
    bool relayout = false;
    // Records the lowest and highest changed verse, so without a relayout only that span is
    // repainted.
    for (size_t i = 0; i < _items.size(); ++i) {
        Item& item = *_items[i];
        if (!_setMarks(item)) continue;
        // _setMarks sets laidWidth to -1 only when the bookmark changed.
        relayout |= item.laidWidth < 0;
        if (low < 0) low = static_cast<int>(i);
        high = static_cast<int>(i);
    }
    if (relayout) {
        // A bookmark mark can wrap the verse: the blocks below move.
        _laidOutWidth = -1;
        _layoutAll(width());
        updateGeometry();
        update();
    } else if (low >= 0) {
        _updateBlocks(low, high);
    }
}

void BibleChapterText::setFontSize(double fontSize) {
    if (fontSize == _fontSize) return;
    _fontSize = fontSize;
    // Every verse and the cell width depend on the size, so all caches are dropped.
    for (auto& item : _items) item->laidWidth = -1;
    _laidOutWidth = -1;
    updateGeometry();
    _layoutAll(width());
    update();
}

// Lays out at the asked width, replacing the cache for the current width. The next paint at a
// different width lays out again.
int BibleChapterText::heightForWidth(int width) const { return _layoutAll(width); }

QSize BibleChapterText::sizeHint() const {
    // Before the widget has a width, the hint assumes 400 px.
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

int BibleChapterText::_layoutAll(int width) const {
    // Zero or negative widths, and the width already laid out, return the cached total without
    // work.
    if (width <= 0) return _totalHeight;
    if (width == _laidOutWidth) return _totalHeight;
    // The cell takes the widest number at the size in force: a new cell width wraps every verse
    // text anew.
    const int cell = std::max(_minimumCell, numberCellWidthNeeded());
    // If the cell grows from 28 to 36, every verse must wrap again in 8 px less width.
    if (cell != _cellWidth) {
        _cellWidth = cell;
        for (const auto& item : _items) item->laidWidth = -1;
    }
    int y = 0;
    for (const auto& item : _items) {
        // Only verses not yet laid out at this width are redone. The tops are recomputed for all,
        // since any height may have changed.
        if (item->laidWidth != width) _layoutItem(*item, width);
        item->top = y;
        y += item->height;
    }
    _laidOutWidth = width;
    _totalHeight = y;
    return y;
}

void BibleChapterText::_layoutItem(Item& item, int width) const {
    ++gBlockLayouts;
    const double s = _fontSize;
    const ThemeData& theme = currentTheme();
    // Captured so _restyle can tell whether the font or primary colour moved since layout, and so
    // numberFont matches the layout.
    _layoutFont = font();
    _layoutPrimary = theme.colors.primary;
    const QFont& family = _layoutFont;
    item.headings.clear();
    double y = 0;
    for (const VerseHeading& heading : item.verse.headings) {
        QString text = heading.text;
        // The note goes on its own line in the same layout, below the heading text.
        if (heading.note && !heading.note->isEmpty()) text += QChar(QChar::LineSeparator) + *heading.note;
        Item::Heading made;
        made.layout = std::make_unique<QTextLayout>(text);
        double lineHeight;
        // "sp" headings are italic semibold at the text size with a 1.8 line. "r" and "mr" are
        // smaller italics. Both are painted muted. At s = 18 the line heights are 32.4 and 22.95.
        if (heading.type == QLatin1String("sp")) {
            made.layout->setFont(makeFont(family, s, 600, true));
            made.muted = true;
            lineHeight = 1.8 * s;
        } else if (heading.type == QLatin1String("r") || heading.type == QLatin1String("mr")) {
            made.layout->setFont(makeFont(family, 0.85 * s, 400, true));
            made.muted = true;
            lineHeight = 1.5 * 0.85 * s;
        } else {
            const TextStyle style = AppTextStyles::sectionHeading(s);
            made.layout->setFont(makeFont(family, style.size, style.weight));
            lineHeight = style.size * style.lineHeight.value_or(1.2);
        }
        made.top = y;
        y += layoutLines(*made.layout, width, lineHeight);
        item.headings.push_back(std::move(made));
    }
    item.headingsHeight = static_cast<int>(std::ceil(y));

    const TextStyle style = AppTextStyles::verseText(s);
    QString text;
    QList<QTextLayout::FormatRange> formats;
    // A range runs from `start` to the current end of the text, so it must be added after its text
    // is appended.
    auto addFormat = [&](int start, const QFont& font, std::optional<QColor> color = std::nullopt) {
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = static_cast<int>(text.size()) - start;
        range.format.setFont(font);
        if (color) range.format.setForeground(*color);
        formats << range;
    };
    item.marks.clear();
    if (item.bookmarked) {
        QFont iconFont(iconFontFamily());
        iconFont.setPixelSize(static_cast<int>(std::lround(0.8 * s)));
        const int start = static_cast<int>(text.size());
        // The bookmark glyph opens the text in the icon font and primary colour, followed by a
        // 0x2009 pad.
        text += QChar(icon::bookmark);
        addFormat(start, iconFont, theme.colors.primary);
        text += QChar(0x2009);
    }
    for (const VerseSegment& segment : item.verse.segments) {
        const int start = static_cast<int>(text.size());
        if (segment.type == QLatin1String("text")) {
            text += segment.text;
        } else if (segment.type == QLatin1String("speaker")) {
            // Speaker names stand on a line of their own, in italic semibold.
            text += QChar(QChar::LineSeparator) + segment.text + QChar(QChar::LineSeparator);
            addFormat(start, makeFont(family, style.size, 600, true));
        } else if (segment.type == QLatin1String("footnote") && segment.footnote) {
            text += QChar(0x2009);
            const int callerStart = static_cast<int>(text.size());
            text += segment.footnote->caller;
            addFormat(callerStart, makeFont(family, 0.7 * s, 600), theme.colors.primary);
            // The caller's position and length are kept for tap hit tests and for leaving it out
            // of plain text.
            item.marks.push_back({callerStart, static_cast<int>(segment.footnote->caller.size()), *segment.footnote});
            text += QChar(0x2009);
        }
    }
    item.text.clearLayout();
    item.text.setText(text);
    item.text.setFont(makeFont(family, style.size, style.weight));
    item.text.setFormats(formats);
    QTextOption option;
    // Words wider than the line are broken anywhere instead of overflowing.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    item.text.setTextOption(option);
    // The text gets the width minus the number cell and gap, with lines at least 1.5 × s unless
    // the style sets its own.
    const double textHeight = layoutLines(item.text, width - _textLeft(), style.lineHeight.value_or(1.5) * s);
    item.rowHeight = std::max(kCellMinHeight, static_cast<int>(textHeight));
    item.height = item.headingsHeight + item.rowHeight + kBlockSpacing;
    item.laidWidth = width;
}

// Binary search for the first block whose bottom is below y. It relies on _layoutAll having set
// increasing tops. With blocks at 0 (height 50) and 50 (height 70), y = 50 gives 1. A y past the
// end gives verseCount.
int BibleChapterText::_firstBelow(int y) const {
    const auto found = std::upper_bound(_items.begin(), _items.end(), y,
                                        [](int at, const auto& item) { return at < item->top + item->height; });
    return static_cast<int>(found - _items.begin());
}

void BibleChapterText::paintEvent(QPaintEvent* event) {
    _layoutAll(width());
    QPainter painter(this);
    const QRect clip = event->rect();
    // Starts at the first block reaching the clip and stops at the first one starting below it.
    for (int i = _firstBelow(clip.top()); i < verseCount(); ++i) {
        const Item& item = *_items[static_cast<size_t>(i)];
        if (item.top > clip.bottom()) break;
        _paintItem(painter, item, i, clip);
    }
}

void BibleChapterText::_paintItem(QPainter& painter, const Item& item, int index, const QRect& clip) const {
    const ThemeData& theme = currentTheme();
    const double s = _fontSize;
    for (const auto& heading : item.headings) {
        painter.setPen(heading.muted ? theme.muted : theme.colors.onSurface);
        heading.layout->draw(&painter, QPointF(0, item.top + heading.top));
    }
    const double rowTop = item.top + item.headingsHeight;
    // The number is centred on a 1.8 × s line, whatever the verse style's line height.
    const double lineHeight = 1.8 * s;

    // The number, at the end of its cell, on the first line of the text.
    {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont font = numberFont();
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        const double textWidth = metrics.horizontalAdvance(item.verse.number);
        // The box is right-aligned to the cell's end and padded by kNumberPadding, so the
        // highlight shows around the number.
        const QRectF box(_cellWidth - textWidth - kNumberPadding, rowTop + (lineHeight - metrics.height()) / 2 - 2,
                         textWidth + kNumberPadding, metrics.height() + 4);
        if (item.highlight) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(*item.highlight);
            painter.drawRoundedRect(box, 3, 3);
        }
        painter.setPen(theme.colors.primary);
        painter.drawText(box, Qt::AlignCenter, item.verse.number);
        painter.restore();
    }

    const QPointF origin(_textLeft(), rowTop);
    if (item.highlight) {
        for (int i = 0; i < item.text.lineCount(); ++i) {
            const QTextLine line = item.text.lineAt(i);
            // Each highlight band spans the line and its slot padding, inset by 3 px at top and
            // bottom so adjacent lines' bands stay apart.
            const double pad = (std::max(line.height(), lineHeight) - line.height()) / 2;
            QRectF rect = line.naturalTextRect().translated(origin);
            rect.setTop(origin.y() + line.y() - pad + 3);
            rect.setBottom(origin.y() + line.y() + line.height() + pad - 3);
            if (rect.intersects(clip)) painter.fillRect(rect, *item.highlight);
        }
    }
    QList<QTextLayout::FormatRange> selections;
    if (_selection) {
        const TextPoint from = _selection->from(), to = _selection->to();
        if (index >= from.block && index <= to.block) {
            // The first and last selected blocks are cut at the selection's positions. Blocks
            // between them are selected whole.
            const int start = index == from.block ? from.position : 0;
            const int end = index == to.block ? to.position : _textLength(index);
            if (end > start) {
                QTextLayout::FormatRange selected;
                selected.start = start;
                selected.length = end - start;
                selected.format.setBackground(palette().color(QPalette::Highlight));
                selected.format.setForeground(palette().color(QPalette::HighlightedText));
                selections << selected;
            }
        }
    }
    painter.setPen(theme.colors.onSurface);
    item.text.draw(&painter, origin, selections);

    // The focus ring is drawn around the walked-to row only when the view shows a focus mark.
    if (showsFocusMark(this) && index == _current) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme.colors.primary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(1, rowTop + 1, width() - 2, item.rowHeight - 2), 6, 6);
        painter.restore();
    }
}

void BibleChapterText::resizeEvent(QResizeEvent* event) {
    // Laid out when next asked (paint, hit tests): a resize on the way to the final width, such
    // as the first one a new view gets when shown, costs nothing.
    QWidget::resizeEvent(event);
}

quint64 BibleChapterText::blockLayouts() { return gBlockLayouts; }

int BibleChapterText::_textLength(int index) const {
    return static_cast<int>(_items[static_cast<size_t>(index)]->text.text().size());
}

// The plain words between two positions of a verse text: no bookmark glyph, no footnote
// callers, line separators as new lines.
QString BibleChapterText::_plainText(int index, int from, int to) const {
    const Item& item = *_items[static_cast<size_t>(index)];
    const QString text = item.text.text();
    QString out;
    for (int i = std::max(0, from); i < std::min(to, static_cast<int>(text.size())); ++i) {
        const QChar ch = text[i];
        bool inMark = false;
        // Characters of footnote callers are dropped, along with the bookmark glyph and its
        // padding that hiddenChar catches.
        for (const Item::Mark& mark : item.marks) inMark |= i >= mark.start && i < mark.start + mark.length;
        if (inMark || hiddenChar(ch)) continue;
        out += ch == QChar(QChar::LineSeparator) ? QChar(QLatin1Char('\n')) : ch;
    }
    return out;
}

BibleChapterText::TextPoint BibleChapterText::_pointAt(QPointF at) const {
    if (_items.empty()) return {};
    // Points above the view clamp to the start of the first verse. Points below the last block
    // clamp to the end of the last verse.
    if (at.y() < 0) return {0, 0};
    _layoutAll(width());
    const int index = _firstBelow(static_cast<int>(std::floor(at.y())));
    if (index >= verseCount()) return {verseCount() - 1, _textLength(verseCount() - 1)};
    const Item& item = *_items[static_cast<size_t>(index)];
    return {index, item.cursorAt(at - QPointF(0, item.top), _textLeft())};
}

void BibleChapterText::_updateBlocks(int from, int to) {
    // Accepts the ends in either order and clamps them to existing blocks. An empty result
    // repaints nothing.
    if (from > to) std::swap(from, to);
    from = std::max(0, from);
    to = std::min(to, verseCount() - 1);
    if (from > to) return;
    _layoutAll(width());
    const Item& first = *_items[static_cast<size_t>(from)];
    const Item& last = *_items[static_cast<size_t>(to)];
    // One rectangle from the top of the first block to the bottom of the last.
    update(QRect(0, first.top, width(), last.top + last.height - first.top));
}

void BibleChapterText::_setSelection(std::optional<TextRange> range) {
    const std::optional<TextRange> before = _selection;
    // A collapsed range is treated as no selection, so textSelected is not fired for a bare press.
    if (range && range->anchor == range->end) range.reset();
    _selection = range;
    // Fired only when a selection appears, not on each extension.
    if (_selection && !before) emit textSelected();
    // Repaint only the verses whose share of the selection can have changed.
    int low = verseCount(), high = -1;
    // Repaints the union of the old and new ranges' blocks, which covers both what was unselected
    // and what was added.
    for (const auto& r : {before, _selection}) {
        if (!r) continue;
        low = std::min(low, r->from().block);
        high = std::max(high, r->to().block);
    }
    if (high >= 0) _updateBlocks(low, high);
}

void BibleChapterText::clearTextSelection() { _setSelection(std::nullopt); }

void BibleChapterText::selectAllText() {
    if (_items.empty()) return;
    _layoutAll(width());
    // Runs from the start of the first verse to the end of the last, as measured on the laid-out
    // text.
    _setSelection(TextRange{{0, 0}, {verseCount() - 1, _textLength(verseCount() - 1)}});
}

QString BibleChapterText::selectedText() const {
    if (!_selection) return {};
    const TextPoint from = _selection->from(), to = _selection->to();
    QStringList parts;
    for (int i = from.block; i <= to.block && i < verseCount(); ++i) {
        const int start = i == from.block ? from.position : 0;
        const int end = i == to.block ? to.position : _textLength(i);
        // Each verse's share is trimmed. Empty shares, such as a selection ending at position 0,
        // are skipped, and the rest joined by new lines.
        const QString part = _plainText(i, start, end).trimmed();
        if (!part.isEmpty()) parts << part;
    }
    return parts.join(QLatin1Char('\n'));
}

// ----- Mouse -----

void BibleChapterText::mousePressEvent(QMouseEvent* event) {
    // The anchor is set only for the left button. Other buttons still reset the drag state.
    emit pressed();
    _pressAt = event->position();
    _dragging = false;
    if (event->button() == Qt::LeftButton) _anchor = _pointAt(event->position());
    event->accept();
}

void BibleChapterText::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    if (!_dragging && (event->position() - _pressAt).manhattanLength() <= kDragDistance) return;
    _dragging = true;
    // The anchor stays where the press was, and the free end follows the pointer.
    _setSelection(TextRange{_anchor, _pointAt(event->position())});
}

void BibleChapterText::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (_dragging) {
        _dragging = false;
        return;  // a drag selects text; it is not a tap
    }
    // A release far from the press without a drag is neither a tap nor a selection.
    if ((event->position() - _pressAt).manhattanLength() > kDragDistance) return;
    // A tap clears any selection before it acts.
    clearTextSelection();
    const int index = verseAt(event->position().toPoint());
    if (index < 0) return;
    const Item& item = *_items[static_cast<size_t>(index)];
    const QPointF local = event->position() - QPointF(0, item.top);
    if (local.y() < item.headingsHeight) return;  // headings are not part of the verse
    const QPointF at = local - QPointF(_textLeft(), item.headingsHeight);
    // Taps in the number cell skip the footnote test and tap the verse.
    if (at.x() >= 0) {
        if (const Item::Mark* mark = item.markAt(at)) {
            if (_onFootnote) _onFootnote(mark->footnote);
            return;
        }
    }
    tapVerse(index);
}

void BibleChapterText::contextMenuEvent(QContextMenuEvent* event) {
    if (selectedText().isEmpty()) {
        event->ignore();
        return;
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("verse-text-menu"));
    // The copy action's title comes from the copy scope around this view.
    QAction* copy = menu.addAction(AppCopyScope::of(this).copySelection());
    copy->setObjectName(QStringLiteral("verse-text-copy"));
    connect(copy, &QAction::triggered, this, [this] { QApplication::clipboard()->setText(selectedText()); });
    // exec runs the menu's own loop until it closes, so the menu can live on the stack.
    menu.exec(event->globalPos());
}

// ----- Keyboard: Up and Down walk the verses, Space or Enter taps one, Shift with the arrows
// selects text, Ctrl+A selects the chapter, Ctrl+C copies. -----

BibleChapterText::TextPoint BibleChapterText::_moved(TextPoint point, int key) const {
    // Left and right move by word boundaries and cross into the neighbouring verse at its ends.
    // Down goes to the verse end, then to the next verse's end. Up goes to the verse start, then
    // to the previous verse's start. For example, {2, 0} with Up gives {1, 0}. The last verse and
    // the first verse stop movement.
    const int last = verseCount() - 1;
    const QTextLayout& text = _items[static_cast<size_t>(point.block)]->text;
    switch (key) {
    case Qt::Key_Right:
        if (point.position < _textLength(point.block))
            return {point.block, text.nextCursorPosition(point.position, QTextLayout::SkipWords)};
        return point.block < last ? TextPoint{point.block + 1, 0} : point;
    case Qt::Key_Left:
        if (point.position > 0)
            return {point.block, text.previousCursorPosition(point.position, QTextLayout::SkipWords)};
        return point.block > 0 ? TextPoint{point.block - 1, _textLength(point.block - 1)} : point;
    case Qt::Key_Down:
        if (point.position < _textLength(point.block)) return {point.block, _textLength(point.block)};
        return point.block < last ? TextPoint{point.block + 1, _textLength(point.block + 1)} : point;
    case Qt::Key_Up:
        if (point.position > 0) return {point.block, 0};
        return point.block > 0 ? TextPoint{point.block - 1, 0} : point;
    default:
        return point;
    }
}

bool BibleChapterText::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Escape drops a selection before the window's Escape goes back a page, and the copy and
        // select-all keys stay the view's own.
        const auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes these keys arrive here as key presses instead of firing
        // window shortcuts.
        if ((key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && _selection) ||
            key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void BibleChapterText::keyPressEvent(QKeyEvent* event) {
    if (_items.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    _layoutAll(width());
    if (event->matches(QKeySequence::Copy)) {
        const QString text = selectedText();
        if (!text.isEmpty()) QApplication::clipboard()->setText(text);
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAllText();
        return;
    }
    const int key = event->key();
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    if (arrow && event->modifiers() == Qt::ShiftModifier) {
        // With no verse walked to, -1 clamps to the first verse.
        const int current = std::clamp(_current, 0, verseCount() - 1);
        // A new Shift selection starts collapsed at the start of the current verse.
        const TextRange range = _selection ? *_selection : TextRange{{current, 0}, {current, 0}};
        const TextPoint end = _moved(range.end, key);
        _setSelection(TextRange{range.anchor, end});
        // The walked-to verse follows the moving end, so the ring and scrolling track it.
        _setCurrent(end.block);
        return;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && event->modifiers() == Qt::NoModifier) {
        const int step = key == Qt::Key_Down ? 1 : -1;
        // The first Up or Down without a current verse lands on the first verse.
        _setCurrent(_current < 0 ? 0 : std::clamp(_current + step, 0, verseCount() - 1));
        return;
    }
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier && _current >= 0) {
        tapVerse(_current);
        return;
    }
    if (key == Qt::Key_Escape && _selection) {
        clearTextSelection();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BibleChapterText::_setCurrent(int index) {
    const int before = _current;
    _current = index;
    // Repaints the old row, so its ring disappears, and then the new one.
    if (before >= 0) _updateBlocks(before, before);
    _updateBlocks(index, index);
    _showVerse(index);
    // Screen readers are told of the new focused verse only while the view has focus.
    if (hasFocus()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(index);
        QAccessible::updateAccessibility(&focus);
    }
}

// Scrolls the enclosing scroll area so that the verse row is in view.
void BibleChapterText::_showVerse(int index) {
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(up);
        // Uses the nearest scroll area whose content contains this view, and ignores the others.
        if (!area || !area->widget() || !area->widget()->isAncestorOf(this)) continue;
        const QRect row = rowRect(index);
        const QPoint centre = mapTo(area->widget(), row.center());
        // Keeps the row's centre visible with a margin of half its height plus 24 px, so the whole
        // row and a little context show.
        area->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + 24);
        return;
    }
}

void BibleChapterText::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (!_items.empty()) {
        // Start from the first verse in view, unless the last one walked to is still in view.
        _layoutAll(width());
        const QRect visible = visibleRegion().boundingRect();
        if (_current < 0 || !visible.intersects(rowRect(_current)))
            _current = std::min(verseCount() - 1, _firstBelow(visible.top()));
    }
    // Repaints the ring and announces the verse even when _current was kept.
    if (_current >= 0) _setCurrent(_current);
}

void BibleChapterText::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Repaints the row so its focus ring goes away.
    if (_current >= 0) _updateBlocks(_current, _current);
}

// ----- Look -----

void BibleChapterText::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Mark colours and the font family are part of the cached layouts: a new look lays them out
    // again, once for a burst of palette, style and font changes.
    const QEvent::Type type = event->type();
    // The restyle is queued once. Further palette, style and font events before it runs are
    // absorbed by _restylePending.
    if ((type == QEvent::PaletteChange || type == QEvent::StyleChange || type == QEvent::FontChange) &&
        !_restylePending) {
        _restylePending = true;
        QTimer::singleShot(0, this, [this] { _restyle(); });
    }
}

void BibleChapterText::_restyle() {
    _restylePending = false;
    // Picks up marks first, since a theme change can change highlight colours.
    refreshMarks();
    // Stale only when a layout exists and its captured font or primary colour no longer matches.
    const bool stale = _laidOutWidth > 0 &&
                       (font() != _layoutFont || currentTheme().colors.primary != _layoutPrimary);
    if (stale) {
        for (auto& item : _items) item->laidWidth = -1;
        _laidOutWidth = -1;
        const int before = _totalHeight;
        _layoutAll(width());
        // Asks for new geometry only when the height really changed.
        if (_totalHeight != before) updateGeometry();
    }
    update();
}

}  // namespace velorin
