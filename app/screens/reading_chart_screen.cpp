/*
 * Builds the reading chart page: a summary of chapters read, a row per book in an old and a new
 * section, and a sheet per book with a grid of chapter cells. ReadingChartScreen owns a
 * ReadingChart and redraws in _update on each of its changed signals, switching its stacked body
 * between spinner, error page and content by the chart's index state and whether any books are
 * known. Rows are rebuilt only when the list of book ids and names changes: a first batch at once,
 * the rest in small batches after a frame, tied to a generation counter. A tap on a row opens a
 * Sheet holding a BookSheet, which follows the same chart; a tapped cell pushes the reader, and a
 * held or right-clicked cell toggles its mark through a guarded coroutine. The chart is paused
 * while the page is hidden and refreshed when it is shown again.
 */
#include "screens/reading_chart_screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "l10n/app_copy.h"
#include "platform/log.h"
#include "screens/reader_route.h"
#include "services/bible_service.h"
#include "services/clock.h"
#include "services/guarded_task.h"
#include "services/profile_service.h"
#include "services/reading_chart.h"
#include "theme/app_theme.h"
#include "theme/focus_ring.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"
#include "widgets/app_bar.h"
#include "widgets/page_frame.h"
#include "widgets/app_copy_scope.h"
#include "widgets/after_frame.h"
#include "widgets/app_drawer.h"
#include "widgets/content_width.h"
#include "widgets/flow_layout.h"
#include "widgets/overlay.h"
#include "widgets/spinner.h"
#include "widgets/state_page.h"

