/*
 * Turns a bare widget into a full page. It sets the automation key (only if one is given), the
 * page background property and a margin-free column, then puts an app bar on top whose leading
 * control is either the menu button or a back button.
 */
#include "widgets/page_frame.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "widgets/app_bar.h"
#include "widgets/app_drawer.h"

namespace velorin {

PageFrame buildPageFrame(QWidget* page, const QString& key, PageLead lead, const QString& title) {
    if (!key.isEmpty()) page->setObjectName(key);
    page->setProperty("page", true);
    page->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new AppBar(title, page);
    if (lead == PageLead::menu)
        bar->setLeading(appMenuButton(bar));
    else
        bar->addBackButton();
    column->addWidget(bar);
    return {column, bar};
}

}  // namespace velorin
