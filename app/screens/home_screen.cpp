/*
 * Builds the main shell once a profile is active: a stacked area with one PageStack per tab, three
 * AppNav forms (full rail, compact rail, bottom bar), and a drawer overlay. _layoutForSize shows
 * at most one of the nav forms. Tabs are built lazily by _ensureTab into _stacks, indexed in
 * HomeTab order. kHomeTabs, destinations and labels all follow that order, so a nav index maps
 * straight to a tab. _select switches tabs, and _handleBack closes the drawer, pops within the
 * tab, or falls back to the Bible tab. _openPendingVerse opens verses posted on the verse-open bus
 * one at a time, switching translation first when the verse asks for another.
 */
#include "screens/home_screen.h"
#include "screens/my_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "l10n/app_copy.h"
#include "widgets/app_copy_scope.h"
#include "platform/log.h"
#include "screens/bible_books_screen.h"
#include "screens/bookmarks_screen.h"
#include "screens/notes/notes_screen.h"
#include "screens/reading_chart_screen.h"
#include "screens/verse_notification_settings_screen.h"
#include "services/app_settings.h"
#include "services/bible_service.h"
#include "services/guarded_task.h"
#include "services/daily_verse.h"
#include "services/profile_service.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"
#include "widgets/app_bar.h"
#include "widgets/page_frame.h"
#include "widgets/app_drawer.h"
#include "widgets/app_nav.h"
#include "widgets/overlay.h"
#include "widgets/page_stack.h"
#include "widgets/text_scale.h"

