#include "screens/bookmarks_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/app_copy.h"
#include "platform/log.h"
#include "screens/reader_route.h"
#include "services/bible_service.h"
#include "services/bookmark_lists.h"
#include "services/deliver.h"
#include "services/guarded_task.h"
#include "services/profile_service.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"
#include "widgets/app_bar.h"
#include "widgets/app_copy_scope.h"
#include "widgets/app_drawer.h"
#include "widgets/content_width.h"
#include "widgets/overlay.h"
#include "widgets/swipe_to_delete.h"
#include "widgets/text_scale.h"

namespace velorin {
namespace {

constexpr char16_t kArrowForward = 0xe5e1;
constexpr char16_t kDeleteOutline = 0xe92e;
constexpr char16_t kUnderline = 0xe249;
constexpr char16_t kExpandMore = 0xe5cf;
constexpr char16_t kExpandLess = 0xe5ce;

// Plain text cut to `lines` lines, the last one ending in an ellipsis when more follows.
class ClampedLabel : public QLabel {
public:
    ClampedLabel(int lines, QWidget* parent) : QLabel(parent), _lines(lines) {
        setTextFormat(Qt::PlainText);
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        QTextLayout layout(text(), font());
        layout.beginLayout();
        int lines = 0;
        while (lines < _lines) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
        return std::max(1, lines) * fontMetrics().lineSpacing();
    }
    QSize sizeHint() const override { return {200, heightForWidth(std::max(200, width()))}; }
    QSize minimumSizeHint() const override { return {0, fontMetrics().lineSpacing()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics metrics = fontMetrics();
        QTextLayout layout(text(), font());
        layout.beginLayout();
        int y = 0;
        for (int line = 0; line < _lines; ++line) {
            QTextLine textLine = layout.createLine();
            if (!textLine.isValid()) break;
            textLine.setLineWidth(width());
            const QString rest = text().mid(textLine.textStart());
            const bool last = line == _lines - 1;
            const QString shown =
                last ? metrics.elidedText(rest, Qt::ElideRight, width()) : rest.left(textLine.textLength());
            painter.drawText(QRect(0, y, width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                             shown.trimmed());
            y += metrics.lineSpacing();
        }
        layout.endLayout();
    }

private:
    int _lines;
};

// A round badge behind an icon, or a plain colour dot with a thin border.
class Badge : public QWidget {
public:
    Badge(int size, QWidget* parent) : QWidget(parent) {
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    char16_t glyph = 0;
    std::optional<QString> colorName;

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeData& theme = currentTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (colorName) {
            // The light tint in either theme, as the reader shows it by default.
            painter.setPen(QPen(theme.colors.outline, 1));
            painter.setBrush(AppTheme::getHighlightColor(*colorName, Brightness::light));
            painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
            return;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.colors.primaryContainer);
        painter.drawEllipse(rect());
        QFont font(iconFontFamily());
        font.setPixelSize(width() / 2);
        painter.setFont(font);
        painter.setPen(theme.colors.onPrimaryContainer);
        painter.drawText(rect(), Qt::AlignCenter, iconText(glyph));
    }
};

QLabel* plainLabel(const QString& text, double size, int weight, QWidget* parent, const char* role = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (role) label->setProperty("role", QString::fromLatin1(role));
    applyFont(label, size, weight);
    return label;
}

QWidget* emptyState(const QString& key, char16_t glyph, const QString& title, const QString& body) {
    auto* page = new QWidget();
    page->setObjectName(key);
    // Inside a scroll area: without this the viewport shows the default light background.
    page->setProperty("transparent", true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(32, 48, 32, 48);
    column->setSpacing(12);
    column->addStretch(1);
    auto* icon = iconLabel(glyph, 64, page);
    icon->setProperty("role", QStringLiteral("muted"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* heading = plainLabel(title, 20, 600, page);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    column->addWidget(heading);
    auto* text = plainLabel(body, 14, 400, page, "muted");
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addStretch(1);
    return page;
}

QScrollArea* listScroll(const QString& key, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(key);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

// The chapter of a bookmark, only when the current index holds the passage.
QCoro::Task<std::shared_ptr<const Chapter>> previewChapter(QString bookId, int chapter) {
    BibleService& bible = BibleService::instance();
    const std::shared_ptr<const BibleIndex> index = co_await bible.loadIndex();
    if (!passageBook(index.get(), bookId, chapter)) co_return std::shared_ptr<const Chapter>();
    co_return co_await bible.loadChapter(bookId, chapter);
}

class BookmarkTile : public QPushButton {
public:
    explicit BookmarkTile(const Bookmark& bookmark, QWidget* parent = nullptr) : QPushButton(parent) {
        const QString id = bookmark.id();
        const VerseReference& ref = bookmark.reference();
        setObjectName(QStringLiteral("bookmark-") + id);
        setProperty("role", QStringLiteral("list-row"));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(16);
        auto* badge = new Badge(40, this);
        badge->glyph = icon::bookmark;
        row->addWidget(badge, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        _title = plainLabel(BibleService::instance().formatReference(ref.bookId(), ref.chapter(), ref.verse()), 16, 500,
                            this);
        _title->setObjectName(QStringLiteral("bookmark-title-") + id);
        texts->addWidget(_title);
        _preview = new ClampedLabel(2, this);
        _preview->setObjectName(QStringLiteral("bookmark-preview-") + id);
        _preview->setAttribute(Qt::WA_TransparentForMouseEvents);
        applyFont(_preview, 14);
        _preview->hide();
        texts->addWidget(_preview);
        auto* date = plainLabel(bookmarkDate(bookmark.createdAt()), 12, 400, this, "muted");
        date->setObjectName(QStringLiteral("bookmark-date-") + id);
        texts->addWidget(date);
        row->addLayout(texts, 1);
        auto* arrow = iconLabel(kArrowForward, 16, this);
        arrow->setProperty("role", QStringLiteral("muted"));
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(arrow);
        setAccessibleName(_title->text());

        // Each build asks for the chapter; the text service keeps it after the first read.
        QPointer<BookmarkTile> self(this);
        deliver(
            previewChapter(ref.bookId(), ref.chapter()), this,
            [self, ref](std::shared_ptr<const Chapter> chapter) {
                if (!self) return;
                self->_title->setText(
                    BibleService::instance().formatReference(ref.bookId(), ref.chapter(), ref.verse()));
                const QString preview = chapter ? versePreview(*chapter, ref.verse()) : QString();
                self->_preview->setText(preview);
                self->_preview->setVisible(!preview.isEmpty());
            },
            [id](const std::exception& e) {
                qCWarning(velorinLog) << "Bookmark preview" << id << "failed:" << e.what();
            });
    }
    QSize sizeHint() const override { return layout()->sizeHint().expandedTo(QSize(0, 88)); }
    QSize minimumSizeHint() const override { return {0, 88}; }
    bool hasHeightForWidth() const override { return true; }
    // The preview takes one or two lines, as the width allows.
    int heightForWidth(int width) const override { return std::max(88, layout()->totalHeightForWidth(width)); }

private:
    QLabel* _title;
    QLabel* _preview;
};

}  // namespace

BookmarksScreen::BookmarksScreen(ProfileService& profiles, bool admin, QWidget* parent)
    : QWidget(parent), _profiles(profiles), _admin(admin) {
    setObjectName(QStringLiteral("bookmarks-page"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _bar = new AppBar(QString(), this);
    _bar->setLeading(appMenuButton(_bar));
    column->addWidget(_bar);
    _tabs = new QTabBar(this);
    _tabs->setObjectName(QStringLiteral("bookmark-tabs"));
    _tabs->setDrawBase(false);
    _tabs->addTab(QString());
    _tabs->addTab(QString());
    applyFont(_tabs, 14, 500);
    column->addWidget(_tabs);

    _pages = new QStackedWidget();
    _bookmarkScroll = listScroll(QStringLiteral("bookmarks-list"), _pages);
    _underlineScroll = listScroll(QStringLiteral("highlights-list"), _pages);
    _pages->addWidget(_bookmarkScroll);
    _pages->addWidget(_underlineScroll);
    column->addWidget(new ContentWidth(_pages, 840, this), 1);
    connect(_tabs, &QTabBar::currentChanged, _pages, &QStackedWidget::setCurrentIndex);

    connect(&_profiles, &Observable::changed, this, [this] { _scheduleRebuild(); });
    // Titles and previews follow the translation.
    connect(&BibleService::instance(), &Observable::changed, this, [this] { _scheduleRebuild(true); });
    if (auto* scale = TextScaleService::of(this))
        connect(scale, &TextScaleService::changed, this, &BookmarksScreen::_updateTabs);
    AppCopyScope::follow(this, [this](const AppCopy& copy) {
        _bar->setTitle(copy.bookmarksTitle());
        _tabs->setTabText(0, copy.bookmarks());
        _tabs->setTabText(1, copy.highlights());
        _updateTabs();
        _scheduleRebuild(true);
    });
    _rebuild();
}

int BookmarksScreen::currentTab() const { return _tabs->currentIndex(); }

void BookmarksScreen::_updateTabs() {
    const bool large = largeTabText(this);
    _tabs->setExpanding(!large);
    _tabs->setUsesScrollButtons(large);
    if (auto* column = qobject_cast<QBoxLayout*>(layout()))
        column->setAlignment(_tabs, large ? Qt::AlignHCenter : Qt::Alignment());
}

void BookmarksScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_dirty) _rebuild();
}

void BookmarksScreen::_scheduleRebuild(bool force) {
    if (!force && _profiles.bookmarks() == _shownBookmarks && _profiles.underlines() == _shownUnderlines) return;
    if (_dirty && !force) return;
    _dirty = true;
    // Hidden tabs catch up when shown; several changes in one turn rebuild once.
    QTimer::singleShot(0, this, [self = QPointer<BookmarksScreen>(this)] {
        if (self && self->_dirty && self->isVisible()) self->_rebuild();
    });
}

void BookmarksScreen::_rebuild() {
    _dirty = false;
    _shownBookmarks = _profiles.bookmarks();
    _shownUnderlines = _profiles.underlines();
    for (auto [scroll, list] : {std::pair{_bookmarkScroll, _bookmarksList(_shownBookmarks)},
                                std::pair{_underlineScroll, _underlinesList(_shownUnderlines)}}) {
        const int position = scroll->verticalScrollBar()->value();
        if (QWidget* old = scroll->takeWidget()) old->deleteLater();
        scroll->setWidget(list);
        QTimer::singleShot(0, scroll, [scroll, position] { scroll->verticalScrollBar()->setValue(position); });
    }
}

QWidget* BookmarksScreen::_bookmarksList(const QList<Bookmark>& bookmarks) {
    const AppCopy copy = AppCopyScope::of(this);
    if (bookmarks.isEmpty())
        return emptyState(QStringLiteral("bookmarks-empty"), icon::bookmarkBorder, copy.noBookmarks(),
                          copy.bookmarkEmptyBody());
    auto* body = new QWidget();
    body->setProperty("transparent", true);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    QPointer<BookmarksScreen> self(this);
    for (const Bookmark& bookmark : bookmarksNewestFirst(bookmarks)) {
        auto* tile = new BookmarkTile(bookmark);
        auto* swipe = new SwipeToDelete(tile, body);
        swipe->setObjectName(QStringLiteral("bookmark-swipe-") + bookmark.id());
        const VerseReference ref = bookmark.reference();
        connect(tile, &QPushButton::clicked, this,
                [this, ref] { _navigateToVerse(ref.bookId(), ref.chapter(), ref.verse()); });
        connect(swipe, &SwipeToDelete::dismissed, this, [this, id = bookmark.id()] {
            runGuarded("Removing a bookmark",
                       [profiles = &_profiles, id]() -> QCoro::Task<> { co_await profiles->removeBookmark(id); });
        });
        column->addWidget(swipe);
    }
    column->addStretch(1);
    return body;
}

QWidget* BookmarksScreen::_underlinesList(const QList<Underline>& underlines) {
    const AppCopy copy = AppCopyScope::of(this);
    if (underlines.isEmpty())
        return emptyState(QStringLiteral("highlights-empty"), kUnderline, copy.noHighlights(),
                          copy.highlightEmptyBody());
    auto* body = new QWidget();
    body->setProperty("transparent", true);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    BibleService& bible = BibleService::instance();
    for (const HighlightGroup& group : groupByColor(underlines)) {
        const QString name = highlightColorName(group.color);
        const int colorKey = static_cast<int>(group.color);
        auto* header = new QPushButton(body);
        header->setObjectName(QStringLiteral("highlight-group-") + name);
        header->setProperty("role", QStringLiteral("list-row"));
        header->setCursor(Qt::PointingHandCursor);
        header->setCheckable(true);
        header->setChecked(_expanded.contains(colorKey));
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(16, 12, 16, 12);
        headerRow->setSpacing(16);
        auto* dot = new Badge(24, header);
        dot->colorName = name;
        headerRow->addWidget(dot);
        const QString title = copy.highlightName(name) + QStringLiteral(" (") +
                              QString::number(group.underlines.size()) + QLatin1Char(')');
        headerRow->addWidget(plainLabel(title, 16, 500, header), 1);
        auto* chevron = iconLabel(header->isChecked() ? kExpandLess : kExpandMore, 22, header);
        chevron->setProperty("role", QStringLiteral("muted"));
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        headerRow->addWidget(chevron);
        header->setAccessibleName(title);
        header->setMinimumHeight(56);
        column->addWidget(header);

        auto* rows = new QWidget(body);
        rows->setObjectName(QStringLiteral("highlight-rows-") + name);
        auto* rowsColumn = new QVBoxLayout(rows);
        rowsColumn->setContentsMargins(0, 0, 0, 0);
        rowsColumn->setSpacing(0);
        for (const Underline& underline : group.underlines) {
            const VerseReference ref = underline.reference();
            auto* row = new QPushButton(rows);
            row->setObjectName(QStringLiteral("highlight-") + underline.id());
            row->setProperty("role", QStringLiteral("list-row"));
            row->setCursor(Qt::PointingHandCursor);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(56, 4, 8, 4);
            const QString reference = bible.formatReference(ref.bookId(), ref.chapter(), ref.verse());
            line->addWidget(plainLabel(reference, 15, 400, row), 1);
            row->setAccessibleName(reference);
            auto* remove = iconButton(kDeleteOutline, copy.deleteLabel(),
                                      QStringLiteral("highlight-delete-") + underline.id(), row, 22);
            line->addWidget(remove);
            row->setMinimumHeight(52);
            connect(row, &QPushButton::clicked, this,
                    [this, ref] { _navigateToVerse(ref.bookId(), ref.chapter(), std::nullopt); });
            connect(remove, &QToolButton::clicked, this, [this, ref] {
                runGuarded("Removing a highlight", [profiles = &_profiles, ref]() -> QCoro::Task<> {
                    co_await profiles->removeUnderline(ref);
                });
            });
            rowsColumn->addWidget(row);
        }
        rows->setVisible(header->isChecked());
        connect(header, &QPushButton::toggled, this, [this, rows, chevron, colorKey](bool open) {
            if (open) {
                _expanded.insert(colorKey);
            } else {
                _expanded.remove(colorKey);
            }
            rows->setVisible(open);
            setIconGlyph(chevron, open ? kExpandLess : kExpandMore, 22);
        });
        column->addWidget(rows);
    }
    column->addStretch(1);
    return body;
}

void BookmarksScreen::_navigateToVerse(const QString& bookId, int chapter, std::optional<QString> verse) {
    QPointer<BookmarksScreen> self(this);
    runGuarded("Opening a bookmark", [self, bookId, chapter, verse]() -> QCoro::Task<> {
        std::shared_ptr<const BibleIndex> index;
        try {
            index = co_await BibleService::instance().loadIndex();
        } catch (const std::exception& e) {
            qCWarning(velorinLog) << "Bible index failed:" << e.what();
        }
        if (!self) co_return;
        if (!passageBook(index.get(), bookId, chapter)) {
            qCWarning(velorinLog).noquote() << "Not in the index, not opened:" << bookId << chapter;
            SnackBar::show(self, AppCopyScope::of(self).chapterFailed());
            co_return;
        }
        ReaderRoute route;
        route.bookId = bookId;
        route.chapter = chapter;
        route.focusVerse = verse;
        route.profiles = &self->_profiles;
        route.admin = self->_admin;
        route.noteOpen = false;
        pushReader(self, route);
    });
}

}  // namespace velorin
