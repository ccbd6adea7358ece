/*
 * Shows the reader's passage picker as one panel that swaps between two steps in a stacked layout:
 * a grid of the chapters of one book, and a searchable list of all books. A book row opens its
 * chapters, and a chapter cell reports the choice through the select callback. The strip, the back
 * button and the sheet's back action return to the book list. Each step change is reported through
 * the step callback. The grid can be held back until released, and the book step is only built the
 * first time it is needed. openReaderPassageSheet wraps the panel in a sheet whose back action
 * first steps from chapters to books and only then closes.
 */
#include "widgets/reader_passage_panel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "widgets/app_copy_scope.h"
#include "widgets/cell_keys.h"
#include "l10n/book_names.h"
#include "platform/log.h"
#include "services/bible_service.h"
#include "theme/app_theme.h"
#include "theme/focus_ring.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"
#include "widgets/overlay.h"
#include "widgets/page_stack.h"
#include "widgets/text_scale.h"

namespace velorin {

namespace {

// The strip is 44 wide and the card starts at 32, so the card overlaps the strip's last 12 px;
// BookStrip's paint assumes that overlap.
constexpr int kStripWidth = 44;
constexpr int kCardLeft = 32;

// Rebuilt from the current theme on every call, so changeEvent can compare it with the sheet in
// force and only reapply it when the theme differs.
QString panelStyle() {
    const ThemeData& t = currentTheme();
    const auto& c = t.colors;
    return QStringLiteral(
               "QWidget#reader-passage-panel { background: %1; }"
               "QWidget[role=\"passage-card\"] { background: %2; border-top-left-radius: 16px; "
               "border-bottom-left-radius: 16px; }")
        .arg(cssColor(c.surface), cssColor(t.card));
}

// The strip at the panel's left edge in the chapter step: back to the books.
class BookStrip : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // Draws the back arrow in the top 36 px and the strip's label turned a quarter turn, reading
    // bottom to top, centred in the height below the arrow.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), currentTheme().colors.surface);
        const int visible = width() - 12;  // the card covers the rest
        painter.setPen(currentTheme().colors.onSurface);
        QFont iconFont(iconFontFamily());
        iconFont.setPixelSize(20);
        painter.setFont(iconFont);
        painter.drawText(QRect(0, 8, visible, 28), Qt::AlignCenter, iconText(icon::arrowBack));
        QFont label = font();
        label.setPixelSize(14);
        label.setWeight(QFont::DemiBold);
        painter.setFont(label);
        painter.save();
        // Moves the origin to the middle of the free area, rotates, then centres the text box on
        // that origin. With a height of 436, the centre sits at 36 + 200 = 236.
        painter.translate(visible / 2.0, 36 + (height() - 36) / 2.0);
        painter.rotate(-90);
        const QFontMetrics metrics(label);
        const int w = metrics.horizontalAdvance(text());
        painter.drawText(QRect(-w / 2, -metrics.height() / 2, w, metrics.height()), Qt::AlignCenter, text());
        painter.restore();
    }
};

