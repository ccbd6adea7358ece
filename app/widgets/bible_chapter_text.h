#pragma once
// One translation's chapter as a column of verse blocks (headings, number cell, text). The rows
// are built once per chapter; highlights, selection and bookmark marks are updated in place, so
// long chapters stay cheap to refresh. Layout is done by hand from cached text layouts. The
// verse text can be selected by dragging across the verses (copied with Ctrl+C or the context
// menu); a press without a drag stays a tap on the verse. UI thread only.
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
    // blocks that changed.
    void refreshMarks();
    void setFontSize(double fontSize);

    // The block of the first verse with that label (its top is the top of its headings), or none.
    QWidget* verseBlock(const QString& number) const;
    // Where the verse row itself starts inside its block.
    int rowOffset(const QWidget* block) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The automation key suffix of each verse: the label, with "#2", "#3" ... for repeats.
    static QStringList verseKeys(const QList<Verse>& verses);

    // The dragged text selection as plain text (verses on lines of their own), or empty.
    QString selectedText() const;
    bool hasSelectedText() const { return _selection.has_value(); }
    void clearTextSelection();
    // How many verse blocks were laid out in this process (each costs a text layout).
    static quint64 blockLayouts();

signals:
    // A mouse press on a verse (the reader takes the arrow keys back and shows its bars).
    void pressed();
    // A drag selected text (the other columns drop theirs).
    void textSelected();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class Block;
    friend class Block;
    struct TextPoint {
        int block = 0;
        int position = 0;  // in the block's verse text
        bool operator<(const TextPoint& other) const {
            return block < other.block || (block == other.block && position < other.position);
        }
    };
    struct TextRange {
        TextPoint anchor, end;
        TextPoint from() const { return end < anchor ? end : anchor; }
        TextPoint to() const { return end < anchor ? anchor : end; }
    };
    void _relayout();
    void _restyle();
    // The text position under a point of this view.
    TextPoint _pointAt(QPointF at) const;
    void _selectTo(const TextPoint& anchor, QPointF at);
    int _indexOf(const Block* block) const;

    std::vector<Block*> _blocks;
    double _fontSize;
    HighlightFor _highlightFor;
    IsBookmarked _isBookmarked;
    OnVerseTap _onVerseTap;
    OnFootnote _onFootnote;
    bool _selectable;
    bool _wide;
    int _laidOutWidth = -1;
    std::optional<TextRange> _selection;
    bool _restylePending = false;
};

}  // namespace velorin