namespace velorin {
namespace chart_parts {

constexpr char16_t kCheckCircle = 0xe86c;
constexpr char16_t kBookGlyph = 0xe865;

// The count text from the copy, a middle dot, then percentText's percentage; used for the book
// rows and the sheet's count line.
QString progressLine(const AppCopy& copy, int read, int total) {
    return copy.readProgress(read, total) + QStringLiteral(" · ") + percentText(read, total);
}

// A bar with rounded ends, filled to a fraction; colours from the theme in force.
class ProgressLine : public QWidget {
public:
    // Fixed height and expanding width; onContainer picks a translucent track for bars drawn on
    // the summary card.
    ProgressLine(int height, bool onContainer, QWidget* parent) : QWidget(parent), _onContainer(onContainer) {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setFraction(double fraction) {
        // Out-of-range values are clamped, so 1.4 draws a full bar and -0.2 an empty one; an
        // unchanged value skips the repaint.
        fraction = std::clamp(fraction, 0.0, 1.0);
        if (fraction == _fraction) return;
        _fraction = fraction;
        update();
    }
    double fraction() const { return _fraction; }

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeData& theme = currentTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // A radius of half the height gives the track and the fill round ends.
        const double radius = height() / 2.0;
        // On a container the track is the container's ink colour at 15% opacity; otherwise it is
        // the theme's highest surface container colour.
        QColor track = _onContainer ? theme.colors.onPrimaryContainer : theme.colors.surfaceContainerHighest;
        if (_onContainer) track.setAlphaF(0.15);
        painter.setBrush(track);
        painter.drawRoundedRect(rect(), radius, radius);
        // A zero fraction draws the track alone, with no dot of fill.
        if (_fraction <= 0) return;
        painter.setBrush(theme.colors.primary);
        // The fill is at least as wide as the bar is tall, so a tiny fraction still shows a round
        // dot: width 300, height 10 and fraction 0.01 give 3, raised to 10; it is then capped at
        // the full width.
        const double w = std::max(static_cast<double>(height()), width() * _fraction);
        painter.drawRoundedRect(QRectF(0, 0, std::min<double>(w, width()), height()), radius, radius);
    }

private:
    bool _onContainer;
    double _fraction = 0;
};

// A zero total yields 0 instead of dividing by zero, so a book with no chapters draws an empty
// bar.
double fractionOf(int read, int total) { return total > 0 ? static_cast<double>(read) / total : 0.0; }

// The page's top card: a title and large percentage on one row, a 10 px bar drawn in container
// colours, and the count beneath.
class SummaryCard : public QFrame {
public:
    explicit SummaryCard(QWidget* parent) : QFrame(parent) {
        setObjectName(QStringLiteral("chart-summary"));
        setProperty("role", QStringLiteral("summary-card"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 18, 20, 18);
        column->setSpacing(10);
        auto* row = new QHBoxLayout();
        _title = new QLabel(this);
        _title->setTextFormat(Qt::PlainText);
        applyFont(_title, 16, 600);
        _percent = new QLabel(this);
        _percent->setObjectName(QStringLiteral("chart-summary-percent"));
        applyFont(_percent, 30, 700);
        row->addWidget(_title, 1);
        row->addWidget(_percent);
        column->addLayout(row);
        _bar = new ProgressLine(10, true, this);
        column->addWidget(_bar);
        _count = new QLabel(this);
        _count->setObjectName(QStringLiteral("chart-summary-count"));
        applyFont(_count, 13);
        column->addWidget(_count);
    }
    // All four parts are set from one read/total pair and the given copy, so calling it again
    // after a language change renews every text.
    void set(const AppCopy& copy, int read, int total) {
        _title->setText(copy.overallProgress());
        _percent->setText(percentText(read, total));
        _bar->setFraction(fractionOf(read, total));
        _count->setText(copy.readProgress(read, total));
    }

private:
    QLabel* _title;
    QLabel* _percent;
    ProgressLine* _bar;
    QLabel* _count;
};

// A section title with its percentage at the trailing side; the percentage label's object name is
// the key with "-percent" appended.
class SectionHeader : public QWidget {
public:
    SectionHeader(const QString& key, QWidget* parent) : QWidget(parent) {
        setObjectName(key);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 20, 16, 6);
        _title = new QLabel(this);
        _title->setTextFormat(Qt::PlainText);
        applyFont(_title, 16, 600);
        _percent = new QLabel(this);
        _percent->setObjectName(key + QStringLiteral("-percent"));
        _percent->setProperty("role", QStringLiteral("primary"));
        applyFont(_percent, 14, 600);
        row->addWidget(_title, 1);
        row->addWidget(_percent);
    }
    void set(const QString& title, int read, int total) {
        _title->setText(title);
        _percent->setText(percentText(read, total));
    }

private:
    QLabel* _title;
    QLabel* _percent;
};

// A whole-row push button for one book: name with a done glyph, a thin progress bar, the count
// line and a chevron, laid out inside the button.
class BookRow : public QPushButton {
public:
    BookRow(const BookMeta& book, QWidget* parent) : QPushButton(parent) {
        setObjectName(QStringLiteral("chart-book-") + book.id);
        setProperty("role", QStringLiteral("list-row"));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(book.shortName);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 12, 10);
        row->setSpacing(12);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(6);
        auto* titleRow = new QHBoxLayout();
        titleRow->setSpacing(6);
        auto* title = new QLabel(book.shortName, this);
        title->setTextFormat(Qt::PlainText);
        applyFont(title, 16, 500);
        _check = iconLabel(kCheckCircle, 18, this);
        _check->setObjectName(QStringLiteral("chart-book-done-") + book.id);
        _check->setProperty("role", QStringLiteral("primary"));
        titleRow->addWidget(title);
        titleRow->addWidget(_check);
        titleRow->addStretch(1);
        texts->addLayout(titleRow);
        _bar = new ProgressLine(6, false, this);
        texts->addWidget(_bar);
        _count = new QLabel(this);
        _count->setObjectName(QStringLiteral("chart-book-count-") + book.id);
        _count->setProperty("role", QStringLiteral("muted"));
        applyFont(_count, 12);
        texts->addWidget(_count);
        row->addLayout(texts, 1);
        auto* chevron = iconLabel(icon::chevronRight, 20, this);
        chevron->setProperty("role", QStringLiteral("muted"));
        row->addWidget(chevron);
        // The children made above ignore the mouse, so a press anywhere on the row lands on the
        // button itself and emits clicked.
        for (QWidget* w : findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The done glyph shows only when the book's progress reports complete.
    void set(const AppCopy& copy, const BookProgress& progress) {
        _check->setVisible(progress.complete());
        _bar->setFraction(fractionOf(progress.read, progress.total));
        _count->setText(progressLine(copy, progress.read, progress.total));
    }
    // At least 72 px tall whatever the layout asks, and the minimum keeps that same height so a
    // crowded list never squeezes rows.
    QSize sizeHint() const override { return layout()->sizeHint().expandedTo(QSize(0, 72)); }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

private:
    QLabel* _check;
    ProgressLine* _bar;
    QLabel* _count;
};

// A push button with an icon glyph before its text, drawn in the button's own text colour.
class GlyphButton : public QPushButton {
public:
    // The 48 px left padding leaves room for the glyph, which paintEvent draws in the band from x
    // 20 to 42.
    GlyphButton(char16_t glyph, QWidget* parent) : QPushButton(parent), _glyph(glyph) {
        setStyleSheet(QStringLiteral("padding-left: 48px;"));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The base button paints first, so the glyph lies over its background and beside its text.
        QPushButton::paintEvent(event);
        QPainter painter(this);
        QFont font(iconFontFamily());
        font.setPixelSize(18);
        painter.setFont(font);
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(QRect(20, 0, 22, height()), Qt::AlignCenter, iconText(_glyph));
    }

private:
    char16_t _glyph;
};

// One chapter: a tap opens it, a press held for half a second (or the context menu) ticks it.
class ChapterCell : public QAbstractButton {
public:
    // Checkable only to hold the read state; its accessible name is the bare chapter number.
    ChapterCell(const QString& bookId, int number, QWidget* parent) : QAbstractButton(parent), _number(number) {
        setObjectName(QStringLiteral("chart-chapter-%1-%2").arg(bookId).arg(number));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QString::number(number));
    }
    std::function<void()> onTap;
    std::function<void()> onLongPress;
    int number() const { return _number; }
    // The only way the read look changes; the sheet calls it from the chart's marks.
    void setRead(bool read) {
        if (read != isChecked()) setChecked(read);
    }

protected:
    // The read flag changes only through the profile, never by a click.
    void nextCheckState() override {}
    // Each press clears the hold flag and starts a 500 ms timer; when it fires, the callback acts
    // only if the cell still exists and is still held down, then flags the long press and calls
    // onLongPress.
    void mousePressEvent(QMouseEvent* event) override {
        _longPressed = false;
        if (event->button() == Qt::LeftButton) {
            QPointer<ChapterCell> self(this);
            _hold = Clock::instance().schedule(std::chrono::milliseconds(500), [self] {
                if (!self || !self->isDown()) return;
                self->_longPressed = true;
                if (self->onLongPress) self->onLongPress();
            });
        }
        QAbstractButton::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Dropping the timer cancels a hold that has not fired yet, so a short press stays a tap.
        _hold.reset();
        if (_longPressed) {
            // The hold already acted; the release is no tap.
            setDown(false);
            _longPressed = false;
            event->accept();
            return;
        }
        // A plain tap falls through to the base class, which emits clicked; the sheet routes that
        // to onTap.
        QAbstractButton::mouseReleaseEvent(event);
    }
    // A right click or the context-menu key acts at once as a long press, with no timer.
    void contextMenuEvent(QContextMenuEvent* event) override {
        event->accept();
        if (onLongPress) onLongPress();
    }
    void paintEvent(QPaintEvent*) override {
        const ThemeData& theme = currentTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const bool read = isChecked();
        // Read cells fill with the primary colour, unread ones with the highest container colour;
        // hover or press darkens them, by factor 115 for read cells and 106 for unread.
        QColor fill = read ? theme.colors.primary : theme.colors.surfaceContainerHighest;
        if (isDown() || underMouse()) fill = fill.darker(read ? 115 : 106);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
        // The focus ring is a 2 px outline inset by 1 px with radius 9, so it sits inside the
        // cell's 10 px corners.
        if (showsFocusMark(this)) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(theme.colors.outline, 2));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 9, 9);
        }
        const QColor ink = read ? theme.colors.onPrimary : theme.colors.onSurface;
        QFont font = this->font();
        font.setPixelSize(16);
        font.setWeight(QFont::DemiBold);
        const QString text = QString::number(_number);
        // Scaled down to fit a small cell.
        const int room = std::max(8, width() - 8);
        const int textWidth = QFontMetrics(font).horizontalAdvance(text);
        // For example a 30 px cell leaves room 22; if the number measures 33 px, the size becomes
        // 16 × 22 / 33 = 10 px, never below 8.
        if (textWidth > room) font.setPixelSize(std::max(8, 16 * room / textWidth));
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(rect(), Qt::AlignCenter, text);
        // Read cells also get a 12 px check glyph in the top corner: the right in left-to-right
        // layouts, the left in right-to-left ones.
        if (read) {
            QFont icons(iconFontFamily());
            icons.setPixelSize(12);
            painter.setFont(icons);
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            painter.drawText(QRect(rtl ? 4 : width() - 16, 4, 12, 12), Qt::AlignCenter, iconText(icon::check));
        }
    }

