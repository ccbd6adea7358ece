// Signing in again, the sentence for an account deleted elsewhere, the link dialog in the
// program's theme and the account prompt of the Bible books tab, driven by their keys.
#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QTest>

#include "app_platform.h"
#include "l10n/app_copy.h"
#include "l10n/auth_copy.h"
#include "platform/cloud_core.h"
#include "platform/memory_preference_store.h"
#include "platform/plugin_registry.h"
#include "screens/accounts/account_link_dialog.h"
#include "screens/accounts/sign_in_again_dialog.h"
#include "screens/bible_books_screen.h"
#include "screens/my_page.h"
#include "screens/profile_selection_screen.h"
#include "services/app_settings.h"
#include "services/bible_service.h"
#include "services/profile_service.h"
#include "support/test_assets.h"
#include "support/test_support.h"
#include "support/widget_support.h"
#include "theme/app_theme.h"
#include "theme/text_scale_service.h"
#include "unit/services/cloud/fake_cloud.h"
#include "widgets/app_copy_scope.h"
#include "widgets/overlay.h"

using namespace velorin;
using namespace std::chrono_literals;
using test::findKey;
using test::tap;
using test::waitForKey;
using test::waitUntil;

namespace {

// Each test gets a fresh registry with an in-memory preference store and test assets, installed as
// the platform registry. It also gets a shown 900x800 window that parents the screens under test,
// and a created and selected profile held in ruth.
class AccountFate : public ::testing::Test {
protected:
    void SetUp() override {
        // The preference plugin and assets are registered before the registry is installed, so
        // anything reading it later finds both.
        registry.registerPlugin(platform::PluginKind::Preferences, prefsPtr);
        registry.setAssetBundle(bundle);
        setPlatformRegistry(&registry);
        window = std::make_unique<QWidget>();
        window->resize(900, 800);
        window->show();
        // test::await drives the coroutine to its result, so ruth holds a real id before it is
        // selected.
        ruth = test::await(profiles.createProfile(QStringLiteral("ruth")));
        test::await(profiles.selectProfile(ruth.id()));
    }
    void TearDown() override {
        // The window goes first and queued deleteLater calls are flushed while the registry is
        // still installed. After that, the services declared as members are destroyed with the
        // fixture.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setPlatformRegistry(nullptr);
    }

    // The sign-in and sync services over fake clients, with `uid` signed in (none: nobody).
    void startCloud(std::optional<QString> uid) {
        if (uid) fakeAuth->user = test::SyncFakeAuth::userOf(*uid, *uid + QStringLiteral("@mail.test"));
        // AuthService and FirestoreSyncService both get the very fakeAuth and store the tests
        // later drive directly, for instance by emitting sessionEnded. Any fake subclass must
        // therefore be put in fakeAuth before this runs.
        auto app = std::make_shared<platform::CloudApp>();
        app->name = QStringLiteral("[DEFAULT]");
        app->options.projectId = QStringLiteral("demo-velorin");
        app->auth = fakeAuth;
        app->firestore = store;
        // Both initializations are awaited, so their state is settled before any screen is built.
        test::await(auth.initialize(app));
        test::await(sync.initialize(store, fakeAuth));
    }
    void linkRuthTo(const QString& uid) {
        // copyWith sets only the named fields. Ruth's id and name stay the same.
        ruth = ruth.copyWith({.linkedAccountId = uid, .linkedAccountEmail = uid + QStringLiteral("@mail.test")});
        test::await(profiles.updateProfile(ruth));
        // The store gets an empty users/uid document, as a linked account with data would have.
        store->documents.insert(QStringLiteral("users/") + uid, platform::Fields::object());
    }

    // Operations that record what was sent and answer `answers` in turn.
    SignInAgainActions fakes() {
        SignInAgainActions a;
        // Each action records its call in sent before answering. A test can then check both what
        // was submitted and that nothing was sent.
        a.withEmail = [this](QString email, QString password) -> QCoro::Task<AuthResult> {
            sent << QStringLiteral("email:") + email + QLatin1Char(':') + password;
            co_return next();
        };
        a.withGoogle = [this]() -> QCoro::Task<AuthResult> {
            sent << QStringLiteral("google");
            co_return next();
        };
        return a;
    }
    AuthResult next() {
        // Once answers is empty, every further call succeeds. A row that queues no answer
        // therefore still succeeds if the dialog sends.
        if (answers.isEmpty()) return AuthResult::succeeded();
        return answers.takeFirst();
    }
    QString shown(const QString& key) {
        auto* label = findKey<QLabel>(window.get(), key);
        // A hidden label counts as not shown and yields an empty string, so it compares equal to
        // QString().
        return label && label->isVisible() ? label->text() : QString();
    }
    QString snack() {
        SnackBar* bar = SnackBar::current(window.get());
        // With no bar showing, the result is empty text, which tests read as "nothing was said".
        return bar ? bar->text() : QString();
    }

