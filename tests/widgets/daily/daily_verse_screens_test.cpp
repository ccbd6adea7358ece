// The daily-verse page and the launch prompts, driven by their automation keys against a fake
// notification service.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "app_platform.h"
#include "l10n/daily_verse_copy.h"
#include "platform/local_notifications.h"
#include "platform/memory_preference_store.h"
#include "platform/plugin_registry.h"
#include "screens/launch_prompts.h"
#include "screens/verse_notification_settings_screen.h"
#include "services/clock.h"
#include "services/verse_notifications.h"
#include "services/verse_prefs.h"
#include "support/test_assets.h"
#include "support/test_support.h"
#include "support/widget_support.h"
#include "widgets/app_copy_scope.h"

using namespace velorin;

namespace {

// Stands in for the platform notifications. It counts permission requests and reschedules, and it
// records whether the enabled preference was already set when permission was asked. It answers
// each request with the answer field.
class FakeNotifications : public platform::LocalNotifications {
public:
    QCoro::Task<bool> requestPermission() override {
        ++permissionRequests;
        // With no prefsEnabled hook set, this records false.
        enabledWhenAsked = prefsEnabled ? prefsEnabled() : false;
        co_return answer;
    }
    void replacePending(const QList<platform::ScheduledNotification>& entries) override {
        ++replaced;
        // Each reschedule overwrites the whole list, so entriesNow always holds what the last call
        // passed.
        entriesNow = entries;
    }
    QList<platform::ScheduledNotification> pending() const override { return entriesNow; }

    bool answer = true;
    int permissionRequests = 0;
    bool enabledWhenAsked = false;
    std::function<bool()> prefsEnabled;
    int replaced = 0;
    // Starts with one entry, so an empty list after a reschedule shows the old schedule was
    // replaced with nothing.
    QList<platform::ScheduledNotification> entriesNow{{4100, 1, "old", "old", "bsb|psa|1|1"}};
};

class DailyVerseScreens : public ::testing::Test {
protected:
    void SetUp() override {
        registry.registerPlugin(platform::PluginKind::Preferences, prefs);
        registry.registerPlugin(platform::PluginKind::LocalNotifications, notifications);
        registry.setAssetBundle(std::make_shared<test::TestAssets>());
        // The registry is installed process-wide; TearDown uninstalls it after the page is gone.
        setPlatformRegistry(&registry);
        Clock::setInstance(&clock);
        // Reads the enabled preference and treats an unset value as true.
        notifications->prefsEnabled = [this] { return prefs->getBool(versePrefKeys::enabled).value_or(true); };
        // Every pick returns the same verse, carrying the argument the service passed as its first
        // field.
        VerseNotifications::instance().setPicker([](QString t) -> QCoro::Task<std::optional<DailyVerse>> {
            co_return DailyVerse{t, "psa", "Psalms", 23, "1", "The Lord is my shepherd"};
        });
        // Replaces the dialog with a synchronous answer: it records the opening time and replies
        // with nextPick at once, where nullopt acts as a dismissal.
        VerseNotificationSettingsScreen::setTimePicker(
            [this](QWidget*, DayTime initial, std::function<void(std::optional<DayTime>)> done) {
                pickerOpenedAt = initial;
                done(nextPick);
            });
        // Records "update" so tests can check the update step ran before the verse question.
        LaunchPrompts::setUpdateStep([this](UiLanguage, QWidget*) -> QCoro::Task<> {
            steps.append("update");
            co_return;
        });
    }
    void TearDown() override {
        delete page;
        // Flushes objects queued with deleteLater while the registry, clock and hooks are still
        // installed; the clearing below happens only after that.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LaunchPrompts::setUpdateStep({});
        VerseNotificationSettingsScreen::setTimePicker({});
        VerseNotifications::instance().setPicker({});
        Clock::setInstance(nullptr);
        setPlatformRegistry(nullptr);
    }

