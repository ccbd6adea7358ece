// The account link dialog and My page driven by their keys against fake account operations.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QWheelEvent>
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app_platform.h"
#include "l10n/app_copy.h"
#include "l10n/auth_copy.h"
#include "platform/memory_preference_store.h"
#include "platform/plugin_registry.h"
#include "screens/accounts/account_link_dialog.h"
#include "screens/my_page.h"
#include "widgets/list_row.h"
#include "services/app_settings.h"
#include "services/bible_service.h"
#include "theme/app_theme.h"
#include "services/profile_service.h"
#include "support/test_assets.h"
#include "support/test_support.h"
#include "support/widget_support.h"
#include "widgets/account_link_guide.h"
#include "widgets/app_copy_scope.h"
#include "widgets/overlay.h"

using namespace velorin;
using namespace std::chrono_literals;
using test::findKey;
using test::tap;
using test::waitForKey;
using test::waitUntil;

namespace {

// Cloud switched on, with a project id and no error text. Both the fake operations' config and the
// fixture's AuthService use it, so the link dialog takes its cloud path unless a test swaps the
// config out.
FirebaseConfig cloudOn() { return FirebaseConfig{true, QStringLiteral("demo-velorin"), std::nullopt}; }

// Each test gets a registry with an in-memory preference store and test assets, an 800x700 host
// window that is shown, and one created and selected profile. Every dialog and page under test
// opens over that window.
class AccountPages : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry is filled with the preference plugin and asset bundle before it is
        // installed globally at the next steps.
        registry.registerPlugin(platform::PluginKind::Preferences, prefsPtr);
        registry.setAssetBundle(bundle);
        setPlatformRegistry(&registry);
        window = std::make_unique<QWidget>();
        window->resize(800, 700);
        // The host is shown so that child dialogs and labels can report isVisible() as true; Qt
        // never counts a child of a hidden top-level as visible.
        window->show();
        profile = test::await(profiles.createProfile(QStringLiteral("ruth"), QStringLiteral("#2196F3")));
        // Selecting the new profile makes profiles.activeProfile() non-null, which the fake
        // linkProfile dereferences.
        test::await(profiles.selectProfile(profile->id()));
    }
    void TearDown() override {
        // Resetting the window first destroys every dialog and page parented to it. Flushing
        // DeferredDelete then runs any pending deleteLater before the registry is uninstalled.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setPlatformRegistry(nullptr);
    }

    // Operations that record what was sent; the sign-in waits while `hold` is set.
    LinkActions fakes() {
        LinkActions a;
        a.config = [] { return cloudOn(); };
        // The call is recorded before the wait, so `sent` shows the sign-in even while it is held.
        // The loop polls every 5 ms until `hold` clears (through cancelWait or the test) and then
        // returns signInResult.
        a.signIn = [this](QString email, QString password) -> QCoro::Task<AuthResult> {
            sent << QStringLiteral("signIn:") + email + QLatin1Char(':') + password;
            while (hold) co_await QCoro::sleepFor(5ms);
            co_return signInResult;
        };
        // The password argument is unused; the record holds only the email and the display name.
        a.createAccount = [this](QString email, QString, QString name) -> QCoro::Task<AuthResult> {
            sent << QStringLiteral("create:") + email + QLatin1Char(':') + name;
            co_return signInResult;
        };
        a.linkWithGoogle = [this]() -> QCoro::Task<AuthResult> {
            sent << QStringLiteral("google");
            co_return signInResult;
        };
        // The reset always reports success by returning no error string.
        a.sendPasswordReset = [this](QString email) -> QCoro::Task<std::optional<QString>> {
            sent << QStringLiteral("reset:") + email;
            co_return std::nullopt;
        };
        // This records whichever profile is active at the moment of the call. That is how the
        // other-profile test proves the dialog switched profiles before linking.
        a.linkProfile = [this]() -> QCoro::Task<LinkResult> {
            sent << QStringLiteral("link:") + profiles.activeProfile()->id();
            co_return linkResult;
        };
        // Clearing `hold` here releases a sign-in suspended in the signIn loop, which then
        // finishes with signInResult.
        a.cancelWait = [this] {
            sent << QStringLiteral("cancel");
            hold = false;
        };
        return a;
    }

    LinkAccountDialog* openDialog() {
        // The dialog is opened for the fixture's profile. qobject_cast yields null when a notice
        // dialog shows instead, which is why tests assert the pointer.
        return qobject_cast<LinkAccountDialog*>(showAccountLinkDialog(fakes(), window.get(), *profile, profiles));
    }

    // All three fields are always overwritten. Omitting `confirm` clears a confirmation left over
    // from an earlier fill.
    void fill(const QString& email, const QString& password, const QString& confirm = QString()) {
        findKey<QLineEdit>(window.get(), QStringLiteral("linkEmail"))->setText(email);
        findKey<QLineEdit>(window.get(), QStringLiteral("linkPassword"))->setText(password);
        findKey<QLineEdit>(window.get(), QStringLiteral("linkConfirmPassword"))->setText(confirm);
    }

    // A missing or hidden label gives an empty string, so an empty expectation means no line is
    // shown, not merely blank text.
    QString shown(const QString& key) {
        auto* label = findKey<QLabel>(window.get(), key);
        return label && label->isVisible() ? label->text() : QString();
    }

    // Returns the text of the snack bar currently over the host window, or an empty string when
    // none is showing.
    QString snack() {
        SnackBar* bar = SnackBar::current(window.get());
        return bar ? bar->text() : QString();
    }

    platform::PluginRegistry registry;
    std::shared_ptr<platform::MemoryPreferenceStore> prefsPtr = std::make_shared<platform::MemoryPreferenceStore>();
    std::shared_ptr<test::TestAssets> bundle = std::make_shared<test::TestAssets>();
    // Members are built in declaration order. prefsPtr must come before profiles and settings,
    // which bind to *prefsPtr, and profiles must come before sync, which takes it.
    ProfileService profiles{*prefsPtr};
    AppSettings settings{*prefsPtr};
    AuthService auth{cloudOn()};
    FirestoreSyncService sync{profiles};
    std::unique_ptr<QWidget> window;
    std::optional<UserProfile> profile;
    QStringList sent;
    bool hold = false;
    AuthResult signInResult = AuthResult::succeeded();
    LinkResult linkResult = LinkResult::ok();
};