    // Declaration order matters: profiles and settings bind to the store held by prefsPtr, and
    // sync binds to profiles. Each is therefore declared after what it uses, and destroyed before
    // it.
    platform::PluginRegistry registry;
    std::shared_ptr<platform::MemoryPreferenceStore> prefsPtr = std::make_shared<platform::MemoryPreferenceStore>();
    std::shared_ptr<test::TestAssets> bundle = std::make_shared<test::TestAssets>();
    ProfileService profiles{*prefsPtr};
    AppSettings settings{*prefsPtr};
    std::shared_ptr<test::SyncFakeAuth> fakeAuth = std::make_shared<test::SyncFakeAuth>();
    std::shared_ptr<test::SyncFakeStore> store = std::make_shared<test::SyncFakeStore>();
    AuthService auth;
    FirestoreSyncService sync{profiles};
    std::unique_ptr<QWidget> window;
    // Empty until SetUp creates the profile. linkRuthTo replaces it with the linked copy.
    UserProfile ruth{QString(), std::nullopt};
    // Every fakes() result appends to sent and reads from answers, so tests clear both between
    // rows.
    QStringList sent;
    QList<AuthResult> answers;
};

// Each row types a password, queues at most one answer and submits. On success the dialog closes
// and runs the resume callback exactly once. Otherwise the error shows, the callback never runs,
// and the test rejects the dialog itself.
TEST_F(AccountFate, TheSignInAgainDialogSignsTheShownAccountInAndTheWaitingActionGoesOn) {
    const struct {
        const char* what;
        QString password;
        std::optional<AuthResult> answer;
        QString error;  // empty: the dialog closed and the action went on
    } rows[] = {
        {"short password", "123", std::nullopt, "Enter an email and a password of at least 6 characters."},
        {"wrong password", "123456", AuthResult::failure("wrong-password"), AppCopy().authError("wrong-password")},
        {"another account", "123456", AuthResult::failure("other-account"), AuthCopy().otherAccount()},
        {"no network", "123456", AuthResult::failure("network-request-failed"),
         AppCopy().authError("network-request-failed")},
        {"success", "123456", AuthResult::succeeded(), QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        sent.clear();
        answers.clear();
        // The short-password row queues nothing, because the dialog refuses before any action is
        // called.
        if (row.answer) answers << *row.answer;
        int resumed = 0;
        // The final callback is the waiting action. It counts into resumed only after a successful
        // sign-in.
        showSignInAgainDialog(fakes(), window.get(), QStringLiteral("ruth@mail.test"), QStringLiteral("Why"),
                              [&] { ++resumed; });
        ASSERT_TRUE(waitForKey(window.get(), QStringLiteral("sign-in-again-dialog")));
        EXPECT_EQ(shown(QStringLiteral("signInAgainAccount")), "Sign in as ruth@mail.test.");
        EXPECT_EQ(shown(QStringLiteral("signInAgainReason")), "Why");
        findKey<QLineEdit>(window.get(), QStringLiteral("signInAgainPassword"))->setText(row.password);
        ASSERT_TRUE(tap(window.get(), QStringLiteral("signInAgainSubmit")));
        if (row.error.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return resumed == 1; }));
            // The dialog's removal can lag behind the callback, so its absence is polled.
            EXPECT_TRUE(waitUntil([&] { return !findKey<QDialog>(window.get(), "sign-in-again-dialog"); }));
            EXPECT_EQ(sent, QStringList{"email:ruth@mail.test:123456"});
            continue;
        }
        // The error text arrives after the awaited action, so it is polled. On failure, the
        // message prints what was actually shown.
        ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("signInAgainError")) == row.error; }))
            << shown(QStringLiteral("signInAgainError")).toStdString();
        EXPECT_EQ(resumed, 0);
        // Below 6 characters the dialog rejects the form locally and calls nothing. Otherwise
        // exactly one email attempt is recorded: "123" gives 0 and "123456" gives 1.
        EXPECT_EQ(sent.size(), row.password.size() < 6 ? 0 : 1);
        // Rejecting and flushing deferred deletes removes this row's dialog, so the next row's
        // waitForKey cannot find it.
        findKey<QDialog>(window.get(), QStringLiteral("sign-in-again-dialog"))->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // An account without an address (Google only) and the Mongolian interface.
    new AppCopyScope(window.get(), AppCopy(UiLanguage::mn));
    // With no address given, the password field is hidden and only the other sign-in button is
    // left to use.
    showSignInAgainDialog(fakes(), window.get(), QString(), QString());
    ASSERT_TRUE(waitForKey(window.get(), QStringLiteral("sign-in-again-dialog")));
    EXPECT_EQ(shown(QStringLiteral("signInAgainTitle")), QString::fromUtf8("Дахин нэвтрэх"));
    EXPECT_FALSE(findKey<QLineEdit>(window.get(), QStringLiteral("signInAgainPassword"))->isVisible());
    sent.clear();
    ASSERT_TRUE(tap(window.get(), QStringLiteral("signInAgainGoogle")));
    // That action runs as a coroutine, so its record is awaited rather than checked at once.
    EXPECT_TRUE(waitUntil([&] { return sent == QStringList{"google"}; }));
}

