// A snack bar looks the same wherever it is shown from: a page of the root, or the host's own
// window, which the link dialog answers in after linking from My page.
#include <gtest/gtest.h>

#include <QCoroTask>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "l10n/app_copy.h"
#include "platform/memory_preference_store.h"
#include "screens/accounts/account_link_dialog.h"
#include "services/profile_service.h"
#include "support/dialog_gallery.h"
#include "support/widget_support.h"
#include "widgets/overlay.h"

using namespace velorin;

namespace {

// The colour a person sees at the bar's leading inner edge, beside its text.
QColor seenBehind(QWidget& window, const SnackBar* bar) {
    const QPoint spot = bar->mapTo(&window, QPoint(6, bar->height() / 2));
    return QColor(window.grab().toImage().pixel(spot * window.devicePixelRatio()));
}

TEST(SnackBarLook, TheMessageAfterLinkingLooksAsTheReadersMessage) {
    for (const ThemeData& theme : {AppTheme::lightTheme(), AppTheme::darkTheme()}) {
        SCOPED_TRACE(theme.brightness == Brightness::dark ? "dark" : "light");
        // The host's window carries no style of the program; the root inside it does.
        QWidget host;
        host.resize(480, 800);
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        auto* root = new QWidget(&host);
        column->addWidget(root);
        markOverlayHost(root);
        test::dressAsRoot(root, theme, 18, UiLanguage::en);
        auto* page = new QWidget(root);
        page->setProperty("page", true);
        page->setAttribute(Qt::WA_StyledBackground);
        (new QVBoxLayout(root))->addWidget(page);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

        // The reader shows its messages from its page.
        SnackBar* fromReader = SnackBar::show(page, QStringLiteral("Copied Psalm 23:1"));
        ASSERT_TRUE(test::waitUntil([&] { return fromReader->isVisible(); }));
        const QColor readers = seenBehind(host, fromReader);
        EXPECT_EQ(readers.rgb(), theme.snackBackground.rgb());
        delete fromReader;

        platform::MemoryPreferenceStore store;
        ProfileService profiles(store);
        std::optional<UserProfile> ruth;
        QCoro::waitFor([&]() -> QCoro::Task<> {
            ruth = co_await profiles.createProfile(QStringLiteral("Ruth"));
            co_await profiles.selectProfile(ruth->id());
        }());
        LinkActions actions;
        actions.config = [] { return FirebaseConfig{true, QStringLiteral("demo-velorin"), std::nullopt}; };
        actions.signIn = [](QString, QString) -> QCoro::Task<AuthResult> { co_return AuthResult::succeeded(); };
        actions.linkProfile = []() -> QCoro::Task<LinkResult> { co_return LinkResult::ok(); };
        QDialog* dialog = showAccountLinkDialog(actions, page, *ruth, profiles);
        ASSERT_TRUE(test::waitUntil([&] { return dialog->isVisible(); }));
        test::findKey<QLineEdit>(dialog, "linkEmail")->setText(QStringLiteral("ruth@example.mn"));
        test::findKey<QLineEdit>(dialog, "linkPassword")->setText(QStringLiteral("secret1"));
        ASSERT_TRUE(test::tap(dialog, "linkWithEmail"));
        SnackBar* linked = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (linked = SnackBar::current(page)) && linked->isVisible(); }));
        EXPECT_EQ(linked->text(), AppCopy(UiLanguage::en).linkedNotes());
        EXPECT_EQ(linked->parentWidget(), root);
        EXPECT_EQ(seenBehind(host, linked).rgb(), readers.rgb());
        delete linked;
    }
}

// A window without the program's style sheet still gets the bar's own colours.
TEST(SnackBarLook, ABareWindowShowsTheThemesBar) {
    QWidget window;
    window.resize(480, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    setCurrentTheme(AppTheme::lightTheme());
    SnackBar* bar = SnackBar::show(&window, QStringLiteral("Saved."));
    ASSERT_TRUE(test::waitUntil([&] { return bar->isVisible(); }));
    EXPECT_EQ(seenBehind(window, bar).rgb(), AppTheme::lightTheme().snackBackground.rgb());
    delete bar;
}

}  // namespace
