#pragma once
// The Bible tab's first page: the books of the current translation in two testament tabs, the
// continue-reading banner, the account prompt and the translation's copyright line. Opens the
// reader at the last position once, when first loaded.
#include <QCoroTask>
#include <QWidget>

#include "models/bible.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace velorin {

class AppBar;
struct ReaderRoute;
class AppSettings;
class AuthService;
class BibleService;
class FirestoreSyncService;
class ProfileService;
class ShownRefresh;
class Spinner;
class StatePage;

class BibleBooksScreen : public QWidget {
    Q_OBJECT
public:
    BibleBooksScreen(ProfileService& profiles, AuthService& auth, FirestoreSyncService& sync, AppSettings& settings,
                     bool admin, QWidget* parent = nullptr);

    void setAdmin(bool admin) { _admin = admin; }
    bool isLoading() const { return _loading; }
    bool hasFailed() const { return _failed; }
    int currentTestament() const;

    QCoro::Task<> _loadBible();
    void _resumeLastPlace();
    ReaderRoute _routeTo(const QString& bookId, int chapter) const;
    void _resumeReader(const QString& bookId, int chapter);
    void _navigateToReader(const QString& bookId, int chapter);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _startLoad();
    // Brings the page in line with the stores and the text service; only run while shown.
    void _refresh();
    void _rebuildLists();
    void _updateBanner();
    void _updateTabs();
    void _showChapterPicker(const BookMeta& book);
    bool _accountPromptVisible() const;
    void _updateAccountPrompt();
    void _fitLists();

    ProfileService& _profiles;
    AuthService& _auth;
    FirestoreSyncService& _sync;
    AppSettings& _settings;
    bool _admin;
    BibleService& _bible;
    bool _loading = true;
    bool _failed = false;
    bool _resumed = false;
    bool _resumeQueued = false;  // the resumed reader is about to cover the page
    bool _listsStale = false;    // the text service changed since the lists were built
    QStringList _listBooks;      // the books the lists were built for
    ShownRefresh* _refresher;

    AppBar* _bar;
    QTabBar* _tabs;
    QStackedWidget* _body;  // spinner, error, or the loaded content
    QWidget* _spinnerPage;
    StatePage* _errorPage;
    QWidget* _content;
    // Prompt, banner, lists and copyright line; it scrolls as one only when the prompt and the
    // banner (large text, a low window) would leave the lists less than half its height.
    QScrollArea* _page;
    QWidget* _accountPrompt;  // holds the guide while it is shown
    QPushButton* _banner;
    QLabel* _bannerTitle;
    QLabel* _bannerPassage;
    QStackedWidget* _lists;
    QLabel* _copyright;
};

}  // namespace velorin