// The profile is linked to x while anon is signed in. My page therefore shows the paused line,
// offers to sign in again to x and hides deletion.
TEST_F(AccountFate, ALinkedProfileWhoseAccountIsNotSignedInOffersToSignInAgain) {
    linkRuthTo(QStringLiteral("x"));
    startCloud(QStringLiteral("anon"));
    // The empty lambda is the callback the deletion test counts after a successful delete. It is
    // unused here.
    auto* page = new SettingsScreen(
        profiles, auth, sync, settings, false, [] {}, window.get());
    QString askedFor;
    // signInAgainFor replaces the real actions. It receives the uid to sign in again, which is
    // recorded in askedFor.
    page->signInAgainFor = [&](QString uid) {
        askedFor = uid;
        return fakes();
    };
    page->resize(window->size());
    page->show();
    EXPECT_EQ(findKey<QLabel>(page, QStringLiteral("sync-paused-line"))->text(),
              "This profile is not syncing until you sign in to its account again.");
    // Deleting would remove the other account signed in, and this profile with it.
    EXPECT_FALSE(findKey<QPushButton>(page, QStringLiteral("delete-account")));
    ASSERT_TRUE(tap(page, QStringLiteral("sign-in-again")));
    ASSERT_TRUE(waitForKey(window.get(), QStringLiteral("sign-in-again-dialog")));
    EXPECT_EQ(askedFor, "x");
    EXPECT_EQ(shown(QStringLiteral("signInAgainAccount")), "Sign in as x@mail.test.");
    findKey<QDialog>(window.get(), QStringLiteral("sign-in-again-dialog"))->reject();

    // The profile page offers the same on the card of that profile only.
    const UserProfile other = test::await(profiles.createProfile(QStringLiteral("bat")));
    auto* list = new ProfileSelectionScreen(
        profiles, auth, sync, [] {}, window.get());
    // The chooser gets the same factory, so its button would open the same fake-backed dialog.
    list->signInAgainFor = page->signInAgainFor;
    list->resize(window->size());
    list->show();
    // Buttons are keyed by profile id. Only the linked profile whose account is not signed in gets
    // one.
    EXPECT_TRUE(findKey<QPushButton>(list, QStringLiteral("sign-in-again-") + ruth.id()));
    EXPECT_FALSE(findKey<QPushButton>(list, QStringLiteral("sign-in-again-") + other.id()));

    // With its own account signed in, nothing is offered.
    fakeAuth->signIn(QStringLiteral("x"), QStringLiteral("x@mail.test"));
    ASSERT_TRUE(waitUntil([&] { return !findKey<QPushButton>(page, QStringLiteral("sign-in-again")); }));
    EXPECT_TRUE(waitUntil([&] { return !findKey<QPushButton>(list, QStringLiteral("sign-in-again-") + ruth.id()); }));
    delete list;
    EXPECT_FALSE(findKey<QLabel>(page, QStringLiteral("sync-paused-line")));
    EXPECT_TRUE(findKey<QPushButton>(page, QStringLiteral("delete-account")));
}

// The first deleteAccount answer is requires-recent-login, which opens the sign-in-again dialog
// with a deletion reason. After the fake sign-in, the page calls deleteAccount again, gets
// success, shows the snack bar and runs the switch callback.
TEST_F(AccountFate, ADeletionThatNeedsARecentSignInGoesOnAfterSigningInAgain) {
    linkRuthTo(QStringLiteral("x"));
    startCloud(QStringLiteral("x"));
    int switched = 0;
    auto* page = new SettingsScreen(
        profiles, auth, sync, settings, false, [&] { ++switched; }, window.get());
    page->signInAgainFor = [this](QString) { return fakes(); };
    // The answers are consumed in order, so an empty list at the end shows deleteAccount ran
    // exactly twice.
    QList<AuthResult> deletions{AuthResult::failure(QStringLiteral("requires-recent-login")), AuthResult::succeeded()};
    page->deleteAccount = [&]() -> QCoro::Task<AuthResult> { co_return deletions.takeFirst(); };
    page->resize(window->size());
    page->show();
    // Opens the confirmation step directly instead of tapping the page's delete button.
    page->_confirmDeleteAccount();
    ASSERT_TRUE(tap(window.get(), QStringLiteral("confirm-delete-account")));
    ASSERT_TRUE(waitForKey(window.get(), QStringLiteral("sign-in-again-dialog")));
    EXPECT_EQ(shown(QStringLiteral("signInAgainReason")), "For security, sign in again and then delete the account.");
    EXPECT_EQ(shown(QStringLiteral("signInAgainAccount")), "Sign in as x@mail.test.");
    findKey<QLineEdit>(window.get(), QStringLiteral("signInAgainPassword"))->setText(QStringLiteral("secret-1"));
    ASSERT_TRUE(tap(window.get(), QStringLiteral("signInAgainSubmit")));
    ASSERT_TRUE(waitUntil([&] { return switched == 1; }));
    EXPECT_EQ(snack(), "Account deleted.");
    EXPECT_TRUE(deletions.isEmpty());
    EXPECT_EQ(sent, QStringList{"email:x@mail.test:secret-1"});
}