// A chapter cell or a book row, painted here: hundreds of them must not each go through the
// style sheet.
class PanelButton : public QAbstractButton {
public:
    // The font comes from the parent (see setPanelButtonFont); only the current one sets its own.
    PanelButton(bool cell, QWidget* parent) : QAbstractButton(parent), _cell(cell) {
        // The cells never take focus; the scroll area holding them keeps it, and CellKeys moves a
        // drawn mark from cell to cell instead.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setCheckable(cell);  // the accessible "selected" state
    }
    void setCurrent(bool current) {
        if (current == _current) return;
        _current = current;
        QFont f = font();
        // Restores the weight that setPanelButtonFont gives the parent (Medium for cells, Normal
        // for rows) when a button stops being current.
        f.setWeight(current ? QFont::Bold : (_cell ? QFont::Medium : QFont::Normal));
        setFont(f);
        if (_cell) setChecked(current);
        update();
    }
    bool current() const { return _current; }
    // The current cell of the keys (see CellKeys).
    void setKeyMark(bool mark) {
        if (mark == _keyMark) return;
        _keyMark = mark;
        update();
    }
    QSize sizeHint() const override { return {56, 36}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto& c = currentTheme().colors;
        // Current buttons fill with primary; other cells get a container colour, and book rows
        // stay transparent.
        QColor fill = _current ? c.primary : (_cell ? c.surfaceContainerHighest : QColor(Qt::transparent));
        // Hovering darkens an opaque fill slightly; a transparent row has nothing to darken, so it
        // gets primary at alpha 20 instead.
        if (!_current && underMouse())
            fill = fill.alpha() ? fill.darker(105) : QColor(c.primary.red(), c.primary.green(), c.primary.blue(), 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        painter.setPen(_current ? c.onPrimary : c.onSurface);
        painter.setFont(font());
        if (_cell) {
            painter.drawText(rect(), Qt::AlignCenter, text());
        } else {
            // Rows are left-aligned with 16 px in front and 8 behind, and long book names are cut
            // with an ellipsis to fit that box.
            const QRect box = rect().adjusted(16, 0, -8, 0);
            painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                             QFontMetrics(font()).elidedText(text(), Qt::ElideRight, box.width()));
        }
        // Painted last so the ring sits over the fill and the text.
        if (_keyMark) paintFocusRing(painter, rect(), 8);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    bool _cell;
    bool _current = false;
    bool _keyMark = false;
};

// The font of the buttons below a parent: set once there, not on each of a book's 150 cells.
void setPanelButtonFont(QWidget* parent, bool cells) {
    // Setting the font once on the parent lets every child button inherit it; a PanelButton only
    // sets its own font when setCurrent changes its weight.
    QFont f = parent->font();
    f.setPixelSize(14);
    f.setWeight(cells ? QFont::Medium : QFont::Normal);
    parent->setFont(f);
}

// Cells paint the mark of the keys themselves.
void markPanelButton(QAbstractButton* cell, bool mark) { static_cast<PanelButton*>(cell)->setKeyMark(mark); }

// Chapter cells at most 56 wide, 6 apart, width to height 1.05.
class ChapterGrid : public QWidget {
public:
    explicit ChapterGrid(QWidget* parent) : QWidget(parent) {}
    QList<PanelButton*> cells;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const auto [columns, cell] = _metrics(width);
        // Rounds up, so a partial last row still counts; with no cells this gives zero rows and a
        // height of just the 24 px of padding.
        const int rows = (static_cast<int>(cells.size()) + columns - 1) / columns;
        // Must add up the same way resizeEvent places the cells: 12 px padding above and below,
        // rows of cell height, and a 6 px gap between rows. For 50 chapters at width 200 (3
        // columns, height 53), that is 12 + 17·53 + 16·6 + 12 = 1021.
        return 12 + rows * static_cast<int>(std::ceil(cell / 1.05)) + std::max(0, rows - 1) * 6 + 12;
    }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }
    int columns() const { return _metrics(width()).first; }

protected:
    void resizeEvent(QResizeEvent*) override {
        // Lays the cells out by hand, left to right and then down, using the same metrics as
        // heightForWidth.
        const auto [columns, cell] = _metrics(width());
        const int cellHeight = static_cast<int>(std::ceil(cell / 1.05));
        for (int i = 0; i < cells.size(); ++i) {
            const int row = i / columns, column = i % columns;
            // The x position is truncated from a fractional step, so cell edges may drift by under
            // a pixel; the width is truncated the same way.
            cells[i]->setGeometry(12 + static_cast<int>(column * (cell + 6)), 12 + row * (cellHeight + 6),
                                  static_cast<int>(cell), cellHeight);
        }
    }

private:
    std::pair<int, double> _metrics(int width) const {
        // Removes 12 px of padding on each side and keeps at least 1 so the divisions below stay
        // positive.
        const double inner = std::max(1, width - 24);
        // Takes the fewest columns for which each cell plus its 6 px gap fits in 62 px, which
        // keeps cells at most 56 wide. At width 200, inner is 176 and (176 + 6) / 62 ≈ 2.94 rounds
        // up to 3.
        const int columns = std::max(1, static_cast<int>(std::ceil((inner + 6) / (56 + 6))));
        // Splits whatever is left after the gaps evenly: (176 − 12) / 3 ≈ 54.7 per cell in the
        // width-200 case.
        const double cell = (inner - 6.0 * (columns - 1)) / columns;
        return {columns, cell};
    }
};

}  // namespace