private:
    int _number;
    bool _longPressed = false;
    std::unique_ptr<ClockTimer> _hold;
};

// Square cells at most 64 px wide, 8 px apart.
class ChapterGrid : public QWidget {
public:
    // Places its cells by hand in resizeEvent rather than through a layout, and reports height for
    // width so the enclosing scroll area learns how tall the grid is.
    explicit ChapterGrid(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Only records the cell for placement; the cell must already be a child of the grid.
    void add(ChapterCell* cell) { _cells << cell; }
    const QList<ChapterCell*>& cells() const { return _cells; }
    bool hasHeightForWidth() const override { return true; }
    // Rows are the cell count divided by the columns, rounded up: at width 360 there are 6 columns
    // of 53 px, so 50 chapters take 9 rows, 9 × 53 + 8 × 8 = 541 px; no cells give 0.
    int heightForWidth(int width) const override {
        const auto [columns, side] = _grid(width);
        const int rows = (static_cast<int>(_cells.size()) + columns - 1) / columns;
        return rows == 0 ? 0 : rows * side + (rows - 1) * kGap;
    }
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }

protected:
    // Cells go in row-major order; in right-to-left layouts x is mirrored, so chapter 1 sits at
    // the right edge.
    void resizeEvent(QResizeEvent*) override {
        const auto [columns, side] = _grid(width());
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < _cells.size(); ++i) {
            const int col = i % columns;
            const int row = i / columns;
            const int x = col * (side + kGap);
            _cells[i]->setGeometry(rtl ? width() - x - side : x, row * (side + kGap), side, side);
        }
    }