// Deleted (the service no longer knows the user) unlinks; turned off keeps the link. Either way
// the person reads a sentence in the interface language.
TEST_F(AccountFate, TheAccountsFateIsToldInTheInterfaceLanguage) {
    // unlinks tells whether the code must remove the profile's link: user-not-found does,
    // user-disabled does not.
    const struct {
        UiLanguage language;
        const char* code;
        const char* text;
        bool unlinks;
    } rows[] = {
        {UiLanguage::en, "user-not-found", "This account was deleted on another device.", true},
        {UiLanguage::mn, "user-not-found", "Энэ бүртгэлийг өөр төхөөрөмж дээр устгасан байна.", true},
        {UiLanguage::ko, "user-not-found", "이 계정은 다른 기기에서 삭제되었습니다.", true},
        {UiLanguage::en, "user-disabled",
         "This account was turned off. Your notes stay on this device, and sync waits until it is back.", false},
        {UiLanguage::mn, "user-disabled",
         "Энэ бүртгэлийг идэвхгүй болгосон байна. Тэмдэглэл энэ төхөөрөмж дээр үлдэх бөгөөд бүртгэл сэргэтэл синк "
         "хүлээнэ.",
         false},
        {UiLanguage::ko, "user-disabled",
         "이 계정은 사용 중지되었습니다. 노트는 이 기기에 남아 있고, 계정이 다시 사용 가능해질 때까지 동기화를 "
         "기다립니다.",
         false},
    };
    for (const auto& row : rows) {
        // The trace names the row by its code and the language's enum value.
        SCOPED_TRACE(std::string(row.code) + " " + std::to_string(static_cast<int>(row.language)));
        // Each row builds its own host, profile service, fakes and sync service. A link removed in
        // one row cannot carry into the next; only the fixture's window is shared.
        QWidget host(window.get());
        host.resize(window->size());
        host.show();
        // The scope on host sets the language of the sentence the follower shows there.
        new AppCopyScope(&host, AppCopy(row.language));
        platform::MemoryPreferenceStore prefs;
        ProfileService local(prefs);
        const UserProfile p = test::await(local.createProfile(QStringLiteral("ruth")));
        // Linked to x, with x's document in the row's store, so sync starts with a live link.
        test::await(local.updateProfile(p.copyWith({.linkedAccountId = QStringLiteral("x")})));
        test::await(local.selectProfile(p.id()));
        auto client = std::make_shared<test::SyncFakeAuth>();
        client->user = test::SyncFakeAuth::userOf(QStringLiteral("x"), QStringLiteral("x@mail.test"));
        auto cloud = std::make_shared<test::SyncFakeStore>();
        cloud->documents.insert(QStringLiteral("users/x"), platform::Fields::object());
        FirestoreSyncService service(local);
        test::await(service.initialize(cloud, client));
        // The link must survive initialize. Otherwise a missing link later would prove nothing
        // about the event.
        ASSERT_TRUE(local.profiles().first().linkedAccountId());
        AuthService signIn;
        // Attaches to host the reactions to the services' account events that are checked below:
        // the snack-bar sentence and, for a deleted account, the unlinking.
        followAccountMessages(&host, signIn, service, local);

        // The user is cleared and userChanged is emitted before sessionEnded. The code carried by
        // sessionEnded picks the sentence and whether the link goes.
        client->user.reset();
        emit client->userChanged();
        emit client->sessionEnded(QStringLiteral("x"), QString::fromLatin1(row.code));
        // The bar is read right after the emit without waiting, so the follower must show it
        // synchronously.
        SnackBar* bar = SnackBar::current(&host);
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->text(), QString::fromUtf8(row.text));
        // For user-not-found the wait ends when the link is gone. For user-disabled it ends at
        // once, since the link is still there.
        EXPECT_TRUE(waitUntil([&] { return local.profiles().first().linkedAccountId().has_value() != row.unlinks; }));
        // The 20 ms pause gives a late unlinking time to happen. The disabled rows thus show the
        // link is kept, not just not yet removed.
        QTest::qWait(20);
        EXPECT_EQ(local.profiles().first().linkedAccountId().has_value(), !row.unlinks);
        // Stops the row's sync service before its profile service and fakes go out of scope.
        service.dispose();
    }
}