namespace {

// A private event type that lets releaseGridLater queue the release through the event loop, where
// event() picks it up.
const QEvent::Type kReleaseGrid = static_cast<QEvent::Type>(QEvent::registerEventType());

// Style sheet rules that match on a dynamic property such as "role" are only re-evaluated when the
// widget is polished again.
void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

}  // namespace

// The panel starts on the chapter step when the reading book is known, and on the book list
// otherwise. With Grid::held, the cells are not created until releaseGrid or releaseGridLater
// runs.
ReaderPassagePanel::ReaderPassagePanel(QString bookId, int chapter, OnSelect onSelect, OnClose onClose, OnStep onStep,
                                       QWidget* parent, Grid grid)
    : QWidget(parent),
      _bookId(std::move(bookId)),
      _chapter(chapter),
      _onSelect(std::move(onSelect)),
      _onClose(std::move(onClose)),
      _onStep(std::move(onStep)),
      _gridHeld(grid == Grid::held) {
    setObjectName(QStringLiteral("reader-passage-panel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(panelStyle());
    // Holds the chapter step and, once it is built, the book step; _rebuild chooses which one is
    // shown.
    _steps = new QStackedLayout(this);

    // Chapter step: the strip under the card.
    _chapterStep = new QWidget(this);
    _chapterStep->setObjectName(QStringLiteral("panel-chapter-step"));
    auto* strip = new BookStrip(_chapterStep);
    strip->setObjectName(QStringLiteral("panel-book-strip"));
    strip->setFocusPolicy(Qt::NoFocus);
    strip->setCursor(Qt::PointingHandCursor);
    // A press on the strip leaves the chapter step the same way the back button does.
    connect(strip, &QAbstractButton::clicked, this, [this] { showBooks(); });
    auto* card = new QWidget(_chapterStep);
    card->setProperty("role", QStringLiteral("passage-card"));
    card->setAttribute(Qt::WA_StyledBackground);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    auto* back = iconButton(icon::arrowBack, QStringLiteral("Back"), QStringLiteral("panel-back-to-books"), card);
    // Tab-only focus makes _keysHoldFocus count this button as a panel stop, so focus is carried
    // over when the step changes.
    back->setFocusPolicy(Qt::TabFocus);
    connect(back, &QToolButton::clicked, this, [this] { showBooks(); });
    _chapterTitle = new QLabel(card);
    QWidget* titleBar = _titleBar(back, _chapterTitle);
    cardColumn->addWidget(titleBar);
    _gridScroll = new QScrollArea(card);
    _gridScroll->setObjectName(QStringLiteral("panel-chapter-scroll"));
    _gridScroll->setWidgetResizable(true);
    _gridScroll->setFrameShape(QFrame::NoFrame);
    _gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cardColumn->addWidget(_gridScroll, 1);
    // CellKeys gets providers rather than a list because the grid is replaced whenever the book
    // changes. They give the current cells, the column count for up and down moves, and the
    // starting cell: the current chapter, else the first cell, else none if no grid exists yet.
    _gridKeys = new CellKeys(_gridScroll, {[this] {
                                               QList<QAbstractButton*> cells;
                                               if (_grid)
                                                   for (PanelButton* cell : static_cast<ChapterGrid*>(_grid)->cells)
                                                       cells << cell;
                                               return cells;
                                           },
                                           [this] { return _grid ? static_cast<ChapterGrid*>(_grid)->columns() : 1; },
                                           [this]() -> QAbstractButton* {
                                               if (!_grid) return nullptr;
                                               const QList<PanelButton*>& cells =
                                                   static_cast<ChapterGrid*>(_grid)->cells;
                                               for (PanelButton* cell : cells)
                                                   if (cell->current()) return cell;
                                               return cells.value(0);
                                           },
                                           markPanelButton});
    // The close button only exists when a close callback was given, so the tab chain skips it when
    // it is absent.
    QWidget* chapterClose = titleBar->findChild<QWidget*>(QStringLiteral("reader-passage-sheet-close"));
    QWidget::setTabOrder(back, chapterClose ? chapterClose : _gridScroll);
    if (chapterClose) QWidget::setTabOrder(chapterClose, _gridScroll);
    // The two layers are placed by hand: the card covers the strip's last 12 px.
    struct Placer : QObject {
        QWidget* strip;
        QWidget* card;
        Placer(QObject* parent, QWidget* s, QWidget* c) : QObject(parent), strip(s), card(c) {}
        // The chapter step has no layout; each resize places the strip at the left edge and the
        // card from x = 32 to the right edge, both at full height.
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Resize) {
                auto* host = static_cast<QWidget*>(watched);
                strip->setGeometry(0, 0, kStripWidth, host->height());
                card->setGeometry(kCardLeft, 0, host->width() - kCardLeft, host->height());
            }
            // Returns false so the step still handles its own resize.
            return false;
        }
    };
    // The filter is a child of the step, so it is deleted along with it.
    _chapterStep->installEventFilter(new Placer(_chapterStep, strip, card));
    // Raising the card puts it above the strip, so it paints over the 12 px overlap.
    card->raise();

    _steps->addWidget(_chapterStep);

    // Refreshes every text that depends on the app copy. Chapter names are read back from each
    // cell's "chapter" property, and the book step's texts are skipped until that step exists.
    AppCopyScope::follow(this, [this, strip, back](const AppCopy& copy) {
        _applyBookStepCopy(copy);
        strip->setText(copy.bookStripLabel());
        strip->setAccessibleName(copy.bookStripLabel());
        back->setToolTip(copy.back());
        for (QToolButton* close : findChildren<QToolButton*>(QStringLiteral("reader-passage-sheet-close")))
            close->setToolTip(copy.close());
        if (_grid)
            for (PanelButton* cell : static_cast<ChapterGrid*>(_grid)->cells)
                cell->setAccessibleName(copy.chapterItem(cell->property("chapter").toInt()));
    });
    // Builds whichever step the starting state calls for before the panel is shown.
    _rebuild();
    QPointer<ReaderPassagePanel> self(this);
    // Reports the starting step on the next turn of the event loop rather than during
    // construction; the QPointer stops the call if the panel is gone by then.
    QTimer::singleShot(0, this, [self] {
        if (self) self->_step(self->showingChapters());
    });
}