    void openSettings(UiLanguage language = UiLanguage::en) {
        page = new VerseNotificationSettingsScreen(language);
        page->resize(480, 800);
        page->show();
        // The page pointer is raw; tests that reopen must delete it and set it to null first,
        // since TearDown deletes whatever it holds.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    }
    // Rescheduling runs without the page waiting for it.
    bool rescheduledTimes(int count) {
        // Polls until the reschedule count is exactly count, since the page does not await the
        // reschedule.
        return test::waitUntil([&] { return notifications->replaced == count; });
    }
    QStringList shownTimes() {
        QStringList times;
        // Walks verse-time-0, verse-time-1, … and stops at the first missing or hidden row. For
        // example, three rows give "07:30", "12:30" and "19:30", taken from the labels that
        // contain a colon.
        for (int i = 0;; ++i) {
            auto* row = test::findKey<QAbstractButton>(page, QStringLiteral("verse-time-%1").arg(i));
            if (!row || !row->isVisible()) break;
            for (QLabel* label : row->findChildren<QLabel*>())
                if (label->text().contains(':')) times << label->text();
        }
        return times;
    }
    QString zoneText() { return test::findKey<QLabel>(page, "verse-zone")->text(); }

    std::shared_ptr<platform::MemoryPreferenceStore> prefs = std::make_shared<platform::MemoryPreferenceStore>();
    std::shared_ptr<FakeNotifications> notifications = std::make_shared<FakeNotifications>();
    platform::PluginRegistry registry;
    // The clock is fixed at 2024-03-05 06:00 in UTC, so times such as 07:30 and 13:05 are still
    // ahead on that day; entry 1 below lands at 13:05 on that date.
    ManualClock clock{QDateTime(QDate(2024, 3, 5), QTime(6, 0), QTimeZone::utc()), QTimeZone::utc()};
    QWidget* page = nullptr;
    std::optional<DayTime> nextPick;
    std::optional<DayTime> pickerOpenedAt;
    QStringList steps;
};

TEST_F(DailyVerseScreens, EditingAUsualTimeMakesAllThreeOwnTimes) {
    openSettings();
    const VerseSettingsCopy copy(UiLanguage::en);
    EXPECT_EQ(shownTimes(), (QStringList{"07:30", "12:30", "19:30"}));
    EXPECT_EQ(zoneText(), copy.usualZone());
    EXPECT_FALSE(test::findKey<QWidget>(page, "verse-use-usual")->isVisible());

    // A dismissed picker changes nothing and reschedules nothing.
    nextPick = std::nullopt;
    ASSERT_TRUE(test::tap(page, "verse-time-1"));
    EXPECT_EQ(pickerOpenedAt, (DayTime{12, 30}));
    // Gives an unawaited reschedule time to run, so a zero count means none was started.
    QTest::qWait(50);
    EXPECT_EQ(notifications->replaced, 0);
    EXPECT_FALSE(prefs->containsKey(versePrefKeys::custom));

    nextPick = DayTime{13, 5};
    ASSERT_TRUE(test::tap(page, "verse-time-1"));
    EXPECT_EQ(shownTimes(), (QStringList{"07:30", "13:05", "19:30"}));
    EXPECT_EQ(zoneText(), copy.customZone());
    EXPECT_TRUE(test::findKey<QWidget>(page, "verse-use-usual")->isVisible());
    // The stored times are unpadded ("13:5") while the shown ones are zero-padded ("13:05").
    EXPECT_EQ(prefs->getStringList(versePrefKeys::times), (QStringList{"7:30", "13:5", "19:30"}));
    EXPECT_EQ(prefs->getBool(versePrefKeys::custom), true);
    ASSERT_TRUE(rescheduledTimes(1));
    EXPECT_EQ(notifications->entriesNow.size(), 21);
    EXPECT_EQ(notifications->entriesNow[1].atMs,
              QDateTime(QDate(2024, 3, 5), QTime(13, 5), QTimeZone::utc()).toMSecsSinceEpoch());

    // Back to the usual times; the own ones stay stored.
    ASSERT_TRUE(test::tap(page, "verse-use-usual"));
    EXPECT_EQ(shownTimes(), (QStringList{"07:30", "12:30", "19:30"}));
    // The own times survive the switch back; only the custom flag turns false.
    EXPECT_EQ(prefs->getStringList(versePrefKeys::times), (QStringList{"7:30", "13:5", "19:30"}));
    EXPECT_EQ(prefs->getBool(versePrefKeys::custom), false);
}

TEST_F(DailyVerseScreens, AtMostEightTimesAndRemovingTheLastOwnTime) {
    // Eight own times is the cap, so the add button starts disabled.
    prefs->setBool(versePrefKeys::custom, true);
    prefs->setStringList(versePrefKeys::times, {"1:0", "2:0", "3:0", "4:0", "5:0", "6:0", "7:0", "8:0"});
    openSettings();
    auto* add = test::findKey<QAbstractButton>(page, "verse-add");
    EXPECT_FALSE(add->isEnabled());
    ASSERT_TRUE(test::tap(page, "verse-remove-0"));
    EXPECT_EQ(shownTimes().size(), 7);
    EXPECT_TRUE(add->isEnabled());
    // The add picker opens at 21:00 and appends without sorting.
    nextPick = DayTime{0, 15};
    ASSERT_TRUE(test::tap(page, "verse-add"));
    EXPECT_EQ(pickerOpenedAt, (DayTime{21, 0}));
    EXPECT_EQ(shownTimes().last(), "00:15");
    EXPECT_FALSE(add->isEnabled());

    delete page;
    page = nullptr;
    // The custom flag set at the start of this test is still true, so this opens with a single own
    // time.
    prefs->setStringList(versePrefKeys::times, {"9:0"});
    openSettings();
    ASSERT_TRUE(test::tap(page, "verse-remove-0"));
    EXPECT_TRUE(shownTimes().isEmpty());
    // With every own time removed, the zone still reads as custom until the page is shown again.
    EXPECT_EQ(zoneText(), VerseSettingsCopy(UiLanguage::en).customZone());
    // Shown again, the page reads the store: the usual three, own times still on.
    page->hide();
    page->show();
    EXPECT_EQ(shownTimes(), (QStringList{"07:30", "12:30", "19:30"}));
}

TEST_F(DailyVerseScreens, TheSwitchKeepsVersesOnWithoutANotificationServiceAndSaysSo) {
    // The service refuses, as a desktop without notifications would.
    notifications->answer = false;
    openSettings();
    auto* toggle = test::findKey<QAbstractButton>(page, "verse-enabled");
    auto* noService = test::findKey<QLabel>(page, "verse-no-service");
    ASSERT_TRUE(toggle->isChecked());
    ASSERT_TRUE(test::waitUntil([&] { return noService->isVisible(); }));
    EXPECT_EQ(noService->text(), "This desktop shows no notifications now.");

    // Opening the page may already have asked for permission, so the count is taken as a baseline.
    const int asked = notifications->permissionRequests;
    ASSERT_TRUE(test::tap(page, "verse-enabled"));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(prefs->getBool(versePrefKeys::enabled), false);
    EXPECT_EQ(prefs->getBool(versePrefKeys::asked), true);
    ASSERT_TRUE(rescheduledTimes(1));
    // Turning off reschedules with an empty list, which replaces the initial entry.
    EXPECT_TRUE(notifications->entriesNow.isEmpty());
    EXPECT_EQ(notifications->permissionRequests, asked) << "turning off asks nothing";

    // On again with no service answering: the answer is not used, the verses are on.
    ASSERT_TRUE(test::tap(page, "verse-enabled"));
    // Turning on asks exactly once more. The refusal is ignored: the preference turns true and 21
    // entries are scheduled.
    ASSERT_TRUE(test::waitUntil([&] { return notifications->permissionRequests == asked + 1; }));
    ASSERT_TRUE(test::waitUntil([&] { return prefs->getBool(versePrefKeys::enabled) == true; }));
    EXPECT_TRUE(toggle->isChecked());
    ASSERT_TRUE(test::waitUntil([&] { return notifications->entriesNow.size() == 21; }));
    EXPECT_TRUE(noService->isVisible());

    // A service that answers again: the sentence goes when the page is shown anew.
    notifications->answer = true;
    // Showing the page again checks the service anew; a true answer hides the sentence.
    page->hide();
    page->show();
    EXPECT_TRUE(test::waitUntil([&] { return !noService->isVisible(); }));
    EXPECT_TRUE(toggle->isChecked());
}

// The page opened in Mongolian, then the interface turned English: turning the verses off and on
// schedules English verses at the device's 07:30 (UTC here), not Mongolian ones at Ulaanbaatar's.
TEST_F(DailyVerseScreens, TheScheduleSpeaksTheInterfaceLanguageInForceWhenItIsMade) {
    auto* shell = new QWidget();
    // The shell is stored as page, so TearDown deletes it together with the screen it hosts.
    page = shell;
    auto* scope = new AppCopyScope(shell, AppCopy(UiLanguage::mn));
    auto* layout = new QVBoxLayout(shell);
    // The screen is built with the language the scope held at that moment (Mongolian), before the
    // scope turns English.
    layout->addWidget(new VerseNotificationSettingsScreen(AppCopyScope::of(shell).language(), shell));
    shell->resize(480, 800);
    shell->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell));
    scope->setCopy(AppCopy(UiLanguage::en));
    // Off and then on: the first tap schedules nothing (count 1), and the second schedules the 21
    // entries checked below.
    ASSERT_TRUE(test::tap(page, "verse-enabled"));
    ASSERT_TRUE(rescheduledTimes(1));
    ASSERT_TRUE(test::tap(page, "verse-enabled"));
    ASSERT_TRUE(test::waitUntil([&] { return notifications->entriesNow.size() == 21; }));
    EXPECT_TRUE(notifications->entriesNow.first().payload.startsWith("bsb|")) << qPrintable(notifications->entriesNow.first().payload);
    // The first entry falls at 07:30 UTC on the clock's date, because the clock's zone is UTC.
    EXPECT_EQ(notifications->entriesNow.first().atMs, QDateTime(QDate(2024, 3, 5), QTime(7, 30), QTimeZone::utc()).toMSecsSinceEpoch());
}