TEST_F(AccountPages, FormProblemsAreCaughtBeforeAnythingIsSent) {
    struct Case {
        const char* email;
        const char* password;
        const char* confirm;
        const char* button;
        QString error;  // empty: the operation is sent
    };
    const Case cases[] = {
        {"", "secret1", "", "linkWithEmail", "Enter an email and a password of at least 6 characters."},
        {"a@b.mn", "12345", "", "linkWithEmail", "Enter an email and a password of at least 6 characters."},
        {"a@b.mn", "secret1", "secret2", "linkNewAccount", "Those passwords do not match."},
        {"  a@b.mn ", "secret1", "other", "linkWithEmail", QString()},  // the confirm field is ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        sent.clear();
        // A failed link keeps the dialog open after a sent sign-in, so `dialog` stays valid for
        // the isBusy wait and for the reject below.
        linkResult = LinkResult::failed(QStringLiteral("kept open"));
        LinkAccountDialog* dialog = openDialog();
        ASSERT_TRUE(dialog);
        fill(QString::fromUtf8(c.email), QString::fromUtf8(c.password), QString::fromUtf8(c.confirm));
        ASSERT_TRUE(tap(window.get(), QString::fromUtf8(c.button)));
        if (c.error.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }));
            EXPECT_EQ(sent.value(0), QStringLiteral("signIn:a@b.mn:secret1"));
        } else {
            EXPECT_EQ(shown(QStringLiteral("linkError")), c.error);
            EXPECT_TRUE(sent.isEmpty());
        }
        // Rejecting and flushing deferred deletes gets rid of this dialog, so the next case's key
        // lookups on the window cannot land on its fields.
        dialog->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(AccountPages, SignInOutcomesCloseOrKeepTheDialog) {
    struct Case {
        AuthResult signIn;
        LinkResult link;
        bool closes;
        QString message;  // the snack bar when it closes, else the error line
    };
    // A plain success with switchedAccount set, to reach the "existing account" wording.
    AuthResult switched = AuthResult::succeeded();
    switched.switchedAccount = true;
    // Closing cases expect a snack bar; the others expect the error line. A cancelled sign-in
    // keeps the dialog with no error line. A failure that is already a sentence is shown
    // unchanged, while a failure code goes through linkMessage.
    const Case cases[] = {
        {AuthResult::succeeded(), LinkResult::ok(), true,
         "This profile is connected. Your notes and handwriting were brought over."},
        {switched, LinkResult::ok(), true, "Connected to an existing account and brought its notes here."},
        // Linked while the copy still runs: it says so instead of waiting for the copy.
        {AuthResult::succeeded(), LinkResult::copying(), true,
         "This profile is connected. Its notes keep copying to the account in the background."},
        {AuthResult::succeeded(), LinkResult{false, std::nullopt}, false, "Could not bring the notes over."},
        {AuthResult::cancelledResult(), LinkResult::ok(), false, QString()},
        {AuthResult::failure(QStringLiteral("Firebase is not configured.")), LinkResult::ok(), false,
         "Firebase is not configured."},
        {AuthResult::failure(QStringLiteral("google-setup")), LinkResult::ok(), false,
         linkMessage(UiLanguage::en, QStringLiteral("google-setup"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        signInResult = c.signIn;
        linkResult = c.link;
        // QPointer because a closing dialog may delete itself. The wait below accepts either
        // deletion or hiding.
        QPointer<LinkAccountDialog> dialog = openDialog();
        ASSERT_TRUE(tap(window.get(), QStringLiteral("linkGoogle")));
        if (c.closes) {
            ASSERT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
            EXPECT_EQ(snack(), c.message);
            // No reject here, since the dialog is already closed or gone.
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(shown(QStringLiteral("linkError")), c.message);
        dialog->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(AccountPages, CloseStaysUsableWhileASignInWaitsAndEndsTheWait) {
    // With `hold` set, the sign-in stays suspended inside the fake, so the dialog stays busy until
    // Close is pressed.
    hold = true;
    QPointer<LinkAccountDialog> dialog = openDialog();
    fill(QStringLiteral("a@b.mn"), QStringLiteral("secret1"));
    ASSERT_TRUE(tap(window.get(), QStringLiteral("linkWithEmail")));
    // Busy is already true when tap returns, because the sign-in coroutine has started and is
    // parked at its sleep.
    ASSERT_TRUE(dialog->isBusy());
    // While busy, the other actions are disabled and the pressed button shows progress text.
    EXPECT_FALSE(findKey<QAbstractButton>(window.get(), QStringLiteral("linkGoogle"))->isEnabled());
    EXPECT_EQ(findKey<QAbstractButton>(window.get(), QStringLiteral("linkWithEmail"))->text(), "Connecting...");

    // Close stays enabled during the wait. Tapping it calls cancelWait, which records "cancel" and
    // releases the held sign-in.
    ASSERT_TRUE(tap(window.get(), QStringLiteral("linkClose")));
    EXPECT_TRUE(sent.contains(QStringLiteral("cancel")));
    // The sign-in that was under way still completes its link, silently.
    ASSERT_TRUE(waitUntil([&] { return sent.contains(QStringLiteral("link:") + profile->id()); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // After the flush the QPointer is null, so the dialog deleted itself. No snack bar appears
    // because the link that finished afterwards is silent.
    EXPECT_FALSE(dialog);
    EXPECT_TRUE(snack().isEmpty());
}

TEST_F(AccountPages, LinkingAnotherProfileMakesItActiveFirst) {
    // The second profile is created but not selected, so the dialog must make it active before
    // linking.
    const UserProfile other = test::await(profiles.createProfile(QStringLiteral("naomi")));
    auto* dialog = qobject_cast<LinkAccountDialog*>(showAccountLinkDialog(fakes(), window.get(), other, profiles));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(tap(window.get(), QStringLiteral("linkGoogle")));
    // Two records are expected: "google" first, then the link made under the profile that is now
    // active.
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 2; }));
    EXPECT_EQ(profiles.activeProfile()->id(), other.id());
    EXPECT_EQ(sent.value(1), QStringLiteral("link:") + other.id());
}

TEST_F(AccountPages, PasswordResetNeedsAnAddress) {
    LinkAccountDialog* dialog = openDialog();
    // An address without '@' is refused before any reset is sent.
    fill(QStringLiteral("no-at-sign"), QString());
    ASSERT_TRUE(tap(window.get(), QStringLiteral("forgotPassword")));
    EXPECT_EQ(shown(QStringLiteral("linkError")), "Enter your email first.");
    EXPECT_TRUE(sent.isEmpty());

    fill(QStringLiteral(" ruth@example.mn "), QString());
    ASSERT_TRUE(tap(window.get(), QStringLiteral("forgotPassword")));
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }));
    // The info line shows the trimmed address, and the earlier error line is cleared.
    EXPECT_EQ(shown(QStringLiteral("linkInfo")), "We sent a password reset link to ruth@example.mn.");
    EXPECT_TRUE(shown(QStringLiteral("linkError")).isEmpty());
}

TEST_F(AccountPages, WithoutCloudANoticeShowsInsteadOfTheDialog) {
    LinkActions off = fakes();
    // With the cloud disabled, showAccountLinkDialog returns a plain notice dialog that carries
    // the config's error text instead of the link form.
    off.config = [] { return FirebaseConfig{false, std::nullopt, QStringLiteral("Firebase is not configured.")}; };
    QDialog* notice = showAccountLinkDialog(off, window.get(), *profile, profiles);
    EXPECT_EQ(notice->objectName(), "account-link-notice");
    EXPECT_EQ(findKey<QLabel>(notice, QStringLiteral("linkNoticeText"))->text(), "Firebase is not configured.");
    EXPECT_TRUE(tap(notice, QStringLiteral("linkNoticeClose")));
}

// What a press answers (a form problem, waiting for the network, a failed link, the reset mail)
// is seen whole without scrolling, in a short wide window and in a narrow one: the dialog fits the
// window and the answer is never clipped by the scrolling form.
TEST_F(AccountPages, AnswersAreSeenWithoutScrollingInShortAndNarrowWindows) {
    // Each entry gives the setup to do before the press, the label key to read and the text
    // expected. The waiting-for-network failure is expected to surface as the generic connect
    // sentence rather than its own text.
    const struct {
        const char* what;
        std::function<void()> press;
        const char* key;
        QString text;
    } answers[] = {
        {"empty fields", [] {}, "linkError",
         "Enter an email and a password of at least 6 characters."},
        {"waiting for network",
         [this] {
             fill(QStringLiteral("a@b.mn"), QStringLiteral("secret1"));
             linkResult = LinkResult::failed(WaitingForNetwork::text);
         },
         "linkError", "Could not connect the account."},
        {"notes not brought over",
         [this] {
             fill(QStringLiteral("a@b.mn"), QStringLiteral("secret1"));
             linkResult = LinkResult{false, std::nullopt};
         },
         "linkError", "Could not bring the notes over."},
        {"reset mail sent", [this] { fill(QStringLiteral("ruth@example.mn"), QString()); }, "linkInfo",
         "We sent a password reset link to ruth@example.mn."},
    };
    // The sizes are a wide short window, a narrow tall one and a narrow short one. Each answer is
    // checked at every size.
    for (const QSize size : {QSize(1100, 760), QSize(480, 800), QSize(480, 560)}) {
        window->resize(size);
        QCoreApplication::processEvents();
        for (const auto& answer : answers) {
            SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()) + " " + answer.what);
            QPointer<LinkAccountDialog> dialog = openDialog();
            ASSERT_TRUE(dialog);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            answer.press();
            // The reset answer is triggered with the forgot-password button; every other answer
            // with the email sign-in button.
            const bool reset = QString::fromLatin1(answer.key) == QLatin1String("linkInfo");
            ASSERT_TRUE(tap(dialog, reset ? QStringLiteral("forgotPassword") : QStringLiteral("linkWithEmail")));
            ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }));
            QCoreApplication::processEvents();
            auto* label = findKey<QLabel>(dialog, QString::fromLatin1(answer.key));
            ASSERT_TRUE(label && label->isVisible());
            EXPECT_EQ(label->text(), answer.text);
            // The visible region covers the whole label only when no scroll area or ancestor clips
            // any part of it.
            EXPECT_EQ(label->visibleRegion().boundingRect(), label->rect()) << "the answer is clipped or scrolled away";
            // The label's rectangle, mapped into dialog coordinates, must lie inside the dialog
            // itself.
            const QRect inDialog(label->mapTo(dialog, QPoint(0, 0)), label->size());
            EXPECT_TRUE(dialog->rect().contains(inDialog));
            // A QDialog is always a top-level window, so its geometry and the host's are both in
            // screen coordinates. The dialog must be no larger than the host and must lie
            // vertically within it.
            const QRect frame = window->geometry();
            EXPECT_LE(dialog->height(), frame.height());
            EXPECT_LE(dialog->width(), frame.width());
            EXPECT_GE(dialog->geometry().top(), frame.top());
            EXPECT_LE(dialog->geometry().bottom(), frame.bottom());
            // The buttons keep their whole labels.
            for (const char* key : {"linkClose", "linkNewAccount", "linkWithEmail"}) {
                auto* button = findKey<QAbstractButton>(dialog, QString::fromLatin1(key));
                // A button narrower than its size hint would cut off its label.
                EXPECT_GE(button->width(), button->sizeHint().width()) << key;
            }
            dialog->reject();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

TEST_F(AccountPages, SignInCodesMapToSentences) {
    // An absent code gives the generic sentence, and known codes give fixed sentences. Text that
    // is already a sentence comes back unchanged, and an unknown code falls through to AppCopy's
    // authError.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {std::nullopt, "Could not connect the account."},
        {QStringLiteral("need-email-password"), "Enter an email and a password of at least 6 characters."},
        {QStringLiteral("apple-phone"), "Apple can be connected on iPhone and Mac."},
        {QStringLiteral("already a sentence"), "already a sentence"},
        {QStringLiteral("weird-code"), AppCopy(UiLanguage::en).authError(QStringLiteral("weird-code"))},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(linkMessage(UiLanguage::en, code), text);
}

// Adds a SettingsScreen factory to the link fixture. `switched` counts calls of the profile-switch
// callback the page receives.
class MyPage : public AccountPages {
protected:
    SettingsScreen* showPage(bool admin = false) {
        // The page is parented to the host window, so any page a test does not delete goes away
        // with the window in TearDown.
        auto* page = new SettingsScreen(
            profiles, auth, sync, settings, admin, [this] { ++switched; }, window.get());
        // The fake link actions replace the page's own after construction, so its connect button
        // opens a dialog driven by the fixture.
        page->linkActions = fakes();
        page->resize(window->size());
        page->show();
        return page;
    }
    int switched = 0;
};

// The daily-verse row is always there; the version configuration only for administrators.
TEST_F(MyPage, FurtherPagesFollowTheAdministratorFlag) {
    for (bool admin : {false, true}) {
        SCOPED_TRACE(admin);
        SettingsScreen* page = showPage(admin);
        // The wait is needed because the lower sections, which hold these rows, arrive only after
        // the first frame.
        ASSERT_TRUE(waitUntil([&] { return page->allSectionsShown(); }));
        QStringList titles;
        for (ListRow* row : page->findChildren<ListRow*>()) titles << row->titleLabel()->text();
        EXPECT_TRUE(titles.contains(QStringLiteral("Daily verse")));
        EXPECT_EQ(titles.contains(QStringLiteral("Versions")), admin);
        ASSERT_TRUE(findKey(page, QStringLiteral("open-verse-settings")));
        delete page;
    }
}

TEST_F(MyPage, DeletionFinishesWhenThePageGoesAway) {
    QPointer<SettingsScreen> page = showPage();
    bool release = false;
    // The deletion stays suspended until `release` is set, which lets the test delete the page
    // mid-operation.
    page->deleteAccount = [&]() -> QCoro::Task<AuthResult> {
        while (!release) co_await QCoro::sleepFor(5ms);
        co_return AuthResult::succeeded();
    };
    // This opens the confirmation dialog; tapping its confirm button starts the held deletion.
    page->_confirmDeleteAccount();
    ASSERT_TRUE(tap(window.get(), QStringLiteral("confirm-delete-account")));
    // The page is deleted while the deletion is still waiting. The rest of the test shows that the
    // operation still switches profiles, shows the snack bar and removes the fixture's single
    // profile.
    delete page.data();
    release = true;
    ASSERT_TRUE(waitUntil([&] { return switched == 1; }));
    EXPECT_EQ(snack(), "Account deleted.");
    EXPECT_TRUE(profiles.profiles().isEmpty());
}

TEST_F(MyPage, FailedDeletionKeepsTheProfile) {
    SettingsScreen* page = showPage();
    page->deleteAccount = []() -> QCoro::Task<AuthResult> {
        // A failure code that is mapped to the "sign in again" sentence. The profile count stays
        // at one and no switch happens.
        co_return AuthResult::failure(QStringLiteral("requires-recent-login"));
    };
    page->_confirmDeleteAccount();
    ASSERT_TRUE(tap(window.get(), QStringLiteral("confirm-delete-account")));
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "For security, sign in again and then delete the account.");
    EXPECT_EQ(switched, 0);
    EXPECT_EQ(profiles.profiles().size(), 1);
}

