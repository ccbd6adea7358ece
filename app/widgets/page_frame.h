#pragma once
// The frame that full pages share: the page's automation key, the page background from the
// theme, a column without margins, and the app bar on top whose leading button is the menu
// button (a tab's first page) or a back arrow (a pushed page). UI thread only.
#include <QString>

class QVBoxLayout;
class QWidget;

namespace velorin {

class AppBar;

enum class PageLead { menu, back };

struct PageFrame {
    QVBoxLayout* column;  // the bar is its first item; the page adds the rest
    AppBar* bar;
};

// Lays `page` out as a page; an empty key leaves its object name as it is.
PageFrame buildPageFrame(QWidget* page, const QString& key, PageLead lead, const QString& title = QString());

}  // namespace velorin