// My page offers no deletion of an account known to be gone or turned off, and a deletion that
// fails shows a sentence, never the service's code.
TEST_F(AccountFate, MyPageDeletesOnlyALiveAccountAndTellsFailuresInSentences) {
    linkRuthTo(QStringLiteral("x"));
    startCloud(QStringLiteral("x"));
    auto* page = new SettingsScreen(
        profiles, auth, sync, settings, false, [] {}, window.get());
    std::optional<QString> code;
    // The fake deletion always fails, with whatever code the current row set. With nullopt the
    // result carries no code at all.
    page->deleteAccount = [&]() -> QCoro::Task<AuthResult> {
        AuthResult failed;
        failed.code = code;
        co_return failed;
    };
    page->resize(window->size());
    page->show();
    ASSERT_TRUE(findKey<QPushButton>(page, QStringLiteral("delete-account")));
    // Unknown and raw service codes all fall back to one general sentence, so no code ever reaches
    // the snack bar.
    const struct {
        std::optional<QString> code;
        QString text;
    } failures[] = {
        {QStringLiteral("network-request-failed"), "No network connection. Check the internet and try again."},
        {QStringLiteral("internal-error"), "Could not delete the account. Please try again."},
        {QStringLiteral("PERMISSION_DENIED"), "Could not delete the account. Please try again."},
        {QStringLiteral("Not available"), "Could not delete the account. Please try again."},
        {std::nullopt, "Could not delete the account. Please try again."},
        {QStringLiteral("user-disabled"), AuthCopy().accountDisabled()},
        // Deleted on another device meanwhile: said so, and the row goes.
        {QStringLiteral("user-not-found"), "This account was deleted on another device."},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.code.value_or("none").toStdString());
        code = failure.code;
        // An empty bar is shown first, so the wait below sees only text produced by this row's
        // failure.
        SnackBar::show(window.get(), QString());
        page->_confirmDeleteAccount();
        ASSERT_TRUE(tap(window.get(), QStringLiteral("confirm-delete-account")));
        ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
        EXPECT_EQ(snack(), failure.text);
    }
    // After the user-not-found row, sync records x as gone and the page drops its delete button.
    EXPECT_TRUE(sync.isAccountGone(QStringLiteral("x")));
    EXPECT_TRUE(waitUntil([&] { return !findKey<QPushButton>(page, QStringLiteral("delete-account")); }));
    delete page;

    // Found gone by sync (its documents went, the session still valid): no row either.
    QWidget other(window.get());
    // A second, separate set: profile bat, unlinked, signed in as y, sharing the fixture's store.
    // That store holds users/x from linkRuthTo but no users/y.
    platform::MemoryPreferenceStore prefs;
    ProfileService local(prefs);
    const UserProfile p = test::await(local.createProfile(QStringLiteral("bat")));
    test::await(local.selectProfile(p.id()));
    auto client = std::make_shared<test::SyncFakeAuth>();
    client->user = test::SyncFakeAuth::userOf(QStringLiteral("y"), QStringLiteral("y@mail.test"));
    auto cloud = std::make_shared<platform::CloudApp>();
    cloud->name = QStringLiteral("[DEFAULT]");
    cloud->auth = client;
    cloud->firestore = store;
    AuthService signIn;
    test::await(signIn.initialize(cloud));
    FirestoreSyncService service(local);
    test::await(service.initialize(store, client));
    auto* second = new SettingsScreen(
        local, signIn, service, settings, false, [] {}, &other);
    second->resize(window->size());
    other.show();
    second->show();
    ASSERT_TRUE(findKey<QPushButton>(second, QStringLiteral("delete-account")));
    // Only sessionEnded with user-not-found is emitted, and client still reports y as the user.
    // The delete row must go anyway.
    emit client->sessionEnded(QStringLiteral("y"), QStringLiteral("user-not-found"));
    EXPECT_TRUE(waitUntil([&] { return !findKey<QPushButton>(second, QStringLiteral("delete-account")); }));
    delete second;
    service.dispose();
}

// A turned-off account keeps its profile linked; My page says why it does not sync.
TEST_F(AccountFate, MyPageSaysWhenTheAccountWasTurnedOff) {
    linkRuthTo(QStringLiteral("x"));
    startCloud(QStringLiteral("x"));
    auto* page = new SettingsScreen(
        profiles, auth, sync, settings, false, [] {}, window.get());
    page->resize(window->size());
    page->show();
    // A live, signed-in link shows no paused line.
    EXPECT_FALSE(findKey<QLabel>(page, QStringLiteral("sync-paused-line")));
    fakeAuth->user.reset();
    emit fakeAuth->userChanged();
    emit fakeAuth->sessionEnded(QStringLiteral("x"), QStringLiteral("user-disabled"));
    // Polled, because the page updates only after handling the emitted events.
    ASSERT_TRUE(waitUntil([&] {
        auto* line = findKey<QLabel>(page, QStringLiteral("sync-paused-line"));
        return line && line->text() == AuthCopy().accountDisabled();
    }));
    EXPECT_FALSE(findKey<QPushButton>(page, QStringLiteral("delete-account")));
    EXPECT_EQ(profiles.activeProfile()->linkedAccountId(), QStringLiteral("x"));
    EXPECT_EQ(snack(), QString());  // the root's follower says it, not the page
    delete page;
}