TEST_F(MyPage, TranslationChoiceFallsBackAndSurvivesAFailedSwitch) {
    test::await(settings.setBibleTranslation(QStringLiteral("web")));
    // The stored preference is overwritten with a value behind AppSettings' back, and then
    // reloaded, so settings reports it.
    prefsPtr->setString(AppSettings::bibleTranslationKey, QStringLiteral("krv"));
    test::await(settings.load());
    ASSERT_EQ(settings.bibleTranslation(), QStringLiteral("krv"));
    SettingsScreen* page = showPage();
    auto* combo = findKey<QComboBox>(page, QStringLiteral("translation"));
    // The drop-down does not show the stored value; it falls back to the entry whose data is
    // "qtz".
    EXPECT_EQ(combo->currentData().toString(), "qtz");

    test::await(settings.setBibleTranslation(QStringLiteral("bsb")));
    // The switch throws inside the coroutine, which the page must turn into a snack bar rather
    // than a stored change.
    page->useTranslation = [](QString) -> QCoro::Task<> {
        throw std::runtime_error("text missing");
        co_return;
    };
    combo = findKey<QComboBox>(page, QStringLiteral("translation"));
    // Invoking `activated` stands in for a user choice of item 3. After the failure, both the
    // stored translation and the drop-down stay at "bsb", the value set just before.
    QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 3));
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "Could not switch the Bible translation.");
    EXPECT_EQ(settings.bibleTranslation(), "bsb");
    EXPECT_EQ(findKey<QComboBox>(page, QStringLiteral("translation"))->currentData().toString(), "bsb");
}