namespace velorin {
namespace {

// A tab's position in the enum is its index into _stacks and into the nav destinations, so
// reordering HomeTab reorders both.
int indexOf(HomeTab tab) { return static_cast<int>(tab); }

// One destination per tab in HomeTab order, so the index AppNav reports selects the kHomeTabs
// entry at the same position; each gives a key, the unselected and selected icons, and the label.
std::vector<NavDestination> destinations(const AppCopy& copy) {
    return {
        {QStringLiteral("notes"), icon::editNote, icon::editNote, copy.notes()},
        {QStringLiteral("bible"), icon::menuBook, icon::menuBook, copy.bible()},
        {QStringLiteral("bookmarks"), icon::bookmarkBorder, icon::bookmark, copy.bookmarks()},
        {QStringLiteral("readingChart"), icon::factCheck, icon::factCheck, copy.navReadingChart()},
        {QStringLiteral("myPage"), icon::personOutline, icon::person, copy.navMyPage()},
    };
}

// The same five labels in the same order as destinations, used to relabel every nav form when the
// copy changes.
QStringList labels(const AppCopy& copy) {
    return {copy.notes(), copy.bible(), copy.bookmarks(), copy.navReadingChart(), copy.navMyPage()};
}

// The first page of a tab whose own screen comes with a later issue: its title, nothing more.
QWidget* placeholderPage(HomeTab tab, std::function<void()> switchProfile) {
    // The page owns its frame, bar and optional switcher; the title follows the copy through
    // AppCopyScope, so a language change retitles it without a rebuild.
    auto* page = new QWidget();
    const PageFrame frame = buildPageFrame(page, QStringLiteral("tab-page-") + homeTabName(tab), PageLead::menu);
    auto* layout = frame.column;
    auto* bar = frame.bar;
    QPushButton* switcher = nullptr;
    // The switch-profile button appears only on the My page placeholder and only when a callback
    // was given; otherwise switcher stays null and the copy lambda skips it.
    if (tab == HomeTab::myPage && switchProfile) {
        // My page proper comes later; switching profile is reachable from here meanwhile.
        switcher = new QPushButton(page);
        switcher->setObjectName(QStringLiteral("switch-profile"));
        switcher->setProperty("kind", QStringLiteral("outlined"));
        applyFont(switcher, 14, 500);
        QObject::connect(switcher, &QPushButton::clicked, page, [switchProfile] { switchProfile(); });
        auto* row = new QHBoxLayout();
        row->setContentsMargins(24, 24, 24, 24);
        row->addWidget(switcher);
        layout->addLayout(row);
    }
    layout->addStretch(1);
    // Runs again on every copy change; the bookmarks and reading chart cases set no title here.
    AppCopyScope::follow(page, [bar, tab, switcher](const AppCopy& copy) {
        switch (tab) {
            case HomeTab::notes:
                bar->setTitle(copy.notes());
                break;
            case HomeTab::bible:
                bar->setTitle(copy.bible());
                break;
            case HomeTab::bookmarks:
            case HomeTab::readingChart:
                break;
            case HomeTab::myPage:
                bar->setTitle(copy.myPage());
                break;
        }
        if (switcher) switcher->setText(copy.switchProfile());
    });
    return page;
}

}  // namespace

// Gives each tab a fixed name that goes into object names such as "tab-stack-bible" and
// "tab-page-bible".
QString homeTabName(HomeTab tab) {
    switch (tab) {
        case HomeTab::notes:
            return QStringLiteral("notes");
        case HomeTab::bible:
            return QStringLiteral("bible");
        case HomeTab::bookmarks:
            return QStringLiteral("bookmarks");
        case HomeTab::readingChart:
            return QStringLiteral("readingChart");
        case HomeTab::myPage:
            return QStringLiteral("myPage");
    }
    // Reached only for a value outside the five enumerators.
    return {};
}

// Order matters here: the nav forms, the divider and the Bible tab's stack must exist before the
// drawer, the copy hook and the first _layoutForSize, which touch all of them.
HomeScreen::HomeScreen(ProfileService& profiles, AuthService& auth, FirestoreSyncService& sync, AppSettings& settings,
                       bool admin, std::function<void()> onSwitchProfile, QWidget* parent)
    : QWidget(parent),
      _profiles(profiles),
      _auth(auth),
      _sync(sync),
      _settings(settings),
      _admin(admin),
      _onSwitchProfile(std::move(onSwitchProfile)),
      _tabArea(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("home-screen"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    const AppCopy copy = AppCopyScope::of(this);
    _tabArea->setObjectName(QStringLiteral("home-tabs"));
    // The menu scope sits on the tab area and opens the drawer; _layoutForSize enables it only on
    // narrow windows, where no rail is shown.
    _menuScope = new AppMenuScope(
        _tabArea, [this] { _openMenu(); }, true);
    _keyboardScope = new KeyboardScope(this, false, 0);

    // AppNav reports a position, and kHomeTabs turns it into a tab, e.g. index 2 selects
    // bookmarks.
    auto select = [this](int index) { _select(kHomeTabs[static_cast<size_t>(index)]); };
    auto openMenu = [this] { _openMenu(); };
    // All three forms are built up front and then only shown or hidden, so a change of width never
    // rebuilds the navigation.
    _rail = new AppNav(AppNav::Form::rail, destinations(copy), select, openMenu, this);
    _compactRail = new AppNav(AppNav::Form::compactRail, destinations(copy), select, openMenu, this);
    _bottomBar = new AppNav(AppNav::Form::bottomBar, destinations(copy), select, openMenu, this);
    _railDivider = new QWidget(this);
    _railDivider->setObjectName(QStringLiteral("rail-divider"));
    _railDivider->setProperty("role", QStringLiteral("divider"));
    _railDivider->setAttribute(Qt::WA_StyledBackground);
    _railDivider->setFixedWidth(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    row->addWidget(_rail);
    row->addWidget(_compactRail);
    row->addWidget(_railDivider);
    // The tab area takes all spare width beside whichever rail is shown.
    row->addWidget(_tabArea, 1);
    column->addLayout(row, 1);
    column->addWidget(_bottomBar);

    // Only the tab shown is built now; the others are built when first opened, so nothing but
    // the Bible tab stands between the window and the resumed chapter.
    _tabArea->setCurrentWidget(_ensureTab(_currentTab));

    // The drawer's two shortcuts go through _select, so they act like tapping those tabs, popping
    // to the first page when the tab is already current; the verse settings page is made on demand
    // in the language passed.
    _drawerContent = new AppDrawer(
        _profiles, _settings, _admin, [this] { _select(HomeTab::myPage); }, [this] { _select(HomeTab::readingChart); },
        [](UiLanguage language) -> QWidget* { return new VerseNotificationSettingsScreen(language); });
    _drawer = new DrawerOverlay(this, _drawerContent);
    _drawer->setObjectName(QStringLiteral("drawer-overlay"));

    AppCopyScope::follow(this, [this](const AppCopy&) { _applyCopy(); });
    // Each change on the bus triggers another attempt; _openPendingVerse returns at once while an
    // earlier one is still running.
    connect(&verseOpenBus(), &Observable::changed, this, &HomeScreen::_startPendingVerse);
    // A verse that arrived before the shell existed opens after its first frame.
    QTimer::singleShot(0, this, &HomeScreen::_startPendingVerse);
    // Narrow until the window gives the real width: the rail of a wide layout would otherwise
    // widen a narrow window at large text sizes before the first resize.
    resize(360, height());
    _layoutForSize();
}

HomeScreen::~HomeScreen() = default;

PageStack* HomeScreen::_ensureTab(HomeTab tab) {
    // A reference into _stacks, so assigning the new stack fills the slot; a filled slot returns
    // at once, so each tab is built at most once.
    PageStack*& stack = _stacks[static_cast<size_t>(indexOf(tab))];
    if (stack) return stack;
    stack = new PageStack(_tabArea);
    stack->setObjectName(QStringLiteral("tab-stack-") + homeTabName(tab));
    _tabArea->addWidget(stack);
    stack->setFirst(_tabPage(tab));
    return stack;
}

// Maps each tab to its screen; the My page tab gets the settings screen together with the
// profile-switch callback.
QWidget* HomeScreen::_tabPage(HomeTab tab) {
    if (tab == HomeTab::bible) return new BibleBooksScreen(_profiles, _auth, _sync, _settings, _admin);
    if (tab == HomeTab::notes) return new NotesScreen(_profiles);
    if (tab == HomeTab::bookmarks) return new BookmarksScreen(_profiles, _admin);
    if (tab == HomeTab::readingChart) return new ReadingChartScreen(_profiles, _admin);
    if (tab == HomeTab::myPage) return new SettingsScreen(_profiles, _auth, _sync, _settings, _admin, _onSwitchProfile);
    return placeholderPage(tab, std::function<void()>());
}

// Labels are replaced on all three forms, hidden ones too, so whichever form appears next is
// already current.
void HomeScreen::_applyCopy() {
    const AppCopy copy = AppCopyScope::of(this);
    for (AppNav* nav : {_rail, _compactRail, _bottomBar}) nav->setLabels(labels(copy), copy.menu());
}

// Only a real change propagates: the drawer always hears it, and among built tabs the first pages
// of Bible, bookmarks and reading chart do.
void HomeScreen::setAdmin(bool admin) {
    if (admin == _admin) return;
    _admin = admin;
    _drawerContent->setAdmin(admin);
    // Tabs not built yet take the flag when they are built.
    auto first = [this](HomeTab tab) -> QWidget* {
        PageStack* stack = _navigatorOf(tab);
        return stack ? stack->first() : nullptr;
    };
    // qobject_cast yields null both for an unbuilt tab and for a first page of another type, and
    // either way that call is skipped.
    if (auto* books = qobject_cast<BibleBooksScreen*>(first(HomeTab::bible))) books->setAdmin(admin);
    if (auto* marks = qobject_cast<BookmarksScreen*>(first(HomeTab::bookmarks))) marks->setAdmin(admin);
    if (auto* chart = qobject_cast<ReadingChartScreen*>(first(HomeTab::readingChart))) chart->setAdmin(admin);
}

// A width of 600 or more counts as wide: at 599 the bottom bar shows, at 600 a rail.
bool HomeScreen::isWide() const { return width() >= 600; }

void HomeScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _layoutForSize();
}

// Wide and at least 480 tall shows the full rail, wide and shorter shows the compact rail, and
// narrow shows the bottom bar unless the keyboard is up; e.g. 800×400 gives the compact rail plus
// divider, while 360×700 with the keyboard up shows no navigation.
void HomeScreen::_layoutForSize() {
    const bool wide = isWide();
    const bool compact = height() < 480;
    const bool keyboard = keyboardUp(this);
    // The keyboard scope learns whether a bottom inset exists and how large it is.
    _keyboardScope->update(platformBottomInset(this) > 0, platformBottomInset(this));
    _menuScope->update([this] { _openMenu(); }, !wide);
    _rail->setVisible(wide && !compact);
    _compactRail->setVisible(wide && compact);
    _railDivider->setVisible(wide);
    _bottomBar->setVisible(!wide && !keyboard);
    // Every form is marked, hidden ones too, so the right item is already highlighted when a
    // resize swaps forms.
    for (AppNav* nav : {_rail, _compactRail, _bottomBar}) nav->setCurrent(indexOf(_currentTab));
}

// Null for a tab never opened, so callers must check.
PageStack* HomeScreen::_navigatorOf(HomeTab tab) const { return _stacks[static_cast<size_t>(indexOf(tab))]; }

bool HomeScreen::_canPopInTab() const {
    PageStack* stack = _navigatorOf(_currentTab);
    return stack && stack->canPop();
}

// Tapping the current tab again returns its stack to the first page instead of switching. Another
// tab is built if needed, laid out again to move the highlight, and announced through tabChanged.
void HomeScreen::_select(HomeTab tab) {
    if (tab == _currentTab) {
        if (PageStack* stack = _navigatorOf(tab)) stack->popToFirst();
        return;
    }
    _currentTab = tab;
    _tabArea->setCurrentWidget(_ensureTab(tab));
    _layoutForSize();
    emit tabChanged(tab);
}

// Undoes the innermost thing first: an open drawer, then a page pushed in the current tab, then a
// non-Bible tab gives way to the Bible tab; on the Bible tab's first page with the drawer closed
// it does nothing.
void HomeScreen::_handleBack() {
    if (_drawer->isOpen()) {
        _drawer->dismiss();
        return;
    }
    if (_canPopInTab()) {
        _navigatorOf(_currentTab)->maybePop();
        return;
    }
    if (_currentTab != HomeTab::bible) _select(HomeTab::bible);
}

void HomeScreen::_openMenu() { _drawer->open(); }

// Pops the root stack until this shell or a page containing it is on top, or nothing more can pop,
// so the reader pushed next is what the person sees.
void HomeScreen::_bringToFront() {
    // Pages stacked over the shell (daily verse, copyright ...) and the menu give way to the verse.
    if (PageStack* root = PageStack::rootOf(this)) {
        while (root->canPop() && root->top() != this && !root->top()->isAncestorOf(this)) root->pop();
    }
    if (_drawer->isVisible()) _drawer->dismiss();
    QWidget* top = window();
    // A minimized window is restored before it is raised, so the verse actually becomes visible.
    if (top->isMinimized()) top->showNormal();
    top->raise();
    top->activateWindow();
}

void HomeScreen::_startPendingVerse() {
    // The QPointer lets the task find the shell already gone when it starts and then do nothing.
    runGuarded("Opening the verse", [self = QPointer<HomeScreen>(this)]() -> QCoro::Task<> {
        if (self) co_await self->_openPendingVerse();
    });
}

QCoro::Task<> HomeScreen::_openPendingVerse() {
    // One opening at a time; a verse posted meanwhile is picked up by the loop.
    if (_verseBusy) co_return;
    // The flag stays set across every await below, so a bus change during a translation switch
    // only feeds this loop.
    _verseBusy = true;
    QPointer<HomeScreen> self(this);
    VerseOpenBus& bus = verseOpenBus();
    // Each pass handles the verse at the head of the bus; the loop ends when the bus is empty or
    // the shell is gone.
    while (self && bus.pending()) {
        // Copied because the bus may hold a different verse after the awaits.
        const DailyVerse verse = *bus.pending();
        if (_currentTab != HomeTab::bible) _select(HomeTab::bible);
        BibleService& bible = BibleService::instance();
        const QString target = normalizeTranslation(verse.translation);
        // The saved setting and the loaded translation must both match the target; if either
        // differs, the switch runs.
        if (target != _settings.bibleTranslation() || target != bible.translationId()) {
            const QString previous = _settings.bibleTranslation();
            std::optional<AppError> failure;
            try {
                // The setting is saved first and then the translation loaded; a throw from either
                // lands in failure.
                co_await _settings.setBibleTranslation(target);
                co_await bible.useTranslation(target);
            } catch (const std::exception& e) {
                failure = toAppError(e);
            }
            // The shell can be deleted during the awaits, and nothing below may touch it then.
            if (!self) co_return;
            if (failure) {
                // The verse stays pending; the working translation stays the saved one.
                qCWarning(velorinLog).noquote() << "Switch for the verse failed:" << failure->what();
                // A detached task restores the previous translation; it receives the settings
                // pointer and the id as parameters, which its frame keeps, and logs a second
                // failure itself.
                [](AppSettings* settings, QString previous) -> QCoro::Task<> {
                    std::optional<QString> again;
                    try {
                        co_await settings->setBibleTranslation(previous);
                        co_await BibleService::instance().useTranslation(previous);
                    } catch (const std::exception& e) {
                        again = QString::fromUtf8(e.what());
                    }
                    if (again) qCWarning(velorinLog).noquote() << "Previous translation not restored:" << *again;
                }(&_settings, previous);
                SnackBar::show(this, AppCopyScope::of(this).failure(*failure));
                // Cleared before returning, so the next bus change can retry this verse, which is
                // still pending.
                _verseBusy = false;
                co_return;
            }
            // The shell is checked again after the switch; if a newer verse replaced this one, the
            // loop restarts on it and checks its translation next.
            if (!self) co_return;
            // A newer verse replaced this one during the switch: open that one instead.
            if (bus.pending() && !(*bus.pending() == verse)) continue;
        }
        // Taken only once its translation is ready, so a failed switch leaves the verse for a
        // later attempt.
        bus.take();
        _bringToFront();
        // The reader opens at the verse's book and chapter with that verse focused and its note
        // closed.
        ReaderRoute route;
        route.bookId = verse.book;
        route.chapter = verse.chapter;
        route.focusVerse = verse.number;
        route.profiles = &_profiles;
        route.admin = _admin;
        route.noteOpen = false;
        // The Bible stack exists: the constructor built it, since the shell starts on the Bible
        // tab.
        pushReader(_navigatorOf(HomeTab::bible), route);
    }
    // Touched only when the shell still exists.
    if (self) _verseBusy = false;
}

}  // namespace velorin