// An expired token opens the sign-in-again dialog on the window followAccountMessages watches,
// with its own reason. The profile stays linked.
TEST_F(AccountFate, AnExpiredSessionOpensTheSignInAgainDialog) {
    linkRuthTo(QStringLiteral("x"));
    startCloud(QStringLiteral("x"));
    followAccountMessages(window.get(), auth, sync, profiles);
    fakeAuth->user.reset();
    emit fakeAuth->userChanged();
    emit fakeAuth->sessionEnded(QStringLiteral("x"), QStringLiteral("user-token-expired"));
    ASSERT_TRUE(waitForKey(window.get(), QStringLiteral("sign-in-again-dialog")));
    EXPECT_EQ(shown(QStringLiteral("signInAgainReason")), "Your sign-in has expired. Sign in again to keep syncing.");
    EXPECT_EQ(shown(QStringLiteral("signInAgainAccount")), "Sign in as x@mail.test.");
    EXPECT_EQ(profiles.activeProfile()->linkedAccountId(), QStringLiteral("x"));
}

// The linked account was deleted on the server; the refused token refresh signed this device
// out. Signing in to it again finds its address unknown: the profile is unlinked, the deletion
// sentence shows and no "Sign in again" is left that could never work.
class DeletedAccountAuth : public test::SyncFakeAuth {
public:
    QCoro::Task<platform::SignInResult> signInWithEmail(QString, QString) override {
        // Every email sign-in throws AuthError with code user-not-found, whatever address and
        // password are given.
        throw platform::AuthError(QStringLiteral("user-not-found"), "EMAIL_NOT_FOUND");
    }
};

TEST_F(AccountFate, SigningInAgainToADeletedAccountUnlinksTheProfile) {
    // Replaced before startCloud, so the CloudApp and sync are built around this subclass rather
    // than the default fake.
    fakeAuth = std::make_shared<DeletedAccountAuth>();
    linkRuthTo(QStringLiteral("x"));
    // The bookmark is checked at the end to show that unlinking keeps the profile's data.
    test::await(profiles.addBookmark(VerseReference("jhn", 3, "16")));
    // Nobody is signed in, which makes My page offer to sign in again to x.
    startCloud(std::nullopt);
    // As the root wires them.
    QObject::connect(&auth, &AuthService::accountGone, &sync, &FirestoreSyncService::noteAccountGone);
    followAccountMessages(window.get(), auth, sync, profiles);
    auto* page = new SettingsScreen(
        profiles, auth, sync, settings, false, [] {}, window.get());
    page->resize(window->size());
    page->show();
    ASSERT_TRUE(tap(page, QStringLiteral("sign-in-again")));
    ASSERT_TRUE(waitForKey(window.get(), QStringLiteral("sign-in-again-dialog")));
    findKey<QLineEdit>(window.get(), QStringLiteral("signInAgainPassword"))->setText(QStringLiteral("123456"));
    ASSERT_TRUE(tap(window.get(), QStringLiteral("signInAgainSubmit")));

    // The deletion sentence is expected once the failed sign-in reports the account gone and the
    // follower reacts.
    EXPECT_TRUE(waitUntil([&] { return snack() == AuthCopy().accountDeletedElsewhere(); })) << snack().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !findKey<QDialog>(window.get(), "sign-in-again-dialog"); }));
    EXPECT_TRUE(waitUntil([&] { return !findKey<QPushButton>(page, QStringLiteral("sign-in-again")); }));
    EXPECT_FALSE(findKey<QLabel>(page, QStringLiteral("sync-paused-line")));
    // The link is removed, but the profile itself, with its name, stays.
    EXPECT_EQ(profiles.activeProfile()->linkedAccountId(), std::nullopt);
    EXPECT_EQ(profiles.activeProfile()->name(), QStringLiteral("ruth"));
    EXPECT_EQ(profiles.profileData()->bookmarks().size(), 1);
    delete page;
}

// The program's look lives on its root widget inside the host's plain window.
TEST_F(AccountFate, TheLinkDialogTakesTheProgramsThemeInLightAndDark) {
    // Each theme gets its own root carrying the palette and style sheet. The dialog must be
    // parented to that root, not to page, or its widgets would not resolve the theme's colours.
    for (const ThemeData& theme : {AppTheme::lightTheme(), AppTheme::darkTheme()}) {
        SCOPED_TRACE(theme.brightness == Brightness::dark ? "dark" : "light");
        QWidget root(window.get());
        root.setPalette(AppTheme::palette(theme));
        root.setStyleSheet(AppTheme::styleSheet(theme));
        root.resize(window->size());
        root.show();
        QWidget page(&root);
        page.show();
        LinkActions actions;
        actions.config = [] { return FirebaseConfig{true, QStringLiteral("demo-velorin"), std::nullopt}; };
        auto* dialog = qobject_cast<LinkAccountDialog*>(showAccountLinkDialog(actions, &page, ruth, profiles));
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->parentWidget(), &root) << "the dialog sits outside the program's style";
        dialog->_signIn(false);  // empty form: the error text shows
        auto* error = findKey<QLabel>(dialog, QStringLiteral("linkError"));
        ASSERT_TRUE(error && error->isVisible());
        // ensurePolished applies the style sheet now, so palette() reflects the theme without
        // waiting for a paint.
        error->ensurePolished();
        EXPECT_EQ(error->palette().color(QPalette::WindowText), theme.colors.error);
        auto* google = findKey<QPushButton>(dialog, QStringLiteral("linkWithEmail"));
        google->ensurePolished();
        EXPECT_EQ(google->palette().color(QPalette::Button), theme.colors.primary);
        delete dialog;
    }
}