// Scrolling the page with the pointer over the drop-down scrolls the page; the choice and the
// stored translation stay. With the keyboard focus the wheel turns the drop-down as usual.
TEST_F(MyPage, TheWheelOverTheTranslationDropDownScrollsThePage) {
    test::await(settings.setBibleTranslation(QStringLiteral("qtz")));
    SettingsScreen* page = showPage();
    page->useTranslation = [](QString) -> QCoro::Task<> { co_return; };
    page->resize(480, 400);
    auto* combo = findKey<QComboBox>(page, QStringLiteral("translation"));
    ASSERT_TRUE(combo);
    // Sends one downward wheel notch (-120 in eighths of a degree) to the drop-down's centre. It
    // returns whether the drop-down accepted the event; an ignored event propagates to the page so
    // the page can scroll.
    const auto turn = [combo] {
        const QPointF at = QPointF(combo->rect().center());
        QWheelEvent wheel(at, combo->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(combo, &wheel);
        return wheel.isAccepted();
    };
    EXPECT_FALSE(turn()) << "left to the page";
    // A short wait lets any queued handling run before checking that nothing changed.
    QTest::qWait(20);
    EXPECT_EQ(combo->currentData().toString(), "qtz");
    EXPECT_EQ(settings.bibleTranslation(), "qtz");

    // Once the drop-down has keyboard focus, it takes the same notch and moves to another item.
    combo->setFocus();
    ASSERT_TRUE(waitUntil([&] { return combo->hasFocus(); }));
    turn();
    EXPECT_NE(combo->currentData().toString(), "qtz");
}

// The chosen language and brightness are filled, not only bold, in both themes.
TEST_F(MyPage, TheChosenSegmentsAreFilled) {
    for (const bool dark : {false, true}) {
        const ThemeData theme = dark ? AppTheme::darkTheme() : AppTheme::lightTheme();
        // Palette and style sheet are set on the host, so the page inherits the theme under test.
        window->setPalette(AppTheme::palette(theme));
        window->setStyleSheet(AppTheme::styleSheet(theme));
        SettingsScreen* page = showPage();
        // Samples the grabbed button at its horizontal centre, 4 px from the top. That reads the
        // segment's fill rather than its text.
        const auto fill = [page](const char* key) {
            auto* button = findKey<QAbstractButton>(page, QString::fromLatin1(key));
            const QImage image = button->grab().toImage();
            return image.pixelColor(image.width() / 2, 4);
        };
        EXPECT_TRUE(findKey<QAbstractButton>(page, "theme-system")->isChecked());
        EXPECT_NE(fill("theme-system"), fill("theme-dark")) << dark;
        // The checked segment's fill must equal the theme's primaryContainer colour exactly.
        EXPECT_EQ(fill("theme-system"), theme.colors.primaryContainer) << dark;
        EXPECT_TRUE(findKey<QAbstractButton>(page, "language-0")->isChecked());
        EXPECT_NE(fill("language-0"), fill("language-1")) << dark;
        delete page;
    }
    window->setStyleSheet(QString());
}

// The KJV licence card says the Crown-patent sentence once.
TEST_F(MyPage, TheKjvCardShowsTheCrownPatentOnce) {
    // BibleService is a shared instance. The test sets it to "bsb" at the end rather than leaving
    // "kjv" for later tests.
    test::await(BibleService::instance().useTranslation(QStringLiteral("kjv")));
    SettingsScreen* page = showPage();
    ASSERT_TRUE(waitUntil([&] { return page->allSectionsShown(); }));
    // Every label on the page is counted, so a second copy of the sentence anywhere would fail the
    // check.
    int shown = 0;
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label->text().contains(QStringLiteral("(Crown patent)"))) ++shown;
    EXPECT_TRUE(findKey<QLabel>(page, QStringLiteral("kjv-crown-patent-local")));
    EXPECT_EQ(shown, 1);
    delete page;
    test::await(BibleService::instance().useTranslation(QStringLiteral("bsb")));
}