// Returns at once if the step already exists, so every caller can invoke it freely.
void ReaderPassagePanel::_buildBookStep() {
    if (_bookStep) return;
    _bookStep = new QWidget(this);
    _bookStep->setObjectName(QStringLiteral("panel-book-step"));
    auto* bookColumn = new QVBoxLayout(_bookStep);
    bookColumn->setContentsMargins(0, 0, 0, 0);
    bookColumn->setSpacing(0);
    _bookTitle = new QLabel(_bookStep);
    applyFont(_bookTitle, 16, 700);
    // With no leading button, the book title bar gets a 16 px left margin instead of 4.
    QWidget* titleBar = _titleBar(nullptr, _bookTitle);
    bookColumn->addWidget(titleBar);
    _search = new QLineEdit(_bookStep);
    _search->setObjectName(QStringLiteral("panel-book-search"));
    _search->setClearButtonEnabled(true);
    _search->setStyleSheet(QStringLiteral("QLineEdit { padding: 6px 10px; }"));
    auto* searchBox = new QHBoxLayout();
    searchBox->setContentsMargins(12, 0, 12, 8);
    searchBox->addWidget(_search);
    bookColumn->addLayout(searchBox);
    _bookList = new QScrollArea(_bookStep);
    _bookList->setObjectName(QStringLiteral("panel-book-list"));
    _bookList->setWidgetResizable(true);
    _bookList->setFrameShape(QFrame::NoFrame);
    _bookList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bookColumn->addWidget(_bookList, 1);
    _noMatch = new QLabel(_bookStep);
    _noMatch->setAlignment(Qt::AlignCenter);
    _noMatch->setProperty("role", QStringLiteral("muted"));
    bookColumn->addWidget(_noMatch, 1);
    // Every keystroke stores the query and filters the existing rows; the rows are never rebuilt
    // here.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        _query = text;
        _applyQuery();
    });
    _steps->addWidget(_bookStep);
    // Book keys only walk visible rows, always as a single column. They start on the reading
    // book's row if the filter shows it, otherwise on the first visible row, otherwise on none.
    _bookKeys = new CellKeys(_bookList, {[this] {
                                             QList<QAbstractButton*> rows;
                                             for (QAbstractButton* row : _bookButtons)
                                                 if (!row->isHidden()) rows << row;
                                             return rows;
                                         },
                                         [] { return 1; },
                                         [this]() -> QAbstractButton* {
                                             PanelButton* first = nullptr;
                                             for (QAbstractButton* row : _bookButtons) {
                                                 if (row->isHidden()) continue;
                                                 auto* button = static_cast<PanelButton*>(row);
                                                 if (button->current()) return button;
                                                 if (!first) first = button;
                                             }
                                             return first;
                                         },
                                         markPanelButton});
    // Made after the chapter step, the step's stops still come next to the panel's other ones.
    QWidget* bookClose = titleBar->findChild<QWidget*>(QStringLiteral("reader-passage-sheet-close"));
    // Links this step's stops after the grid scroll area, so Tab order still runs in the panel's
    // own order even though the widgets were created later.
    QWidget::setTabOrder(_gridScroll, bookClose ? bookClose : _search);
    if (bookClose) QWidget::setTabOrder(bookClose, _search);
    QWidget::setTabOrder(_search, _bookList);
    // The follow callback may have run before this step existed, so the current copy is applied
    // here as well.
    const AppCopy copy = AppCopyScope::of(this);
    _applyBookStepCopy(copy);
    for (QToolButton* close : _bookStep->findChildren<QToolButton*>(QStringLiteral("reader-passage-sheet-close")))
        close->setToolTip(copy.close());
}