// Adds the bsb translation and loaded settings to the fixture. The books screen lists that
// translation's books and reads the saved prompt dismissal from settings.
class BooksPrompt : public AccountFate {
protected:
    void SetUp() override {
        AccountFate::SetUp();
        test::await(BibleService::instance().useTranslation(QStringLiteral("bsb")));
        test::await(settings.load());
    }
    // Waits until loading finishes and then processes events, so the caller sees the laid-out
    // screen. The EXPECT still returns the screen if loading never ends.
    BibleBooksScreen* showBooks() {
        auto* books = new BibleBooksScreen(profiles, auth, sync, settings, false, window.get());
        books->resize(window->size());
        books->show();
        EXPECT_TRUE(waitUntil([&] { return !books->isLoading(); }));
        QCoreApplication::processEvents();
        return books;
    }
    bool promptShown(QWidget* books) {
        // Processing events first applies any visibility change queued by a profile or settings
        // signal before the check.
        QCoreApplication::processEvents();
        auto* guide = findKey<QWidget>(books, QStringLiteral("accountLinkGuide"));
        return guide && guide->isVisible();
    }
};

// The prompt needs cloud configured, an active profile, that profile unlinked, and no dismissal.
// The steps switch the conditions off and on one at a time on the same screen.
TEST_F(BooksPrompt, ShowsUnderExactlyItsFourConditions) {
    // Cloud not configured: no prompt, whatever the rest.
    {
        BibleBooksScreen* books = showBooks();
        EXPECT_FALSE(promptShown(books));
        delete books;
    }
    // Signing in as anon configures cloud, and ruth is still unlinked.
    startCloud(QStringLiteral("anon"));
    // A reading position makes the continue banner appear, which the order check below needs.
    test::await(profiles.updateReadingPosition(ReadingPosition("gen", 3, std::nullopt, 0, DateTime::now())));
    BibleBooksScreen* books = showBooks();
    ASSERT_TRUE(promptShown(books));
    // Above the continue banner, with both buttons.
    auto* guide = findKey<QWidget>(books, QStringLiteral("accountLinkGuide"));
    EXPECT_TRUE(findKey<QPushButton>(guide, QStringLiteral("accountLinkConnect"))->isVisible());
    EXPECT_TRUE(findKey<QPushButton>(guide, QStringLiteral("accountLinkLater"))->isVisible());
    auto* banner = findKey<QWidget>(books, QStringLiteral("continue-reading"));
    ASSERT_TRUE(waitUntil([&] { return banner->isVisible(); }));
    // Both tops are mapped into the screen's coordinates, so the smaller y belongs to the widget
    // higher up.
    EXPECT_LT(guide->mapTo(books, QPoint(0, 0)).y(), banner->mapTo(books, QPoint(0, 0)).y());

    // "Connect an account" opens the link dialog for the active profile.
    ASSERT_TRUE(tap(books, QStringLiteral("accountLinkConnect")));
    ASSERT_TRUE(waitForKey(window.get(), QStringLiteral("account-link-dialog")));
    findKey<QDialog>(window.get(), QStringLiteral("account-link-dialog"))->reject();

    // Linking hides it for that profile only.
    linkRuthTo(QStringLiteral("anon"));
    EXPECT_TRUE(waitUntil([&] { return !promptShown(books); }));
    // A new profile, bat, has no link, so the prompt returns for it.
    const UserProfile bat = test::await(profiles.createProfile(QStringLiteral("bat")));
    test::await(profiles.selectProfile(bat.id()));
    EXPECT_TRUE(waitUntil([&] { return promptShown(books); }));

    // No active profile: none.
    test::await(profiles.logout());
    EXPECT_TRUE(waitUntil([&] { return !promptShown(books); }));
    test::await(profiles.selectProfile(bat.id()));
    ASSERT_TRUE(waitUntil([&] { return promptShown(books); }));

    // "Not now" hides it for good, on every profile.
    ASSERT_TRUE(tap(books, QStringLiteral("accountLinkLater")));
    // The dismissal lives in settings, not in the profile. A newly made profile, cem, still sees
    // no prompt.
    EXPECT_TRUE(waitUntil([&] { return settings.accountLinkPromptDismissed() && !promptShown(books); }));
    const UserProfile cem = test::await(profiles.createProfile(QStringLiteral("cem")));
    test::await(profiles.selectProfile(cem.id()));
    QCoreApplication::processEvents();
    EXPECT_FALSE(promptShown(books));
    // A fresh AppSettings over the same store reads the dismissal back, so it was written to
    // preferences and not just kept in memory.
    AppSettings reloaded(*prefsPtr);
    test::await(reloaded.load());
    EXPECT_TRUE(reloaded.accountLinkPromptDismissed());
}

