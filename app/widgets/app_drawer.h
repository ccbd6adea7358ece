#pragma once
// The home shell's side menu, and the app menu scope through which tab pages reach it.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "l10n/languages.h"

class QDialog;
class QToolButton;
class QVBoxLayout;

namespace velorin {

class AppSettings;
class ProfileService;
class ShownRefresh;

// A simple dialog of radio rows (pairs of automation key and title), shown at once; `choose` runs
// with the picked row's index once it closed.
QDialog* choiceDialog(QWidget* parent, const QString& key, const QString& title,
                      const QList<std::pair<QString, QString>>& rows, int current, std::function<void(int)> choose);

// Given by the home shell to the pages below it: how to open the menu, and whether the pages
// show a menu button (narrow windows; wide ones have the rail's).
class AppMenuScope : public QObject {
    Q_OBJECT
public:
    AppMenuScope(QWidget* host, std::function<void()> openMenu, bool showMenuButton);

    bool showMenuButton() const { return _showMenuButton; }
    void openMenu() const;
    // Dependants hear of a change only when showMenuButton differs; a new openMenu alone is silent.
    void update(std::function<void()> openMenu, bool showMenuButton);

    static AppMenuScope* maybeOf(const QWidget* place);

signals:
    void changed();

private:
    std::function<void()> _openMenu;
    bool _showMenuButton;
};

// The menu button of a tab page's app bar (key "app-menu-button"): shown only while the scope
// above says so; it opens the menu.
QToolButton* appMenuButton(QWidget* context);

class AppDrawer : public QWidget {
    Q_OBJECT
public:
    // Makes the daily-verse page in a language (a screen, which the home shell provides).
    using DailyVersePage = std::function<QWidget*(UiLanguage language)>;

    AppDrawer(ProfileService& profiles, AppSettings& settings, bool admin, std::function<void()> openMyPage,
              std::function<void()> openReadingChart, DailyVersePage dailyVersePage, QWidget* parent = nullptr);
    ~AppDrawer() override;

    void setAdmin(bool admin);
    // The drawer's language: the saved one, English when none; Korean only for the administrator.
    UiLanguage language() const;

    // Closes the drawer, then pushes a page keyed "menu-page" on the stack that holds the shell.
    void _push(QWidget* page);
    void _closeThen(const std::function<void()>& callback);
    void _chooseLanguage();
    void _chooseTranslation();

private:
    struct Shown;
    Shown _shownNow() const;
    void _rebuild();
    void _close();

    ProfileService& _profiles;
    AppSettings& _settings;
    bool _admin;
    std::function<void()> _openMyPage;
    std::function<void()> _openReadingChart;
    DailyVersePage _dailyVersePage;
    QWidget* _content = nullptr;
    QVBoxLayout* _column;
    std::unique_ptr<Shown> _shown;  // what the rows were built from
    ShownRefresh* _refresher;
};

}  // namespace velorin