// Does nothing until the book step exists; the constructor's copy callback reaches here before
// that happens.
void ReaderPassagePanel::_applyBookStepCopy(const AppCopy& copy) {
    if (!_bookStep) return;
    _bookTitle->setText(copy.chooseBook());
    _search->setPlaceholderText(copy.searchBooks());
    _noMatch->setText(copy.noMatchingBooks());
}

// Only acts while the grid is held. Once released, the grid is built on every _rebuild from then
// on.
void ReaderPassagePanel::releaseGrid() {
    if (!_gridHeld) return;
    // A hidden panel (the narrow reader's) builds its grid when it is first shown.
    if (!isVisible()) {
        // showEvent reads this flag and does the release there.
        _releaseOnShow = true;
        return;
    }
    _gridHeld = false;
    _releaseOnShow = false;
    _rebuild();
}

// The release is queued as an event instead of building the grid now, so a paint already requested
// can happen first.
void ReaderPassagePanel::releaseGridLater() {
    if (!_gridHeld) return;
    // Low priority: it comes after the paint of a frame already asked for and after what that
    // paint queues itself.
    QCoreApplication::postEvent(this, new QEvent(kReleaseGrid), Qt::LowEventPriority);
}

// Handles the queued release event and passes every other event on to QWidget.
bool ReaderPassagePanel::event(QEvent* event) {
    if (event->type() == kReleaseGrid) {
        releaseGrid();
        return true;
    }
    return QWidget::event(event);
}

// Calls the base first, then finishes a release that was deferred while the panel was hidden.
void ReaderPassagePanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_releaseOnShow) {
        _releaseOnShow = false;
        _gridHeld = false;
        _rebuild();
    }
}

// Setting the sheet sends another StyleChange; the comparison makes that second pass find an
// identical sheet and stop there.
void ReaderPassagePanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The panel's colours follow a new look (setting the sheet sends a style change itself).
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        const QString sheet = panelStyle();
        if (styleSheet() != sheet) setStyleSheet(sheet);
    }
}

// Moves the title into a new 48 px bar with an optional leading button and, when a close callback
// exists, a close button named for the findChild lookups.
QWidget* ReaderPassagePanel::_titleBar(QWidget* leading, QLabel* title) {
    auto* bar = new QWidget(title->parentWidget());
    bar->setFixedHeight(48);
    auto* row = new QHBoxLayout(bar);
    // Without a leading button, the title itself needs the wider margin.
    row->setContentsMargins(leading ? 4 : 16, 0, 4, 0);
    row->setSpacing(4);
    if (leading) row->addWidget(leading);
    title->setParent(bar);
    title->setTextFormat(Qt::PlainText);
    // An Ignored horizontal policy keeps a long title from widening the bar; the label just gets
    // whatever width is left.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title, 1);
    // The callback is checked again on each press, so an empty callback after construction is
    // never called.
    if (_onClose) {
        auto* close =
            iconButton(icon::close, QStringLiteral("Close"), QStringLiteral("reader-passage-sheet-close"), bar);
        close->setFocusPolicy(Qt::TabFocus);
        connect(close, &QToolButton::clicked, this, [this] {
            if (_onClose) _onClose();
        });
        row->addWidget(close);
    }
    return bar;
}

