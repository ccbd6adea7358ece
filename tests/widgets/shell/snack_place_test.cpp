// In a narrow window the bottom navigation bar stays in sight under a message: the one after
// linking an account from My page, and the reader's.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "l10n/app_copy.h"
#include "screens/accounts/account_link_dialog.h"
#include "screens/home_screen.h"
#include "support/large_profile.h"
#include "support/returning_user_app.h"
#include "support/widget_support.h"
#include "velorin_app.h"
#include "widgets/overlay.h"

using namespace velorin;
using Kind = VelorinApp::ScreenKind;

namespace {

// The fixture adds nothing of its own and uses the base fixture's prefs and app members.
class SnackPlace : public test::ReturningUserApp {};

TEST_F(SnackPlace, AMessageSitsAboveTheBottomBar) {
    const UserProfile profile = test::writeLargeProfile(*prefs, 4);
    app = new VelorinApp(false);
    // A 480 × 800 window is narrow enough for the bottom navigation bar to show.
    app->resize(480, 800);
    app->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->screenKind() == Kind::home; }, 5000));
    QWidget* bar = test::waitForKey<QWidget>(app, QStringLiteral("app-bottom-nav"));
    ASSERT_TRUE(bar);
    // The snack's bottom edge and the bar's top edge are both mapped into app coordinates. For
    // example, a bar top at y 740 passes a snack ending at 740 and fails one ending at 741.
    auto clearOfBar = [&](SnackBar* snack) {
        return snack->mapTo(app, QPoint(0, snack->height())).y() <= bar->mapTo(app, QPoint(0, 0)).y();
    };

    // The reader, open at the profile's last place, says what a bookmark did.
    ASSERT_TRUE(test::tap(app, QStringLiteral("nav-bible")));
    // The verse must exist before it can be tapped, because the reader fills in its verses after
    // the tab opens.
    ASSERT_TRUE(test::waitUntil([&] { return static_cast<bool>(test::findVerse(app, QStringLiteral("verse-1"))); }));
    ASSERT_TRUE(test::tapVerse(app, QStringLiteral("verse-1")));
    ASSERT_TRUE(test::tap(app, QStringLiteral("verse-bookmark")));
    SnackBar* snack = nullptr;
    // The assignment inside the lambda keeps the found bar in snack for the checks that follow.
    ASSERT_TRUE(test::waitUntil([&] { return (snack = SnackBar::current(app)) && snack->isVisible(); }));
    EXPECT_TRUE(clearOfBar(snack)) << qPrintable(snack->text());
    // Deleting the bookmark message means the next wait finds only the message left by linking.
    delete snack;

    // My page links the profile; the dialog closes and its message shows for 4 s.
    ASSERT_TRUE(test::tap(app, QStringLiteral("nav-myPage")));
    QWidget* myPage = test::waitForKey<QWidget>(app, QStringLiteral("my-page-scroll"));
    ASSERT_TRUE(myPage);
    LinkActions actions;
    // Config, sign-in and linking are replaced with ones that succeed at once, so the dialog
    // closes without reaching any service.
    actions.config = [] { return FirebaseConfig{true, QStringLiteral("demo-velorin"), std::nullopt}; };
    actions.signIn = [](QString, QString) -> QCoro::Task<AuthResult> { co_return AuthResult::succeeded(); };
    actions.linkProfile = []() -> QCoro::Task<LinkResult> { co_return LinkResult::ok(); };
    QDialog* dialog = showAccountLinkDialog(actions, myPage, profile, app->profiles());
    ASSERT_TRUE(test::waitUntil([&] { return dialog->isVisible(); }));
    test::findKey<QLineEdit>(dialog, QStringLiteral("linkEmail"))->setText(QStringLiteral("ruth@example.mn"));
    test::findKey<QLineEdit>(dialog, QStringLiteral("linkPassword"))->setText(QStringLiteral("secret1"));
    ASSERT_TRUE(test::tap(dialog, QStringLiteral("linkWithEmail")));
    ASSERT_TRUE(test::waitUntil([&] { return (snack = SnackBar::current(app)) && snack->isVisible(); }));
    // The message must be the English copy for linked notes.
    EXPECT_EQ(snack->text(), AppCopy(UiLanguage::en).linkedNotes());
    // The bar stays visible while the message is shown.
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(clearOfBar(snack));
}

}  // namespace