TEST_F(DailyVerseScreens, TheTimePickerSpeaksTheInterfaceLanguage) {
    // Clears the synchronous picker so the real dialog opens.
    VerseNotificationSettingsScreen::setTimePicker({});
    const struct {
        UiLanguage language;
        const char* title;
        const char* ok;
        const char* cancel;
    } cases[] = {{UiLanguage::en, "Choose a time", "OK", "Cancel"}, {UiLanguage::mn, "Цаг сонгох", "За", "Болих"}};
    for (const auto& c : cases) {
        openSettings(c.language);
        ASSERT_TRUE(test::tap(page, "verse-add"));
        QDialog* dialog = nullptr;
        // The predicate assigns dialog as a side effect, so it is set once the wait succeeds.
        ASSERT_TRUE(test::waitUntil([&] { return (dialog = page->findChild<QDialog*>("verse-time-picker")); }));
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(test::findKey<QAbstractButton>(dialog, "verse-time-ok")->text(), QString::fromUtf8(c.ok));
        EXPECT_EQ(test::findKey<QAbstractButton>(dialog, "verse-time-cancel")->text(), QString::fromUtf8(c.cancel));
        // The dialog is closed before its page is deleted.
        dialog->reject();
        delete page;
        page = nullptr;
    }
}

// Whether answered or dismissed, the picker gives the focus back to the time's row, which the
// page built anew under the same key when the time changed.
TEST_F(DailyVerseScreens, TheTimePickerGivesTheFocusBackToItsRow) {
    // Uses the real dialog, so focus handling runs as in the app.
    VerseNotificationSettingsScreen::setTimePicker({});
    openSettings();
    for (const char* answer : {"verse-time-ok", "verse-time-cancel"}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(test::tap(page, "verse-time-1"));
        QDialog* dialog = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            dialog = page->findChild<QDialog*>("verse-time-picker");
            return dialog && dialog->isVisible();
        }));
        // OK answers with the dialog's current time and Cancel dismisses; either way focus must
        // land on the row with key verse-time-1, even if that row was rebuilt.
        ASSERT_TRUE(test::tap(dialog, answer));
        EXPECT_TRUE(test::waitUntil([&] {
            QWidget* focused = page->focusWidget();
            return focused && focused->objectName() == "verse-time-1" && focused->isVisible();
        })) << (page->focusWidget() ? qPrintable(page->focusWidget()->objectName()) : "no focus");
    }
}