// Old Testament first, then New. _applyQuery relies on this order matching the order of
// _bookButtons, index for index.
QList<BookMeta> ReaderPassagePanel::_allBooks() const {
    const BibleService& bible = BibleService::instance();
    return bible.oldTestamentBooks() + bible.newTestamentBooks();
}

// Linear search for the reading book; an unknown id gives nullopt, which sends _rebuild to the
// book step.
std::optional<BookMeta> ReaderPassagePanel::_find() const {
    for (const BookMeta& book : _allBooks())
        if (book.id == _bookId) return book;
    return std::nullopt;
}

// Works out the book the chapter step should show: none while the book list is up, then a book
// picked by hand, then the reading book.
std::optional<BookMeta> ReaderPassagePanel::_chapterBook() const {
    if (_showBooksFlag) return std::nullopt;
    if (_chosenBook) return _chosenBook;
    return _find();
}

// Neither the hand-picked book nor the book-list state is cleared, so the panel stays on its
// current step; only the current marks and title weight follow the new passage.
void ReaderPassagePanel::setPassage(const QString& bookId, int chapter) {
    _bookId = bookId;
    _chapter = chapter;
    _rebuild();
}

// Returns at once if the list is already up, so repeated presses report no extra step.
void ReaderPassagePanel::showBooks() {
    if (_showBooksFlag) return;
    _showBooksFlag = true;
    _chosenBook.reset();
    // Checked before _rebuild, since switching steps hides the widget that holds the focus.
    const bool keys = _keysHoldFocus();
    _rebuild();
    if (keys) _bookList->setFocus(Qt::TabFocusReason);
    _step(false);
    QPointer<ReaderPassagePanel> self(this);
    // Scrolling to the reading book waits a turn of the event loop, after the switch to the book
    // step.
    QTimer::singleShot(0, this, [self] {
        if (self) self->_revealReadingBook();
    });
}

// Opening a book by hand releases a held grid and cancels any release that was waiting for the
// panel to be shown.
void ReaderPassagePanel::_openChapters(const BookMeta& book) {
    _showBooksFlag = false;
    _gridHeld = false;  // a book chosen by hand shows its chapters at once
    _releaseOnShow = false;
    // Picking the reading book clears the hand choice, so _chapterBook falls back to _find and the
    // title shows in the current (bold) style.
    if (book.id == _bookId)
        _chosenBook.reset();
    else
        _chosenBook = book;
    const bool keys = _keysHoldFocus();
    _rebuild();
    if (keys) _gridScroll->setFocus(Qt::TabFocusReason);
    _step(true);
}

// The keys hold the focus in the panel: on one of its buttons that only Tab reaches, or on the
// grid or the list with its current cell shown. A change of step then hands the focus on to the
// new step instead of letting it fall out of the panel.
bool ReaderPassagePanel::_keysHoldFocus() const {
    // Returns false when the focus lies outside the panel.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus)) return false;
    // The grid and the list only count when their keys have a marked cell; a focused scroll area
    // with no mark does not.
    if (focus == _gridScroll) return _gridKeys->marked();
    if (focus == _bookList) return _bookKeys && _bookKeys->marked();
    return focus->focusPolicy() == Qt::TabFocus;
}

// An exception thrown by the step callback is logged and not passed on into the Qt event handling
// that called this.
void ReaderPassagePanel::_step(bool showingChapters) {
    if (!_onStep) return;
    try {
        _onStep(showingChapters);
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Passage panel step failed:" << e.what();
    }
}

// Brings both steps up to date with the state and shows the right one. Grid and rows are rebuilt
// only when their key or source has changed; otherwise only the current marks are updated.
void ReaderPassagePanel::_rebuild() {
    const auto book = _chapterBook();
    // The book list waits until it is first shown: a resumed reader opens on the grid.
    if (!book) _buildBookStep();
    // Rows are refreshed when the list is showing, or when it already exists so that its current
    // mark keeps up with passage changes while hidden.
    if (!book || _bookRows) _rebuildBookRows();
    if (book) {
        if (!_gridHeld) _rebuildGrid(*book);
        // The reading book's title is bold with the default role; any other book gets weight 500
        // and the "muted" role, hence the repolish.
        const bool current = book->id == _bookId;
        _chapterTitle->setText(book->shortName);
        applyFont(_chapterTitle, 16, current ? 700 : 500);
        _chapterTitle->setProperty("role", current ? QVariant() : QVariant(QStringLiteral("muted")));
        repolish(_chapterTitle);
        _steps->setCurrentWidget(_chapterStep);
    } else {
        _steps->setCurrentWidget(_bookStep);
    }
}