private:
    static constexpr int kGap = 8;
    // The fewest columns that keep each cell at most 64 px: columns = ceil((width + 8) / 72), then
    // the width left after the gaps is shared out; both results are at least 1.
    static std::pair<int, int> _grid(int width) {
        const int columns = std::max(1, static_cast<int>(std::ceil((width + kGap) / double(64 + kGap))));
        const int side = std::max(1, (width - kGap * (columns - 1)) / columns);
        return {columns, side};
    }
    QList<ChapterCell*> _cells;
};

// The grip at the top of the sheet; dragging it changes the sheet's height.
class DragHandle : public QWidget {
public:
    // Fixed 20 px tall with a vertical resize cursor; the grip is a 32 × 4 bar centred near its
    // top.
    explicit DragHandle(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("chart-sheet-handle"));
        setFixedHeight(20);
        setCursor(Qt::SizeVerCursor);
    }
    std::function<void(int dy)> onDrag;
    std::function<void()> onRelease;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor grip = currentTheme().colors.onSurface;
        grip.setAlphaF(0.4);
        painter.setBrush(grip);
        painter.drawRoundedRect(QRectF(width() / 2.0 - 16, 4, 32, 4), 2, 2);
    }
    // Global positions are used because the handle itself moves as the sheet resizes; a local y
    // would shift under the pointer and skew the delta.
    void mousePressEvent(QMouseEvent* event) override { _lastY = static_cast<int>(event->globalPosition().y()); }
    // Each move reports the change since the last event, positive when dragging down.
    void mouseMoveEvent(QMouseEvent* event) override {
        const int y = static_cast<int>(event->globalPosition().y());
        if (onDrag) onDrag(y - _lastY);
        _lastY = y;
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        if (onRelease) onRelease();
    }

private:
    int _lastY = 0;
};

// The content of a book's sheet; follows every change of the chart.
class BookSheet : public QWidget {
public:
    // Builds the drag handle, the book name, the count line, three action buttons in a flow
    // layout, and a scrolling grid with one cell per chapter from 1 to the book's chapter count.
    BookSheet(ReadingChartScreen* screen, const BookMeta& book) : _screen(screen), _book(book) {
        setObjectName(QStringLiteral("chart-sheet-") + book.id);
        setFocusPolicy(Qt::StrongFocus);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 0, 20, 0);
        column->setSpacing(8);
        auto* handle = new DragHandle(this);
        handle->onDrag = [this](int dy) { _dragBy(dy); };
        handle->onRelease = [this] { _dragEnded(); };
        column->addWidget(handle);
        auto* name = new QLabel(book.shortName, this);
        name->setTextFormat(Qt::PlainText);
        applyFont(name, 22, 600);
        column->addWidget(name);
        _count = new QLabel(this);
        _count->setObjectName(QStringLiteral("chart-sheet-count"));
        _count->setProperty("role", QStringLiteral("muted"));
        applyFont(_count, 14);
        column->addWidget(_count);