// ---- launch prompts ----

QDialog* verseQuestion() {
    // Scans the top-level windows for a visible permission dialog and returns null if none appears
    // before waitUntil gives up.
    QDialog* found = nullptr;
    test::waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "verse-permission-dialog" && w->isVisible()) found = qobject_cast<QDialog*>(w);
        return found != nullptr;
    });
    return found;
}

TEST_F(DailyVerseScreens, FirstStartAsksAfterTheUpdateStepThenReschedules) {
    const struct {
        const char* name;
        // An empty key makes the test reject the dialog instead of tapping a button.
        const char* answer;  // a button key, or "" to close the dialog without an answer
        bool serviceAnswers;
        bool enabled;
    } cases[] = {
        {"not now", "verse-permission-not-now", true, false},
        {"dismissed", "", true, false},
        {"allow", "verse-permission-allow", true, true},
        {"allow with no notification service", "verse-permission-allow", false, true},
    };
    for (const auto& c : cases) {
        notifications->answer = c.serviceAnswers;
        // Clears the answer flags and counters, so each case starts as a first launch.
        prefs->remove(versePrefKeys::asked);
        prefs->remove(versePrefKeys::enabled);
        notifications->permissionRequests = 0;
        notifications->replaced = 0;
        steps.clear();
        auto* home = new QWidget();
        page = home;
        // The prompts are children of home, so deleting page at the end of the case removes them
        // too.
        auto* prompts = new LaunchPrompts(UiLanguage::en, home);
        bool done = false;
        QObject::connect(prompts, &LaunchPrompts::done, [&] { done = true; });
        home->resize(800, 600);
        home->show();
        QDialog* dialog = verseQuestion();
        ASSERT_TRUE(dialog) << c.name;
        // By the time the question shows, the update step has run and nothing has been rescheduled
        // yet.
        EXPECT_EQ(steps, QStringList{"update"}) << c.name;
        EXPECT_EQ(notifications->replaced, 0) << c.name;
        // An empty key's first character is zero, which picks reject().
        if (*c.answer)
            ASSERT_TRUE(test::tap(dialog, c.answer)) << c.name;
        else
            dialog->reject();
        ASSERT_TRUE(test::waitUntil([&] { return done; })) << c.name;
        EXPECT_EQ(prefs->getBool(versePrefKeys::enabled), c.enabled) << c.name;
        EXPECT_EQ(prefs->getBool(versePrefKeys::asked), true) << c.name;
        // Permission is asked only for an allow. With the service refusing, enabled is still true,
        // as the fourth case expects.
        EXPECT_EQ(notifications->permissionRequests, c.enabled ? 1 : 0) << c.name;
        if (c.enabled) {
            // The fake read the preference at request time, so true means the choice was stored
            // before permission was asked.
            EXPECT_TRUE(notifications->enabledWhenAsked) << "saved before the request";
        }
        // A declined case replaces the one initial entry with none; an allowed case schedules 21.
        EXPECT_EQ(notifications->entriesNow.size(), c.enabled ? 21 : 0) << c.name;
        delete page;
        page = nullptr;
    }
}