// Only replaces the grid when the book or its chapter count changes; otherwise it just moves the
// current mark.
void ReaderPassagePanel::_rebuildGrid(const BookMeta& book) {
    // For example "GEN:50"; the same key keeps the existing cells.
    const QString key = book.id + QLatin1Char(':') + QString::number(book.chapterCount);
    if (!_grid || _gridKey != key) {
        auto* grid = new ChapterGrid(nullptr);
        grid->setObjectName(QStringLiteral("panel-chapter-grid-") + book.id);
        grid->setProperty("transparent", true);  // the card's colour shows through
        setPanelButtonFont(grid, true);
        const AppCopy copy = AppCopyScope::of(this);
        for (int n = 1; n <= book.chapterCount; ++n) {
            auto* cell = new PanelButton(true, grid);
            cell->setText(QString::number(n));
            cell->setObjectName(QStringLiteral("panel-chapter-%1").arg(n));
            cell->setProperty("chapter", n);
            cell->setAccessibleName(copy.chapterItem(n));
            connect(cell, &QAbstractButton::clicked, this, [this, book, n] {
                try {
                    if (_onSelect) _onSelect(book, n);
                } catch (const std::exception& e) {
                    qCWarning(velorinLog) << "Choosing a chapter failed:" << e.what();
                }
            });
            grid->cells << cell;
        }
        _gridScroll->setWidget(grid);  // deletes the previous grid
        _grid = grid;
        _gridKey = key;
        // A new book's grid starts scrolled to the top.
        _gridScroll->verticalScrollBar()->setValue(0);
    }
    const bool readingBook = book.id == _bookId;
    const QList<PanelButton*>& cells = static_cast<ChapterGrid*>(_grid)->cells;
    // Only the reading book marks a cell: chapter n is cell n − 1. Another book's grid marks none.
    for (qsizetype i = 0; i < cells.size(); ++i) cells[i]->setCurrent(readingBook && i + 1 == _chapter);
}

// Builds a row per book the first time, and again whenever the Bible index object changes. After
// that it refreshes the current marks and the filter on every call.
void ReaderPassagePanel::_rebuildBookRows() {
    const auto index = BibleService::instance().index();
    // The index is compared by address only, to tell whether it has been replaced since the rows
    // were built.
    const void* source = index.get();
    if (!_bookRows || source != _rowsIndex) {
        auto* rows = new QWidget(nullptr);
        rows->setProperty("transparent", true);
        setPanelButtonFont(rows, false);
        auto* column = new QVBoxLayout(rows);
        column->setContentsMargins(8, 0, 8, 8);
        column->setSpacing(0);
        _bookButtons.clear();
        for (const BookMeta& book : _allBooks()) {
            auto* row = new PanelButton(false, rows);
            row->setText(book.shortName);
            row->setObjectName(QStringLiteral("panel-book-") + book.id);
            row->setProperty("bookId", book.id);
            row->setMinimumHeight(36);
            connect(row, &QAbstractButton::clicked, this, [this, book] { _openChapters(book); });
            column->addWidget(row);
            _bookButtons << row;
        }
        // The stretch keeps a short list pinned to the top of the scroll area.
        column->addStretch(1);
        _bookList->setWidget(rows);
        _bookRows = rows;
        _rowsIndex = source;
    }
    // Rows are matched to the reading book by their stored "bookId" property.
    for (QAbstractButton* row : _bookButtons)
        static_cast<PanelButton*>(row)->setCurrent(row->property("bookId").toString() == _bookId);
    // Reapplies the search text, so rebuilt rows do not show books the current query hides.
    _applyQuery();
}

// A query of only spaces counts as no filter and shows every row.
void ReaderPassagePanel::_applyQuery() {
    const bool filtering = !_query.trimmed().isEmpty();
    const QList<BookMeta> books = _allBooks();
    int shown = 0;
    // Pairs rows and books by position, stopping at the shorter of the two lists.
    for (int i = 0; i < _bookButtons.size() && i < books.size(); ++i) {
        const bool match = !filtering || bookMatchesQuery(books[i], _query);
        _bookButtons[i]->setVisible(match);
        shown += match ? 1 : 0;
    }
    // With no matches, the list is hidden and the no-match label takes its place; both have
    // stretch 1 in the column.
    _bookList->setVisible(shown > 0);
    _noMatch->setVisible(shown == 0);
}

