/*
 * Builds the bookmarks page: a tab bar driving a stack of two pages, each of them a stack of a
 * swipe list and an empty-state scroll area. _refresh feeds both models from ProfileService and
 * picks list or empty state by row count. Profile and Bible notifications reach _refresh and the
 * models' refreshTexts through ShownRefresh objects. Taps open the reader via _navigateToVerse,
 * which first checks the passage against the loaded index. Swipes and bin taps remove records
 * through runGuarded tasks.
 */
#include "screens/bookmarks_screen.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/app_copy.h"
#include "platform/log.h"
#include "screens/bookmark_rows.h"
#include "screens/reader_route.h"
#include "services/bible_service.h"
#include "services/bookmark_lists.h"
#include "services/guarded_task.h"
#include "services/profile_service.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"
#include "widgets/app_bar.h"
#include "widgets/page_frame.h"
#include "widgets/app_copy_scope.h"
#include "widgets/app_drawer.h"
#include "widgets/content_width.h"
#include "widgets/overlay.h"
#include "widgets/plain_label.h"
#include "widgets/shown_refresh.h"
#include "widgets/swipe_list_view.h"
#include "widgets/swipe_pager.h"
#include "widgets/text_scale.h"

namespace velorin {
namespace {

constexpr char16_t kUnderline = 0xe249;

// Stretch, icon, heading, body, stretch: the content stays in the middle of whatever height it
// gets, and the text wraps within 32-pixel side margins.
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

// The content is resized to the area's width and horizontal scrolling is off, so wrapped
// empty-state text reflows instead of scrolling sideways.
QScrollArea* listScroll(const QString& key, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(key);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

}  // namespace

BookmarksScreen::BookmarksScreen(ProfileService& profiles, bool admin, QWidget* parent)
    : QWidget(parent), _profiles(profiles), _admin(admin) {
    const PageFrame frame = buildPageFrame(this, QStringLiteral("bookmarks-page"), PageLead::menu);
    auto* column = frame.column;
    _bar = frame.bar;
    _tabs = new QTabBar(this);
    _tabs->setObjectName(QStringLiteral("bookmark-tabs"));
    _tabs->setDrawBase(false);
    // Two tabs with empty labels; their texts come from the AppCopyScope callback below.
    _tabs->addTab(QString());
    _tabs->addTab(QString());
    applyFont(_tabs, 14, 500);
    column->addWidget(_tabs);

    _pages = new QStackedWidget();
    // In each page, index 0 is the list and index 1 the empty state that _buildEmptyStates adds;
    // _refresh switches between them.
    _bookmarkPage = new QStackedWidget(_pages);
    _underlinePage = new QStackedWidget(_pages);
    _bookmarkModel = new BookmarkListModel(this);
    _underlineModel = new UnderlineListModel(this);

    _bookmarkView = new SwipeListView(_bookmarkPage);
    _bookmarkView->setObjectName(QStringLiteral("bookmarks-list"));
    _bookmarkView->setModel(_bookmarkModel);
    _bookmarkView->setItemDelegate(new BookmarkDelegate(_bookmarkView));
    // Every bookmark row can be swiped; the highlight list sets no such rule.
    _bookmarkView->setSwipeable([](const QModelIndex&) { return true; });
    _bookmarkPage->addWidget(_bookmarkView);

    _underlineView = new SwipeListView(_underlinePage);
    _underlineView->setObjectName(QStringLiteral("highlights-list"));
    _underlineView->setModel(_underlineModel);
    _underlineView->setItemDelegate(new UnderlineDelegate(_underlineView));
    _underlinePage->addWidget(_underlineView);

    _pages->addWidget(_bookmarkPage);
    _pages->addWidget(_underlinePage);
    column->addWidget(new ContentWidth(_pages, 840, this), 1);
    connect(_tabs, &QTabBar::currentChanged, _pages, &QStackedWidget::setCurrentIndex);
    new SwipePager(_tabs, _pages);

    connect(_bookmarkView, &SwipeListView::tapped, this, [this](const QModelIndex& index, QPoint) {
        const VerseReference ref = _bookmarkModel->bookmark(index.row()).reference();
        // Bookmarks open at their verse, while highlights below pass no verse.
        _navigateToVerse(ref.bookId(), ref.chapter(), ref.verse());
    });
    // A delete request is routed back through dismiss, so removal always happens in the dismissed
    // handler below.
    connect(_bookmarkView, &SwipeListView::deleteRequested, _bookmarkView, &SwipeListView::dismiss);
    connect(_bookmarkView, &SwipeListView::dismissed, this, [this](const QModelIndex& index) {
        QPointer<BookmarksScreen> self(this);
        // The id is read now, while the index still matches the model's rows. The QPointer lets
        // the task tell afterwards whether the screen still exists.
        runGuarded("Removing a bookmark", [self, id = _bookmarkModel->bookmark(index.row()).id()]() -> QCoro::Task<> {
            try {
                co_await self->_profiles.removeBookmark(id);
            } catch (...) {
                // The row shows what the profile holds after the failure.
                if (self) {
                    self->_bookmarkView->restoreDismissed();
                    self->_refresh();
                }
                // Rethrown so runGuarded still handles the failure after the row is restored.
                throw;
            }
        });
    });
    connect(_underlineView, &SwipeListView::tapped, this, [this](const QModelIndex& index, QPoint inRow) {
        const int row = index.row();
        // A header tap toggles its group. The current index is set back to that row after _apply
        // rebuilt the rows below it.
        if (_underlineModel->isGroup(row)) {
            _underlineModel->toggle(_underlineModel->color(row));
            _underlineView->setCurrentIndex(_underlineModel->index(row));
            return;
        }
        const VerseReference ref = _underlineModel->underline(row).reference();
        // inRow is relative to the row, so the rectangle is rebuilt at origin 0,0 before asking
        // where the bin is. Example: a 400-wide left-to-right row puts the bin at x 352 to 391.
        const QRect rect(QPoint(), _underlineView->visualRect(index).size());
        if (UnderlineDelegate::deleteRect(rect, _underlineView->layoutDirection()).contains(inRow)) {
            _removeUnderline(ref);
        } else {
            _navigateToVerse(ref.bookId(), ref.chapter(), std::nullopt);
        }
    });
    // Headers cannot be deleted; only an underline row's request removes anything.
    connect(_underlineView, &SwipeListView::deleteRequested, this, [this](const QModelIndex& index) {
        if (!_underlineModel->isGroup(index.row()))
            _removeUnderline(_underlineModel->underline(index.row()).reference());
    });

    // While hidden, notifications are only remembered; the lists catch up when shown.
    auto* lists = new ShownRefresh(this, [this] { _refresh(); });
    connect(&_profiles, &Observable::changed, lists, &ShownRefresh::runOrDefer);
    // Titles and previews follow the translation.
    auto* texts = new ShownRefresh(this, [this] {
        _bookmarkModel->refreshTexts();
        _underlineModel->refreshTexts();
    });
    connect(&BibleService::instance(), &Observable::changed, texts, &ShownRefresh::runOrDefer);
    // Retitles the bar and tabs, passes the copy to the highlight model for group titles, rebuilds
    // both empty states in the current language and re-checks tab sizing.
    AppCopyScope::follow(this, [this](const AppCopy& copy) {
        _bar->setTitle(copy.bookmarksTitle());
        _tabs->setTabText(0, copy.bookmarks());
        _tabs->setTabText(1, copy.highlights());
        _underlineModel->setCopy(copy);
        _buildEmptyStates();
        _updateTabs();
    });
    // Fills the models once at construction, before any change notification arrives.
    _refresh();
}

int BookmarksScreen::currentTab() const { return _tabs->currentIndex(); }

void BookmarksScreen::_buildEmptyStates() {
    const AppCopy copy = AppCopyScope::of(this);
    // Each tuple holds the page, object name, glyph, title and body of one empty state; both are
    // rebuilt the same way.
    for (auto [page, key, glyph, title, body] :
         {std::tuple{_bookmarkPage, QStringLiteral("bookmarks-empty"), icon::bookmarkBorder, copy.noBookmarks(),
                     copy.bookmarkEmptyBody()},
          std::tuple{_underlinePage, QStringLiteral("highlights-empty"), kUnderline, copy.noHighlights(),
                     copy.highlightEmptyBody()}}) {
        // Read before removal, because removing the widget at index 1 moves the stack's current
        // index off it.
        const bool showing = page->currentIndex() == 1;
        if (page->count() > 1) {
            QWidget* old = page->widget(1);
            page->removeWidget(old);
            // The old empty state is taken out of the stack first, so the new scroll area lands at
            // index 1.
            old->deleteLater();
        }
        auto* scroll = listScroll(key + QStringLiteral("-scroll"), page);
        scroll->setWidget(emptyState(key, glyph, title, body));
        page->addWidget(scroll);
        // Puts the empty state back in view if it was showing before the rebuild.
        if (showing) page->setCurrentIndex(1);
    }
}

void BookmarksScreen::_refresh() {
    _bookmarkModel->setBookmarks(_profiles.bookmarks());
    _underlineModel->setUnderlines(_profiles.underlines());
    // Index 1 is the empty state. For highlights, zero rows means no groups at all, since every
    // group has a header row.
    _bookmarkPage->setCurrentIndex(_bookmarkModel->rowCount() == 0 ? 1 : 0);
    _underlinePage->setCurrentIndex(_underlineModel->rowCount() == 0 ? 1 : 0);
}

void BookmarksScreen::_removeUnderline(const VerseReference& ref) {
    runGuarded("Removing a highlight",
               [profiles = &_profiles, ref]() -> QCoro::Task<> { co_await profiles->removeUnderline(ref); });
}

void BookmarksScreen::_followTextScale() {
    TextScaleService* service = TextScaleService::of(this);
    // Acts only when the service found from the ancestors differs from the one followed, so
    // repeated parent and show events do nothing.
    if (service == _scale) return;
    // Drops every connection from the old service to this page, so a service no longer above the
    // page stops resizing the tabs.
    if (_scale) disconnect(_scale, nullptr, this, nullptr);
    _scale = service;
    if (service) connect(service, &TextScaleService::changed, this, &BookmarksScreen::_updateTabs);
    _updateTabs();
}

void BookmarksScreen::_updateTabs() {
    // With large text the tabs keep their natural widths, centre in the column and scroll instead
    // of stretching across it.
    const bool large = largeTabText(this);
    _tabs->setExpanding(!large);
    _tabs->setUsesScrollButtons(large);
    if (auto* column = qobject_cast<QBoxLayout*>(layout()))
        column->setAlignment(_tabs, large ? Qt::AlignHCenter : Qt::Alignment());
}

bool BookmarksScreen::event(QEvent* event) {
    // Built before it is placed: the text scale is found once the page has its parents.
    if (event->type() == QEvent::ParentChange) _followTextScale();
    return QWidget::event(event);
}

void BookmarksScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Checked again on show, since an ancestor can change without this page receiving a
    // ParentChange of its own.
    _followTextScale();
}

void BookmarksScreen::_navigateToVerse(const QString& bookId, int chapter, std::optional<QString> verse) {
    QPointer<BookmarksScreen> self(this);
    runGuarded("Opening a bookmark", [self, bookId, chapter, verse]() -> QCoro::Task<> {
        std::shared_ptr<const BibleIndex> index;
        try {
            // A failed index load is only logged; index stays empty and the passage check below
            // decides what happens.
            index = co_await BibleService::instance().loadIndex();
        } catch (const std::exception& e) {
            qCWarning(velorinLog) << "Bible index failed:" << e.what();
        }
        // The screen may have been destroyed while the index loaded; nothing is touched then.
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
        // The reader gets this page's profile service and its current admin flag; setAdmin affects
        // only later openings.
        route.profiles = &self->_profiles;
        route.admin = self->_admin;
        route.noteOpen = false;
        pushReader(self, route);
    });
}

}  // namespace velorin