// The lower sections are shown after the first frame. A language switch before then leaves no
// section in the old language; a page hidden before then shows them when it is back; the
// keyboard still goes from the brightness choice to the daily verse.
TEST_F(MyPage, LowerSectionsComeAfterTheFrameInTheLanguageAndOrderOfThePage) {
    // The scope on the host supplies the page's language; later setCopy calls change it while the
    // page is open.
    auto* scope = new AppCopyScope(window.get());
    SettingsScreen* page = showPage();
    // Collects the titles of the visible rows keyed open-verse-settings.
    const auto visibleTitles = [page] {
        QStringList titles;
        for (ListRow* row : page->findChildren<ListRow*>(QStringLiteral("open-verse-settings")))
            if (row->isVisible()) titles << row->titleLabel()->text();
        return titles;
    };
    // Right after show, before the event loop runs, the lower sections are absent, while the upper
    // switch-profile control is already visible.
    ASSERT_FALSE(page->allSectionsShown());
    EXPECT_TRUE(visibleTitles().isEmpty());
    EXPECT_TRUE(findKey(page, QStringLiteral("switch-profile"))->isVisible());

    scope->setCopy(AppCopy(UiLanguage::mn));
    ASSERT_TRUE(waitUntil([&] { return page->allSectionsShown(); }));
    // Exactly one row must exist. A row built in English before the switch and left behind would
    // make two.
    ASSERT_TRUE(waitUntil([&] { return page->findChildren<ListRow*>(QStringLiteral("open-verse-settings")).size() == 1; }));
    EXPECT_EQ(visibleTitles(), QStringList{QString::fromUtf8("Өдрийн үг")});

    // Hidden (another tab) before the sections came: they wait, then come when it is back.
    scope->setCopy(AppCopy(UiLanguage::en));
    // Changing the language again puts the lower sections back to not shown. The page is then
    // hidden before they can arrive.
    ASSERT_FALSE(page->allSectionsShown());
    page->hide();
    QTest::qWait(50);
    EXPECT_FALSE(page->allSectionsShown());
    page->show();
    ASSERT_TRUE(waitUntil([&] { return page->allSectionsShown(); }));
    ASSERT_TRUE(waitUntil([&] { return visibleTitles() == QStringList{QStringLiteral("Daily verse")}; }));
    EXPECT_TRUE(findKey(page, QStringLiteral("license-card"))->isVisible());

    // Walks the focus chain from the dark-theme button, skipping widgets that are hidden or not
    // reachable by Tab. The first stop must be the daily-verse row.
    QWidget* next = findKey(page, QStringLiteral("theme-dark"))->nextInFocusChain();
    while (next && !(next->isVisible() && next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->objectName(), "open-verse-settings");
    delete page;
}

// The delete-account dialog is titled in the page's language, and Tab shows the focus ring on
// each of its buttons in turn.
TEST_F(MyPage, TheDeleteAccountDialogSpeaksThePagesLanguageAndRingsItsButtons) {
    auto* scope = new AppCopyScope(window.get());
    SettingsScreen* page = showPage();
    // One title per language; each case opens the dialog again after switching the scope.
    const struct {
        UiLanguage language;
        const char* title;
    } cases[] = {
        {UiLanguage::en, "Delete account?"},
        {UiLanguage::mn, "Бүртгэлийг устгах уу?"},
        {UiLanguage::ko, "계정을 삭제할까요?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        scope->setCopy(AppCopy(c.language));
        page->_confirmDeleteAccount();
        QPointer<QDialog> dialog = window->findChild<QDialog*>(QStringLiteral("delete-account-dialog"));
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(c.title));
        // The dialog must be the active window, or the Tab key clicks below would not move its
        // focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        QStringList ringed;
        // Four Tab presses from the current focus. Each focused widget whose "focus-ring" child is
        // visible is recorded, and both buttons must be among them.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* button = QApplication::focusWidget();
            ASSERT_TRUE(button);
            const auto* ring = button->findChild<QWidget*>(QStringLiteral("focus-ring"));
            if (ring && ring->isVisible()) ringed << button->objectName();
        }
        EXPECT_TRUE(ringed.contains(QStringLiteral("cancel-delete-account")));
        EXPECT_TRUE(ringed.contains(QStringLiteral("confirm-delete-account")));
        dialog->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The null QPointer shows the rejected dialog deleted itself, so the next case's findChild
        // cannot return it.
        ASSERT_FALSE(dialog);
    }
    delete page;
}