        auto* buttons = new QWidget(this);
        auto* flow = new FlowLayout(buttons, 8);
        _next = new GlyphButton(kBookGlyph, buttons);
        _next->setObjectName(QStringLiteral("chart-read-next"));
        _next->setProperty("kind", QStringLiteral("filled"));
        _markAll = new QPushButton(buttons);
        _markAll->setObjectName(QStringLiteral("chart-mark-all"));
        _markAll->setProperty("kind", QStringLiteral("outlined"));
        _clear = new QPushButton(buttons);
        _clear->setObjectName(QStringLiteral("chart-clear"));
        _clear->setProperty("kind", QStringLiteral("text"));
        for (QPushButton* b : {_next, _markAll, _clear}) {
            b->setCursor(Qt::PointingHandCursor);
            applyFont(b, 14, 500);
            b->setMinimumHeight(44);
            flow->addWidget(b);
        }
        column->addSpacing(4);
        column->addWidget(buttons);
        column->addSpacing(8);

        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _grid = new ChapterGrid(scroll);
        _grid->setProperty("transparent", true);
        // A chapter count of zero or less leaves the grid empty.
        for (int n = 1; n <= book.chapterCount; ++n) {
            auto* cell = new ChapterCell(book.id, n, _grid);
            cell->onTap = [this, n] { _openChapter(n); };
            cell->onLongPress = [this, n] { _toggle(n); };
            // The click handler looks onTap up when it fires, so a tap runs whatever onTap holds
            // at that moment.
            QObject::connect(cell, &QAbstractButton::clicked, cell, [cell] {
                if (cell->onTap) cell->onTap();
            });
            _grid->add(cell);
        }
        scroll->setWidget(_grid);
        column->addWidget(scroll, 1);

        // Opens the chapter nextUnread returns for this book; with none, the click does nothing,
        // and _update keeps the button disabled then.
        QObject::connect(_next, &QPushButton::clicked, this, [this] {
            if (const auto next = _screen->chart().marks().nextUnread(_book)) _openChapter(*next);
        });
        QObject::connect(_markAll, &QPushButton::clicked, this, [this] { _setAll(true); });
        QObject::connect(_clear, &QPushButton::clicked, this, [this] { _setAll(false); });
        // Every chart change refreshes the count, the button states and each cell's mark while the
        // sheet is open.
        QObject::connect(&_screen->chart(), &Observable::changed, this, [this] { _update(); });
        // The texts are set now and again on each language change, and the counts are refreshed
        // with them.
        AppCopyScope::follow(this, [this](const AppCopy& copy) {
            _next->setText(copy.readNextChapter());
            _markAll->setText(copy.markAllRead());
            _clear->setText(copy.clearMarks());
            _update();
        });
    }

    // The sheet's height is the dragged fraction, whatever the content would take.
    bool hasHeightForWidth() const override { return false; }
    // Kept consistent with sizeHint, though hasHeightForWidth is false above.
    int heightForWidth(int) const override { return sizeHint().height(); }
    // The height is the dragged fraction of the grandparent's height less 24, at least 120; with
    // no grandparent 800 is taken. For example a 900 px host at 0.7 gives 630 − 24 = 606.
    QSize sizeHint() const override {
        const QWidget* sheet = parentWidget() ? parentWidget()->parentWidget() : nullptr;
        const int available = sheet ? sheet->height() : 800;
        return {480, std::max(120, static_cast<int>(available * _fraction) - 24)};
    }

