#pragma once
// The bookmarks tab's first page: the active profile's bookmarks (newest first, with a preview
// of the verse, swiped away to delete) and its highlights grouped by colour, on two tabs. A row
// opens the reader at its passage once the passage is known to exist in the current index.
// Lists are rebuilt when the profile's bookmarks or highlights or the translation change.
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <optional>

#include "models/profile_records.h"

class QLabel;
class QScrollArea;
class QStackedWidget;
class QTabBar;

namespace velorin {

class AppBar;
class ProfileService;

class BookmarksScreen : public QWidget {
    Q_OBJECT
public:
    BookmarksScreen(ProfileService& profiles, bool admin, QWidget* parent = nullptr);

    void setAdmin(bool admin) { _admin = admin; }
    int currentTab() const;

    // Opens the reader at the passage when the current index holds it; otherwise says that the
    // chapter cannot be opened.
    void _navigateToVerse(const QString& bookId, int chapter, std::optional<QString> verse);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _scheduleRebuild(bool force = false);
    void _rebuild();
    QWidget* _bookmarksList(const QList<Bookmark>& bookmarks);
    QWidget* _underlinesList(const QList<Underline>& underlines);
    void _updateTabs();

    ProfileService& _profiles;
    bool _admin;
    bool _dirty = true;
    QList<Bookmark> _shownBookmarks;
    QList<Underline> _shownUnderlines;
    QSet<int> _expanded;  // highlight colours whose group is open

    AppBar* _bar;
    QTabBar* _tabs;
    QStackedWidget* _pages;
    QScrollArea* _bookmarkScroll;
    QScrollArea* _underlineScroll;
};

}  // namespace velorin