TEST_F(MyPage, ProfileCardFollowsTheAccountLink) {
    SettingsScreen* page = showPage();
    EXPECT_EQ(findKey<QLabel>(page, QStringLiteral("my-account-line"))->text(), "Not connected to an account");
    // The guide's connect button on the page opens the link dialog, which is found by its key and
    // closed again.
    ASSERT_TRUE(tap(page, QStringLiteral("accountLinkConnect")));
    ASSERT_TRUE(waitForKey(window.get(), QStringLiteral("account-link-dialog")));
    findKey<QDialog>(window.get(), QStringLiteral("account-link-dialog"))->reject();

    // Only linkedAccountId is set in the changes; copyWith applies it to the current profile
    // before the update is stored.
    UserProfile::Changes linked;
    linked.linkedAccountId = QStringLiteral("uid-1");
    test::await(profiles.updateProfile(profile->copyWith(linked)));
    ASSERT_TRUE(waitUntil([&] {
        auto* line = findKey<QLabel>(page, QStringLiteral("my-account-line"));
        return line && line->isVisible() && line->text().endsWith(QStringLiteral("Connected to an account"));
    }));
    // Once the profile is linked, the link guide is either removed or hidden.
    EXPECT_FALSE(findKey(page, QStringLiteral("accountLinkGuide")) &&
                 findKey(page, QStringLiteral("accountLinkGuide"))->isVisible());
    ASSERT_TRUE(tap(page, QStringLiteral("switch-profile")));
    EXPECT_EQ(switched, 1);
}

}  // namespace

