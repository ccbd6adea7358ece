#pragma once
// One translation's chapter as a single widget: each verse (its headings, number cell and text)
// is a cached QTextLayout that this widget lays out and paints itself, so a long chapter costs
// one widget however many verses it has. Highlights, selection and bookmark marks are updated in
// place. The verse text can be selected by dragging across the verses or with Shift and the
// arrow keys, and copied with Ctrl+C or the context menu; a press without a drag stays a tap on
// the verse. Each verse is an accessible child of the view. UI thread only.
#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "models/bible.h"

namespace velorin {

class BibleChapterText : public QWidget {
    Q_OBJECT
public:
    using HighlightFor = std::function<std::optional<QColor>(const QString& number)>;
    using IsBookmarked = std::function<bool(const QString& number)>;
    using OnVerseTap = std::function<void(const QString& number)>;
    using OnFootnote = std::function<void(const Footnote& footnote)>;

    // `fontSize` is the size in force (the text scale already applied). A selectable view
    // carries the automation keys and reports taps; the others ignore them.
    BibleChapterText(QList<Verse> verses, double fontSize, HighlightFor highlightFor, IsBookmarked isBookmarked,
                     OnVerseTap onVerseTap, OnFootnote onFootnote, bool selectable, bool wide,
                     QWidget* parent = nullptr);
    ~BibleChapterText() override;

    // Asks highlightFor and isBookmarked again for every verse; repaints or relays out only the
    // verses that changed.
    void refreshMarks();
    void setFontSize(double fontSize);
    bool selectable() const { return _selectable; }

    // The verses, by index in chapter order.
    int verseCount() const { return static_cast<int>(_items.size()); }
    const Verse& verse(int index) const;
    // The automation key of a verse: its label, with "#2", "#3" ... for repeats.
    QString verseKey(int index) const;
    // The index of the verse with that key, or of the first verse with that label; -1 when none.
    int indexOfKey(const QString& key) const;
    int indexOfNumber(const QString& number) const;
    // Rectangles in this view: the whole block (headings, row and spacing), the verse row (number
    // cell and text) and the number cell. Empty for an index out of range.
    QRect blockRect(int index) const;
    QRect rowRect(int index) const;
    QRect numberRect(int index) const;
    // The number cell's width: the widest number of the chapter at the size in force (a verse
    // bridge such as "1-2" too), never below 28 px, nor below the minimum the owner sets so that
    // parallel columns keep their verses aligned. The verse text starts after it.
    int numberCellWidthNeeded() const;
    void setMinimumNumberCell(int width);
    int numberCellWidth() const;
    QFont numberFont() const;
    // The verse whose block holds that point of the view, or -1.
    int verseAt(QPoint at) const;
    // The words a verse shows (no bookmark mark, no footnote callers).
    QString verseText(int index) const;
    // What a tap on the verse's number does (the keyboard and accessibility use it too).
    void tapVerse(int index);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    static QStringList verseKeys(const QList<Verse>& verses);

    // The text selection as plain text (verses on lines of their own), or empty.
    QString selectedText() const;
    bool hasSelectedText() const { return _selection.has_value(); }
    void clearTextSelection();
    void selectAllText();
    // How many verses were laid out in this process (each costs a text layout).
    static quint64 blockLayouts();

signals:
    // A mouse press on a verse (the reader takes the arrow keys back and shows its bars).
    void pressed();
    // Text was selected (the other columns drop theirs).
    void textSelected();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Item;
    friend class ChapterAccessible;
    friend class VerseAccessible;
    struct TextPoint {
        int block = 0;
        int position = 0;  // in the verse text
        bool operator<(const TextPoint& other) const {
            return block < other.block || (block == other.block && position < other.position);
        }
        bool operator==(const TextPoint& other) const = default;
    };
    struct TextRange {
        TextPoint anchor, end;
        TextPoint from() const { return end < anchor ? end : anchor; }
        TextPoint to() const { return end < anchor ? anchor : end; }
    };
    // Lays every verse out at `width` (those already laid out at it are kept) and stacks them.
    int _layoutAll(int width) const;
    void _layoutItem(Item& item, int width) const;
    void _restyle();
    void _paintItem(QPainter& painter, const Item& item, int index, const QRect& clip) const;
    bool _setMarks(Item& item);
    // The first verse whose block reaches below `y`.
    int _firstBelow(int y) const;
    int _textLeft() const;
    TextPoint _pointAt(QPointF at) const;
    void _setSelection(std::optional<TextRange> range);
    void _updateBlocks(int from, int to);
    void _setCurrent(int index);
    void _showVerse(int index);
    TextPoint _moved(TextPoint point, int key) const;
    int _textLength(int index) const;
    QString _plainText(int index, int from, int to) const;

    std::vector<std::unique_ptr<Item>> _items;
    double _fontSize;
    HighlightFor _highlightFor;
    IsBookmarked _isBookmarked;
    OnVerseTap _onVerseTap;
    OnFootnote _onFootnote;
    bool _selectable;
    bool _wide;
    mutable int _laidOutWidth = -1;
    mutable int _cellWidth = 28;
    int _minimumCell = 0;
    mutable int _totalHeight = 0;
    // What the cached layouts were made with: a new look or font lays them out again.
    mutable QFont _layoutFont;
    mutable QColor _layoutPrimary;
    std::optional<TextRange> _selection;
    bool _restylePending = false;
    // The press being followed, and the keyboard's current verse.
    QPointF _pressAt;
    TextPoint _anchor;
    bool _dragging = false;
    int _current = -1;
    // Accessible children made so far (registered ids, released with the view).
    mutable std::vector<unsigned> _accessibleIds;
};

}  // namespace velorin