TEST_F(DailyVerseScreens, AnsweredOnceAndStopsWhenTheShellIsGone) {
    // With the question already answered, no dialog shows and the run ends after the update step
    // and a reschedule.
    prefs->setBool(versePrefKeys::asked, true);
    auto* home = new QWidget();
    page = home;
    auto* prompts = new LaunchPrompts(UiLanguage::mn, home);
    bool done = false;
    QObject::connect(prompts, &LaunchPrompts::done, [&] { done = true; });
    home->show();
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    // With Mongolian prompts, the payload prefix differs from the English "bsb|" checked after the
    // language change.
    EXPECT_TRUE(notifications->entriesNow.first().payload.startsWith("qtz|"));
    // A change of language reschedules at once.
    prompts->setLanguage(UiLanguage::en);
    // The count of 2 is the launch reschedule plus the one that setLanguage starts.
    ASSERT_TRUE(test::waitUntil([&] { return notifications->replaced == 2; }));
    EXPECT_TRUE(notifications->entriesNow.first().payload.startsWith("bsb|"));
    delete page;
    page = nullptr;

    // The shell goes while the update step waits: nothing after it runs.
    int before = notifications->replaced;
    // This update step deletes the shell itself, so the run resumes with its shell gone.
    LaunchPrompts::setUpdateStep([this](UiLanguage, QWidget*) -> QCoro::Task<> {
        delete page;
        page = nullptr;
        co_return;
    });
    page = new QWidget();
    // Parented to the new shell, so the step's delete also removes the prompts.
    new LaunchPrompts(UiLanguage::en, page);
    page->show();
    ASSERT_TRUE(test::waitUntil([&] { return page == nullptr; }));
    QTest::qWait(50);
    // The unchanged count shows the run stopped after the step.
    EXPECT_EQ(notifications->replaced, before);
}

// The shell goes while the verse question is open: the question stays unasked, nothing is asked
// of the notification service, and the prompts' run ends instead of waiting for good. What the run
// holds (its copy of the update step) is freed only when it ends.
TEST_F(DailyVerseScreens, TheShellGoingDuringTheQuestionLeavesItUnaskedAndNothingWaiting) {
    // The step lambda captures held by value; after reset, only copies of the lambda keep the int
    // alive, and the weak_ptr observes it.
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> heldByTheRun = held;
    LaunchPrompts::setUpdateStep([held](UiLanguage, QWidget*) -> QCoro::Task<> { co_return; });
    held.reset();
    page = new QWidget();
    new LaunchPrompts(UiLanguage::en, page);
    page->resize(800, 600);
    page->show();
    ASSERT_TRUE(verseQuestion());
    // Clearing the hook drops its copy; the weak_ptr still being alive shows the running prompts
    // hold another.
    LaunchPrompts::setUpdateStep({});
    ASSERT_FALSE(heldByTheRun.expired());
    delete page;
    page = nullptr;
    QTest::qWait(20);
    // After the shell is deleted and a short wait, the run has ended and freed its copy of the
    // step.
    EXPECT_TRUE(heldByTheRun.expired());
    // The question was never answered, so the asked flag stays unset, read as false.
    EXPECT_FALSE(prefs->getBool(versePrefKeys::asked).value_or(false));
    EXPECT_EQ(notifications->permissionRequests, 0);
}

}  // namespace