namespace {

// showConnect decides the Connect button, and a non-null `later` callback decides the Later
// button. The Mongolian title always holds the same sentence but is visible for English and
// Korean, not for Mongolian. The buttons row exists only when it has a button.
TEST(AccountLinkGuideTest, LanguagesAndButtonsFollowItsFields) {
    struct Case {
        UiLanguage language;
        bool showConnect;
        bool withLater;
        bool mongolianBelow;
        QStringList buttons;
    };
    const Case cases[] = {
        {UiLanguage::en, true, true, true, {"accountLinkConnect", "accountLinkLater"}},
        {UiLanguage::mn, false, true, false, {"accountLinkLater"}},
        {UiLanguage::ko, false, false, true, {}},
    };
    for (const Case& c : cases) {
        // The host lives on the stack, so the scope and guide parented to it are destroyed at the
        // end of each case.
        QWidget host;
        new AppCopyScope(&host, AppCopy(c.language));
        auto* guide =
            new AccountLinkGuide([] {}, c.withLater ? std::function<void()>([] {}) : nullptr, c.showConnect, &host);
        host.show();
        auto* mnTitle = findKey<QLabel>(guide, QStringLiteral("accountLinkGuideMnTitle"));
        EXPECT_EQ(mnTitle->isVisible(), c.mongolianBelow);
        EXPECT_EQ(mnTitle->text(), QString::fromUtf8("Тэмдэглэлээ хадгалаарай"));
        QStringList buttons;
        for (auto* b : guide->findChildren<QAbstractButton*>()) buttons << b->objectName();
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_EQ(findKey(guide, QStringLiteral("accountLinkButtons")) != nullptr, c.showConnect || c.withLater);
    }
}

}  // namespace
