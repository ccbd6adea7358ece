#pragma once
// The main screen once a profile is active: five tabs, each with its own page stack that
// survives tab switches; a side rail on wide windows and a bottom bar on narrow ones; the
// drawer; the back rule; and the verse that the verse-open bus carries.
#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

#include "screens/reader_route.h"

class QStackedWidget;

namespace velorin {

class AppDrawer;
class AppMenuScope;
class AppNav;
class AppSettings;
class AuthService;
class DrawerOverlay;
class FirestoreSyncService;
class KeyboardScope;
class PageStack;
class ProfileService;

enum class HomeTab { notes, bible, bookmarks, readingChart, myPage };
inline constexpr std::array<HomeTab, 5> kHomeTabs{HomeTab::notes, HomeTab::bible, HomeTab::bookmarks,
                                                  HomeTab::readingChart, HomeTab::myPage};
QString homeTabName(HomeTab tab);

class HomeScreen : public QWidget {
    Q_OBJECT
public:
    HomeScreen(ProfileService& profiles, AuthService& auth, FirestoreSyncService& sync, AppSettings& settings,
               bool admin, std::function<void()> onSwitchProfile, QWidget* parent = nullptr);
    ~HomeScreen() override;

    HomeTab currentTab() const { return _currentTab; }
    bool admin() const { return _admin; }
    void setAdmin(bool admin);

    void _select(HomeTab tab);
    void _handleBack();
    void _openMenu();
    // The stack of a tab; none while that tab has never been opened.
    PageStack* _navigatorOf(HomeTab tab) const;
    bool _canPopInTab() const;
    // Opens the verse waiting on the verse-open bus in the reader on the Bible tab.
    QCoro::Task<> _openPendingVerse();

    DrawerOverlay* drawer() const { return _drawer; }
    bool isWide() const;

signals:
    void tabChanged(velorin::HomeTab tab);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The tab's stack, built with its first page on first use.
    PageStack* _ensureTab(HomeTab tab);
    QWidget* _tabPage(HomeTab tab);
    void _layoutForSize();
    void _startPendingVerse();
    // Shows the shell's Bible tab in front: pages over the shell close, the window comes up.
    void _bringToFront();
    void _applyCopy();

    ProfileService& _profiles;
    AuthService& _auth;
    FirestoreSyncService& _sync;
    AppSettings& _settings;
    bool _admin;
    std::function<void()> _onSwitchProfile;

    HomeTab _currentTab = HomeTab::bible;
    std::array<PageStack*, 5> _stacks{};
    QStackedWidget* _tabArea;
    AppNav* _rail = nullptr;
    AppNav* _compactRail = nullptr;
    QWidget* _railDivider = nullptr;
    AppNav* _bottomBar = nullptr;
    AppMenuScope* _menuScope;
    KeyboardScope* _keyboardScope;
    DrawerOverlay* _drawer;
    AppDrawer* _drawerContent;
    bool _verseBusy = false;
};

}  // namespace velorin