private:
    // Mark-all is disabled while a bulk change runs or when every chapter is read; clear while one
    // runs or when none is; read-next only when nextUnread finds a chapter.
    void _update() {
        const ReadMarks& marks = _screen->chart().marks();
        const int read = marks.readIn(_book);
        _count->setText(progressLine(AppCopyScope::of(this), read, _book.chapterCount));
        _next->setEnabled(marks.nextUnread(_book).has_value());
        _markAll->setEnabled(!_running && read != _book.chapterCount);
        _clear->setEnabled(!_running && read > 0);
        for (ChapterCell* cell : _grid->cells()) {
            cell->setRead(marks.isRead(_book.id, cell->number()));
        }
    }

    // The screen and book id are copied before the sheet is dismissed, and only those copies are
    // used afterwards, with the screen checked for still existing.
    void _openChapter(int n) {
        QPointer<ReadingChartScreen> screen = _screen;
        const QString bookId = _book.id;
        if (auto* sheet = _screen->bookSheet()) sheet->dismiss();
        if (screen) screen->_openReader(bookId, n);
    }

    // The coroutine captures a guarded chart pointer and copies of the id and number, never this
    // sheet, and skips the toggle if the chart is gone.
    void _toggle(int n) {
        runGuarded("Chapter mark",
                   [chart = QPointer<ReadingChart>(&_screen->chart()), id = _book.id, n]() -> QCoro::Task<> {
                       if (chart) co_await chart->toggle(id, n);
                   });
    }

    // _running blocks a second bulk change and disables both bulk buttons until it ends; a failure
    // is logged instead of rethrown, and the flag is cleared only if the sheet still exists.
    void _setAll(bool value) {
        if (_running) return;
        _running = true;
        _update();
        QPointer<BookSheet> self(this);
        QPointer<ReadingChart> chart(&_screen->chart());
        runGuarded("Marking a book", [self, chart, id = _book.id, value]() -> QCoro::Task<> {
            std::optional<std::string> failure;
            try {
                if (chart) co_await chart->setAll(id, value);
            } catch (const std::exception& e) {
                failure = e.what();
            }
            if (failure) qCWarning(velorinLog) << "Marking a book failed:" << failure->c_str();
            if (!self) co_return;
            self->_running = false;
            self->_update();
        });
    }

    // Dragging down shrinks the sheet by the drag over the host's height: on an 800 px host, 40 px
    // down lowers the fraction by 0.05, kept between 0.25 and 0.95; the sheet then relays out so
    // the new size hint takes effect.
    void _dragBy(int dy) {
        const QWidget* sheet = parentWidget() ? parentWidget()->parentWidget() : nullptr;
        if (!sheet || sheet->height() <= 0) return;
        _fraction = std::clamp(_fraction - static_cast<double>(dy) / sheet->height(), kMin, kMax);
        updateGeometry();
        if (auto* s = _screen->bookSheet()) s->relayout();
    }

    // A release within 0.01 of the minimum closes the sheet; any other release leaves it at the
    // dragged height.
    void _dragEnded() {
        if (_fraction <= kMin + 0.01)
            if (auto* s = _screen->bookSheet()) s->dismiss();
    }

    static constexpr double kMin = 0.25;
    static constexpr double kMax = 0.95;
    ReadingChartScreen* _screen;
    BookMeta _book;
    double _fraction = 0.7;
    bool _running = false;
    QLabel* _count;
    QPushButton* _next;
    QPushButton* _markAll;
    QPushButton* _clear;
    ChapterGrid* _grid;
};

}  // namespace chart_parts

using namespace chart_parts;