// Does nothing if the rows were never built, or if the reading book is filtered out.
void ReaderPassagePanel::_revealReadingBook() {
    if (!_bookRows) return;
    for (QAbstractButton* row : _bookButtons) {
        if (row->property("bookId").toString() != _bookId || row->isHidden()) continue;
        // Lays the rows out now so their y positions are valid before scrolling.
        _bookRows->adjustSize();
        const int viewport = _bookList->viewport()->height();
        // Puts the row's centre 30% of the way down the viewport. With y = 720, row height 36 and
        // viewport 400: 720 + 18 − 120 = 618.
        const int target = row->y() + row->height() / 2 - static_cast<int>(0.3 * viewport);
        _bookList->verticalScrollBar()->setValue(std::max(0, target));
        return;
    }
}

// Gives the sheet's height for host height h and keyboard inset k. It keeps 24 px plus the
// keyboard free and prefers 92% of h, or 90% below 500, never going under 280 unless there is no
// room for that. For h = 800 and k = 0 this gives 736; for h = 800 and k = 300 it is capped at
// 476; for h = 250 it returns 226.
double readerPassageSheetHeight(double h, double k) {
    // The clamp keeps this between 0 and h even when the inset is larger than the host.
    const double available = std::clamp(h - 24 - k, 0.0, h);
    const double factor = h < 500 ? 0.90 : 0.92;
    // When there is too little room for the 280 minimum, the sheet takes all the room there is.
    if (available < 280) return available;
    return std::clamp(h * factor, 280.0, available);
}

namespace {

// The sheet's box: back on the chapter step shows the books first; a second back closes.
class PassageSheetBox : public QWidget, public PageWillPop {
public:
    using QWidget::QWidget;
    QPointer<ReaderPassagePanel> panel;
    bool closing = false;
    bool showingChapters = false;

    // Returning false cancels the pop. Back on the chapter step goes to the books instead, and a
    // pop started by the sheet's own close always goes through because closing is set first.
    bool willPop() override {
        if (closing || !showingChapters) return true;
        if (panel) panel->showBooks();
        showingChapters = false;
        return false;
    }
};

}  // namespace

// Opens the panel in a sheet sized to the host and keyboard and returns the sheet. A chosen
// chapter closes the sheet before the caller's callback runs.
Sheet* openReaderPassageSheet(QWidget* from, const QString& bookId, int chapter,
                              ReaderPassagePanel::OnSelect onSelect) {
    auto* box = new PassageSheetBox();
    box->setObjectName(QStringLiteral("reader-passage-sheet"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* host = overlayHost(from);
    // The height is fixed once, when the sheet opens.
    const double height = readerPassageSheetHeight(host->height(), keyboardInset(from));
    box->setFixedHeight(static_cast<int>(height));
    // Shared and filled in only after Sheet::open, so callbacks made before the sheet exists can
    // still reach it; until then close just flags the box.
    auto sheet = std::make_shared<QPointer<Sheet>>();
    QPointer<PassageSheetBox> guard(box);
    // Marks the box as closing first, so willPop lets the dismiss through even on the chapter
    // step.
    auto close = [sheet, guard] {
        if (guard) guard->closing = true;
        if (*sheet) (*sheet)->dismiss();
    };
    // The panel is a child of the box and is deleted with it.
    auto* panel = new ReaderPassagePanel(
        bookId, chapter,
        [close, onSelect](const BookMeta& book, int n) {
            // Closes before telling the caller, so the caller's callback runs with the dismiss
            // already started.
            close();
            if (onSelect) onSelect(book, n);
        },
        close,
        [guard](bool chapters) {
            if (guard) guard->showingChapters = chapters;
        },
        box);
    box->panel = panel;
    // Seeded directly because the panel only reports its first step on the next turn of the event
    // loop.
    box->showingChapters = panel->showingChapters();
    layout->addWidget(panel);
    *sheet = Sheet::open(from, box);
    return *sheet;
}

}  // namespace velorin
