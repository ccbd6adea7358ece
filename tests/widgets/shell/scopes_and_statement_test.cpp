#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/app_copy_scope.h"
#include "widgets/app_drawer.h"
#include "widgets/copyright_statement.h"

using namespace velorin;

TEST(AppMenuScope, TellsDependantsOnlyWhenTheButtonComesOrGoes) {
    QWidget host;
    int opened = 0;
    auto* scope = new AppMenuScope(&host, [&] { ++opened; }, true);
    QSignalSpy changes(scope, &AppMenuScope::changed);
    // Updating with the same visibility swaps the callback without emitting changed. openMenu then
    // runs the new callback, so opened becomes 10, not 11.
    scope->update([&] { opened += 10; }, true);
    EXPECT_EQ(changes.count(), 0);
    scope->openMenu();
    EXPECT_EQ(opened, 10);
    // Turning the button off changes what dependants show, so changed fires once.
    scope->update([&] { ++opened; }, false);
    EXPECT_EQ(changes.count(), 1);
}

TEST(AppMenuScope, MenuButtonFollowsTheScopeAboveItsPage) {
    QWidget host;
    host.resize(400, 300);
    int opened = 0;
    auto* scope = new AppMenuScope(&host, [&] { ++opened; }, true);
    // The Mongolian copy scope supplies the button's tooltip text.
    new AppCopyScope(&host, AppCopy(UiLanguage::mn));
    // The page is built first and moved under the scope later, as pages pushed on a stack are.
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    QToolButton* button = appMenuButton(page);
    layout->addWidget(button);
    // The button is made before its page has the scope above it, so it has to find the scope once
    // the page is reparented and shown.
    page->setParent(&host);
    host.show();
    EXPECT_EQ(button->objectName(), "app-menu-button");
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Цэс"));
    button->click();
    EXPECT_EQ(opened, 1);
    // A scope update with false hides the button that is already shown.
    scope->update([&] { ++opened; }, false);
    EXPECT_FALSE(button->isVisible());
    // With no scope above it there is no menu button.
    QWidget alone;
    QToolButton* orphan = appMenuButton(&alone);
    alone.show();
    // A button made under a host with no scope stays hidden after showing.
    EXPECT_FALSE(orphan->isVisible());
}

TEST(CopyrightStatement, ReadsTheSameInEveryLanguageAndOnlyTheLegalTextIsSelectable) {
    QStringList renderings;
    for (UiLanguage language : {UiLanguage::en, UiLanguage::mn, UiLanguage::ko}) {
        QWidget host;
        new AppCopyScope(&host, AppCopy(language));
        auto* statement = new CopyrightStatement(true, &host);
        QStringList texts;
        // All label texts of one rendering are joined with '|' so that whole renderings can be
        // compared as strings.
        for (QLabel* label : statement->findChildren<QLabel*>()) texts << label->text();
        renderings << texts.join(QLatin1Char('|'));
        for (QLabel* label : statement->findChildren<QLabel*>()) {
            // Only the two labels named as the Mongolian and English legal texts may be
            // selectable; every other label must not be.
            const bool legal = label->objectName() == "copyright-mongolian" || label->objectName() == "copyright-english";
            EXPECT_EQ(bool(label->textInteractionFlags() & Qt::TextSelectableByMouse), legal)
                << label->text().left(30).toStdString();
        }
        auto* mongolian = statement->findChild<QLabel*>(QStringLiteral("copyright-mongolian"));
        ASSERT_TRUE(mongolian);
        EXPECT_TRUE(mongolian->text().contains(QStringLiteral("© Kestrova, 1989, 1990, 1992, 2015")));
        EXPECT_TRUE(mongolian->text().contains(QStringLiteral("И-мэйл хаяг: ")));
        EXPECT_TRUE(statement->findChild<QLabel*>(QStringLiteral("copyright-contact-email")));
    }
    // Equal joins for English, Mongolian and Korean mean the statement does not change with the
    // interface language.
    EXPECT_EQ(renderings[0], renderings[1]);
    EXPECT_EQ(renderings[0], renderings[2]);
}