// Mongolian at the largest text size in a low, narrow window: the prompt, the banner and the
// copyright line leave the book list at least half the page; the rest scrolls with it, and the
// wheel over the list moves the page first.
TEST_F(BooksPrompt, TheBookListKeepsHalfThePageAtTheLargestSize) {
    startCloud(QStringLiteral("anon"));
    test::await(profiles.updateReadingPosition(ReadingPosition("gen", 3, std::nullopt, 0, DateTime::now())));
    // Mongolian copy at scale 28/18, about 1.56, makes the prompt's text as tall as it gets.
    new AppCopyScope(window.get(), AppCopy(UiLanguage::mn));
    (new TextScaleService(window.get()))->setScale(28.0 / 18);
    window->resize(480, 700);
    window->show();
    BibleBooksScreen* books = showBooks();
    ASSERT_TRUE(promptShown(books));
    auto* banner = findKey<QWidget>(books, QStringLiteral("continue-reading"));
    ASSERT_TRUE(waitUntil([&] { return banner->isVisible(); }));
    auto* page = findKey<QScrollArea>(books, QStringLiteral("books-page"));
    ASSERT_TRUE(page);
    // Runs pending layout requests so every height is final before measuring.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The list is reached through a book tile. The tile's parent is the list, whose parent is the
    // scroll area's viewport, whose parent is the area.
    auto* list = findKey<QWidget>(books, QStringLiteral("book-tile-gen"))->parentWidget();
    auto* listArea = qobject_cast<QScrollArea*>(list->parentWidget()->parentWidget());
    ASSERT_TRUE(listArea);
    EXPECT_GE(listArea->height(), page->viewport()->height() / 2);
    QScrollBar* pageBar = page->verticalScrollBar();
    // The page must be scrollable at all; otherwise the wheel checks below would prove nothing.
    ASSERT_GT(pageBar->maximum(), 0);  // the prompt is tall enough here to need it
    EXPECT_EQ(pageBar->value(), 0);

    // The wheel over the list scrolls the page down to the list first, then the list.
    QWidget* listView = listArea->viewport();
    const QPoint at(listView->width() / 2, listView->height() / 2);
    // Sends wheel notches of -120, one step down each, to the list's viewport until the page
    // reaches its end. The cap of 40 stops the loop if the page never moves.
    for (int i = 0; i < 40 && pageBar->value() < pageBar->maximum(); ++i) {
        QWheelEvent down(at, listView->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(listView, &down);
    }
    // The page reached its end while the list stayed at its top, so the wheel went to the page
    // first.
    EXPECT_EQ(pageBar->value(), pageBar->maximum());
    EXPECT_EQ(listArea->verticalScrollBar()->value(), 0);
    // With the page at its end, one more notch now scrolls the list.
    QWheelEvent more(at, listView->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(listView, &more);
    EXPECT_GT(listArea->verticalScrollBar()->value(), 0);
    // The list then takes the page above the copyright line, which is in view under it.
    auto* copyright = findKey<QWidget>(books, QStringLiteral("translation-copyright"));
    const int bottom = copyright->mapTo(page->viewport(), QPoint(0, copyright->height())).y();
    EXPECT_LE(bottom, page->viewport()->height());
    EXPECT_GE(listArea->height() + copyright->height(), page->viewport()->height() - 2);
    delete books;
}

// On the profile chooser the account guide is as tall as its wrapped text: at the largest text
// size none of its lines is cut at the top or bottom, the page scrolls instead.
TEST_F(AccountFate, TheChoosersAccountGuideShowsAllOfItsWrappedText) {
    startCloud(QStringLiteral("anon"));
    new AppCopyScope(window.get(), AppCopy(UiLanguage::mn));
    (new TextScaleService(window.get()))->setScale(28.0 / 18);
    // The lowest is shorter than what stands above and below the cards at this size.
    for (const QSize size : {QSize(1280, 800), QSize(480, 800), QSize(1280, 640)}) {
        // Each size gets a new chooser, deleted at the end of the iteration.
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        window->resize(size);
        auto* chooser = new ProfileSelectionScreen(profiles, auth, sync, [] {}, window.get());
        chooser->resize(window->size());
        chooser->show();
        // Layout and pending events run before measuring, so the labels have their final width and
        // height.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        auto* guide = findKey<QWidget>(chooser, QStringLiteral("accountLinkGuide"));
        ASSERT_TRUE(guide && guide->isVisible());
        // Only visible, wrapping labels are checked. Each must be at least as tall as
        // heightForWidth gives for its current width, which is the height needed to show every
        // wrapped line.
        for (QLabel* label : guide->findChildren<QLabel*>()) {
            if (!label->isVisible() || !label->wordWrap()) continue;
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << qPrintable(label->objectName());
        }
        delete chooser;
    }
}

}  // namespace