// The body is a stack of three pages, spinner, error and content; the content column is at most
// 720 px wide inside the scroll area. The chart is made after the widgets, since its changed
// signal drives _update, and the error page's retry goes straight to the chart.
ReadingChartScreen::ReadingChartScreen(ProfileService& profiles, bool admin, QWidget* parent)
    : QWidget(parent), _profiles(profiles), _admin(admin) {
    const PageFrame frame = buildPageFrame(this, QStringLiteral("reading-chart"), PageLead::menu);
    auto* outer = frame.column;
    _bar = frame.bar;

    _body = new QStackedWidget(this);
    outer->addWidget(_body, 1);
    _spinnerPage = new QWidget(_body);
    auto* spinnerLayout = new QVBoxLayout(_spinnerPage);
    auto* spinner = new Spinner(36, 4, _spinnerPage);
    spinner->setObjectName(QStringLiteral("chart-spinner"));
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    _body->addWidget(_spinnerPage);

    // A failed index load says so and offers to try again instead of spinning for ever.
    _errorPage = new StatePage(QStringLiteral("chart-error"), QStringLiteral("chart-retry"), _body);
    _body->addWidget(_errorPage);

    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("chart-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* canvas = new QWidget(scroll);
    canvas->setProperty("transparent", true);
    auto* centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* columnWidget = new QWidget(canvas);
    columnWidget->setMaximumWidth(720);
    centre->addWidget(columnWidget, 1, Qt::AlignTop);
    _column = new QVBoxLayout(columnWidget);
    _column->setContentsMargins(16, 16, 16, 24);
    _column->setSpacing(0);
    _summary = new SummaryCard(columnWidget);
    _column->addWidget(_summary);
    _hint = new QLabel(columnWidget);
    _hint->setObjectName(QStringLiteral("chart-hint"));
    _hint->setWordWrap(true);
    _hint->setProperty("role", QStringLiteral("muted"));
    _hint->setContentsMargins(4, 12, 4, 0);
    applyFont(_hint, 12);
    _column->addWidget(_hint);
    _oldHeader = new SectionHeader(QStringLiteral("chart-section-old"), columnWidget);
    _oldRows = new QWidget(columnWidget);
    new QVBoxLayout(_oldRows);
    _newHeader = new SectionHeader(QStringLiteral("chart-section-new"), columnWidget);
    _newRows = new QWidget(columnWidget);
    new QVBoxLayout(_newRows);
    for (QWidget* rows : {_oldRows, _newRows}) {
        rows->layout()->setContentsMargins(0, 0, 0, 0);
        rows->layout()->setSpacing(0);
    }
    _column->addWidget(_oldHeader);
    _column->addWidget(_oldRows);
    _column->addWidget(_newHeader);
    _column->addWidget(_newRows);
    _column->addStretch(1);
    scroll->setWidget(canvas);
    _content = new ContentWidth(scroll, 840, _body);
    _body->addWidget(_content);

    _chart = new ReadingChart(_profiles, BibleService::instance(), this);
    connect(_chart, &Observable::changed, this, &ReadingChartScreen::_update);
    connect(_errorPage, &StatePage::actionClicked, _chart, &ReadingChart::retry);
    AppCopyScope::follow(this, [this](const AppCopy& copy) {
        _bar->setTitle(copy.readingPlanTitle());
        _hint->setText(copy.chartHint());
        _errorPage->setText(copy.chartIndexFailed());
        _errorPage->setActionText(copy.retry());
        _update();
    });
    // The first page shown matches the chart's state at construction instead of waiting for a
    // change.
    _update();
}

// An open sheet is dismissed here because its BookSheet holds a raw pointer to this screen.
ReadingChartScreen::~ReadingChartScreen() {
    if (_sheet) _sheet->dismiss();
}

void ReadingChartScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Catches up with what changed while hidden; the reader may also have switched the
    // translation meanwhile, so count with the index held now (nothing is done when neither
    // the marks nor the books changed).
    _chart->setPaused(false);
    // Refresh comes after unpausing, so the counts are done against the current marks and index.
    _chart->refresh();
}

void ReadingChartScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Behind another tab or the reader the chart counts nothing.
    _chart->setPaused(true);
}

// Old rows are removed from both lists and deleted later; the maps and queue are cleared, and the
// generation goes up so any batch still scheduled from the last build stops.
void ReadingChartScreen::_rebuildRows() {
    for (QWidget* rows : {_oldRows, _newRows}) {
        while (QLayoutItem* item = rows->layout()->takeAt(0)) {
            if (QWidget* w = item->widget()) w->deleteLater();
            delete item;
        }
    }
    _rows.clear();
    _rowIds.clear();
    _pendingRows.clear();
    ++_rowGeneration;
    const ChartProgress& progress = _chart->progress();
    for (const SectionProgress* section : {&progress.oldTestament, &progress.newTestament}) {
        for (const BookProgress& book : section->books) {
            // Rows are queued in section order, old books first; each id is the book id and short
            // name joined by a newline, the same form _update compares against, so a rename also
            // rebuilds.
            _pendingRows.append({book.book, section == &progress.newTestament});
            _rowIds << book.book.id + QLatin1Char('\n') + book.book.shortName;
        }
    }
    // The rows a first frame shows are built now; the rest a few at a time once it is painted,
    // so opening the tab does not wait for 66 rows.
    _buildRows(kFirstRows);
    // The rest waits until the first frame with the first rows has been painted.
    if (!_pendingRows.isEmpty()) afterFrame(this, [this, generation = _rowGeneration] { _buildMoreRows(generation); });
}

// A stale generation means the rows were rebuilt since this batch was scheduled, so it does
// nothing.
void ReadingChartScreen::_buildMoreRows(int generation) {
    if (generation != _rowGeneration) return;
    _buildRows(kRowsPerTurn);
    if (!_pendingRows.isEmpty())
        QTimer::singleShot(0, this, [this, generation] { _buildMoreRows(generation); });
}

