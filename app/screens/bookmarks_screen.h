#pragma once
// The bookmarks tab's first page: the active profile's bookmarks (newest first, with a preview
// of the verse, swiped away to delete) and its highlights grouped by colour, on two tabs. A row
// opens the reader at its passage once the passage is known to exist in the current index.
// The lists follow the profile and the translation; while the page is hidden it only notes that
// something changed and catches up when shown.
#include <QPointer>
#include <QWidget>
#include <optional>

#include "models/profile_records.h"

class QStackedWidget;
class QTabBar;

namespace velorin {

class AppBar;
class BookmarkListModel;
class ProfileService;
class SwipeListView;
class TextScaleService;
class UnderlineListModel;

class BookmarksScreen : public QWidget {
    Q_OBJECT
public:
    BookmarksScreen(ProfileService& profiles, bool admin, QWidget* parent = nullptr);

    void setAdmin(bool admin) { _admin = admin; }
    int currentTab() const;

    // Opens the reader at the passage when the current index holds it; otherwise says that the
    // chapter cannot be opened.
    void _navigateToVerse(const QString& bookId, int chapter, std::optional<QString> verse);

    SwipeListView* bookmarkList() const { return _bookmarkView; }
    SwipeListView* highlightList() const { return _underlineView; }

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void _refresh();
    void _updateTabs();
    void _followTextScale();
    void _buildEmptyStates();
    void _removeUnderline(const VerseReference& ref);

    ProfileService& _profiles;
    bool _admin;
    QPointer<TextScaleService> _scale;

    AppBar* _bar;
    QTabBar* _tabs;
    QStackedWidget* _pages;
    QStackedWidget* _bookmarkPage;
    QStackedWidget* _underlinePage;
    BookmarkListModel* _bookmarkModel;
    UnderlineListModel* _underlineModel;
    SwipeListView* _bookmarkView;
    SwipeListView* _underlineView;
};

}  // namespace velorin