// Builds up to count rows from the front of the queue into their section, with each list's layout
// disabled for the batch.
void ReadingChartScreen::_buildRows(int count) {
    if (count <= 0 || _pendingRows.isEmpty()) return;
    const AppCopy copy = AppCopyScope::of(this);
    // Rows added to a shown list would each be shown in a turn of their own, and each show lays
    // the whole list out again: the batch is shown at once and laid out once.
    for (QWidget* rows : {_oldRows, _newRows}) rows->layout()->setEnabled(false);
    QList<BookRow*> added;
    for (int i = 0; i < count && !_pendingRows.isEmpty(); ++i) {
        const PendingRow pending = _pendingRows.takeFirst();
        QWidget* rows = pending.newTestament ? _newRows : _oldRows;
        auto* row = new BookRow(pending.book, rows);
        const QString id = pending.book.id;
        connect(row, &QPushButton::clicked, this, [this, id] { _openBook(id); });
        rows->layout()->addWidget(row);
        _rows.insert(id, row);
        added << row;
        // A row whose id has no progress yet keeps its empty look until the next _update sets it.
        if (const std::optional<BookProgress> book = _chart->bookProgress(id)) row->set(copy, *book);
    }
    // Rows are shown here only when their list is already visible; in a hidden list they appear
    // with it later.
    for (BookRow* row : added)
        if (row->parentWidget()->isVisible()) row->show();
    for (QWidget* rows : {_oldRows, _newRows}) {
        rows->layout()->setEnabled(true);
        // Re-enabled and invalidated, so the batch is laid out in one pass.
        rows->layout()->invalidate();
    }
}

// Loading or failed with no books shows the spinner or error page; in any other case, including a
// reload with books already known, the content is shown with the books the chart holds.
void ReadingChartScreen::_update() {
    switch (_chart->indexState()) {
        case ReadingChart::IndexState::loading:
            if (_chart->books().isEmpty()) {
                _body->setCurrentWidget(_spinnerPage);
                return;
            }
            break;
        case ReadingChart::IndexState::failed:
            if (_chart->books().isEmpty()) {
                _body->setCurrentWidget(_errorPage);
                return;
            }
            break;
        case ReadingChart::IndexState::ready:
            break;
    }
    const ChartProgress& progress = _chart->progress();
    QStringList ids;
    for (const BookMeta& book : _chart->books()) ids << book.id + QLatin1Char('\n') + book.shortName;
    // The rows are rebuilt only when the book list differs; otherwise only their texts and bars
    // change.
    if (ids != _rowIds) _rebuildRows();
    const AppCopy copy = AppCopyScope::of(this);
    _summary->set(copy, progress.read, progress.total);
    const int oldCount = static_cast<int>(progress.oldTestament.books.size());
    const int newCount = static_cast<int>(progress.newTestament.books.size());
    _oldHeader->set(copy.oldTestament(oldCount), progress.oldTestament.read, progress.oldTestament.total);
    _newHeader->set(copy.newTestament(newCount), progress.newTestament.read, progress.newTestament.total);
    // A section with no books hides both its header and its list.
    _oldHeader->setVisible(oldCount > 0);
    _oldRows->setVisible(oldCount > 0);
    _newHeader->setVisible(newCount > 0);
    _newRows->setVisible(newCount > 0);
    for (const SectionProgress* section : {&progress.oldTestament, &progress.newTestament})
        for (const BookProgress& book : section->books)
            if (BookRow* row = _rows.value(book.book.id)) row->set(copy, book);
    _body->setCurrentWidget(_content);
}

// A sheet that has closed counts as none, so a new one may open.
Sheet* ReadingChartScreen::bookSheet() const { return _sheet && _sheet->isOpen() ? _sheet.data() : nullptr; }

void ReadingChartScreen::_openBook(const QString& bookId) {
    // A second tap while a sheet is open is ignored, keeping one sheet at a time.
    if (bookSheet()) return;
    std::optional<BookMeta> book;
    for (const BookMeta& b : _chart->books())
        if (b.id == bookId) book = b;
    // An id not among the chart's books opens nothing.
    if (!book) return;
    _sheet = Sheet::open(this, new BookSheet(this, *book), QStringLiteral("chart-book-sheet"));
    // Laid out again right after opening, so the BookSheet's size hint is measured against its new
    // host.
    _sheet->relayout();
}

// Opens the chapter in the reader with the note pane closed, passing the screen's profile service
// and admin flag.
void ReadingChartScreen::_openReader(const QString& bookId, int chapter) {
    ReaderRoute route;
    route.bookId = bookId;
    route.chapter = chapter;
    route.profiles = &_profiles;
    route.admin = _admin;
    route.noteOpen = false;
    pushReader(this, route);
}

}  // namespace velorin
