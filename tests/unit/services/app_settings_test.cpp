/*
 * Exercises AppSettings against an in-memory preference store. load() turns stored keys into typed
 * values with defaults. The setters shown here change the in-memory value and emit changed before
 * writing the store. The fixture counts changed emissions, so each test can tell how many
 * notifications a call produced. Cases cover unparsable stored values, write failures that reach
 * the caller after the value has changed, the Korean flag, and how a first-run language choice
 * sets the default Bible translation.
 */
#include <gtest/gtest.h>

#include "platform/memory_preference_store.h"
#include "models/app_error.h"
#include "services/app_settings.h"
#include "support/test_support.h"
#include "unit/models/record_printers.h"

using namespace velorin;
using velorin::test::await;

namespace {

class AppSettingsTest : public ::testing::Test {
protected:
    AppSettingsTest() {
        // Counts every changed emission for the fixture's lifetime, including the one that load()
        // sends.
        QObject::connect(&settings, &Observable::changed, [this] { ++notifications; });
    }

    platform::MemoryPreferenceStore store;
    AppSettings settings{store};
    int notifications = 0;
};

TEST_F(AppSettingsTest, FirstStartDefaults) {
    await(settings.load());
    EXPECT_EQ(settings.themeMode(), ThemeMode::system);
    EXPECT_FALSE(settings.uiLanguage().has_value());
    EXPECT_FALSE(settings.uiLanguageChosen());
    EXPECT_FALSE(settings.welcomeSeen());
    EXPECT_FALSE(settings.accountLinkPromptDismissed());
    EXPECT_FALSE(settings.bibleTranslationChosen());
    EXPECT_EQ(settings.bibleTranslation(), "qtz");
    // load() notifies once even when the store holds nothing.
    EXPECT_EQ(notifications, 1);
}

TEST_F(AppSettingsTest, LoadReadsStoredValuesAsTheyAre) {
    store.setString("themeMode", "dark");
    store.setString("uiLanguage", "mn");
    store.setBool("uiLanguage.chosen", true);
    store.setBool("welcome.seen", true);
    store.setBool("accountLinkPrompt.dismissed", true);
    store.setString("bibleTranslation", "krv");
    store.setBool("bibleTranslation.chosen", true);
    await(settings.load());
    EXPECT_EQ(settings.themeMode(), ThemeMode::dark);
    EXPECT_EQ(settings.uiLanguage(), UiLanguage::mn);
    EXPECT_TRUE(settings.uiLanguageChosen());
    EXPECT_TRUE(settings.welcomeSeen());
    EXPECT_TRUE(settings.accountLinkPromptDismissed());
    // Kept unnormalised; the text service falls back when it uses it.
    EXPECT_EQ(settings.bibleTranslation(), "krv");
    EXPECT_TRUE(settings.bibleTranslationChosen());

    // Parsing is case-sensitive and limited to known values: Dark falls back to system and fr to
    // no language, while the stored chosen flag still reads true.
    store.setString("themeMode", "Dark");
    store.setString("uiLanguage", "fr");
    await(settings.load());
    EXPECT_EQ(settings.themeMode(), ThemeMode::system);
    EXPECT_FALSE(settings.uiLanguage().has_value());
    EXPECT_TRUE(settings.uiLanguageChosen());
}

TEST_F(AppSettingsTest, ListenersSeeTheValueBeforeTheStoreHoldsIt) {
    await(settings.load());
    std::optional<QString> storedWhenTold;
    ThemeMode modeWhenTold = ThemeMode::system;
    // Connected after load(), so it sees only the setter's notification; it samples the store at
    // the moment the signal fires.
    QObject::connect(&settings, &Observable::changed, [&] {
        storedWhenTold = store.getString("themeMode");
        modeWhenTold = settings.themeMode();
    });
    await(settings.setThemeMode(ThemeMode::light));
    EXPECT_EQ(modeWhenTold, ThemeMode::light);
    // The store is still empty when listeners run, so the write comes after the notification.
    EXPECT_FALSE(storedWhenTold.has_value());
    EXPECT_EQ(store.getString("themeMode"), QString("light"));
}

TEST_F(AppSettingsTest, AFailedWriteReachesTheCallerWithTheValueInForce) {
    await(settings.load());
    // From here every store write fails, so the caller sees the setter's exception.
    store.setFailWrites(true);
    EXPECT_THROW(await(settings.markWelcomeSeen()), AppError);
    // The in-memory value changed before the failed write and is not rolled back.
    EXPECT_TRUE(settings.welcomeSeen());
    // Two notifications: one from load() and one from markWelcomeSeen, sent before its write
    // failed.
    EXPECT_EQ(notifications, 2);
    EXPECT_FALSE(store.containsKey("welcome.seen"));
}

TEST_F(AppSettingsTest, KoreanOnlyWithTheFlag) {
    // No load() runs here. Without the flag, ko is replaced by en, and the language is still
    // stored as chosen.
    await(settings.setLanguage(UiLanguage::ko, false));
    EXPECT_EQ(settings.uiLanguage(), UiLanguage::en);
    EXPECT_EQ(store.getString("uiLanguage"), QString("en"));
    EXPECT_EQ(store.getBool("uiLanguage.chosen"), true);
    await(settings.setLanguage(UiLanguage::ko, true));
    EXPECT_EQ(store.getString("uiLanguage"), QString("ko"));
    EXPECT_EQ(settings.uiLanguage(), UiLanguage::ko);
}

TEST_F(AppSettingsTest, FirstRunLanguagePicksATranslationUntilOneIsChosen) {
    await(settings.load());
    // While no translation is chosen, a language choice picks the translation: mn leaves qtz
    // stored, and bibleTranslation.chosen is not written.
    await(settings.chooseLanguage(UiLanguage::mn));
    EXPECT_EQ(settings.bibleTranslation(), "qtz");
    EXPECT_EQ(store.getString("bibleTranslation"), QString("qtz"));
    EXPECT_FALSE(settings.bibleTranslationChosen());
    EXPECT_FALSE(store.containsKey("bibleTranslation.chosen"));

    // Choosing en writes bsb as the translation.
    await(settings.chooseLanguage(UiLanguage::en));
    EXPECT_EQ(store.getString("bibleTranslation"), QString("bsb"));
    await(settings.chooseLanguage(UiLanguage::ko));
    EXPECT_EQ(settings.uiLanguage(), UiLanguage::ko);  // no check of its own
    EXPECT_EQ(store.getString("bibleTranslation"), QString("bsb"));

    // setBibleTranslation marks the translation chosen, so the next chooseLanguage changes only
    // the language.
    await(settings.setBibleTranslation("web"));
    await(settings.chooseLanguage(UiLanguage::mn));
    EXPECT_EQ(settings.bibleTranslation(), "web");
    EXPECT_EQ(store.getString("bibleTranslation"), QString("web"));
    EXPECT_EQ(store.getString("uiLanguage"), QString("mn"));
}

TEST_F(AppSettingsTest, TranslationIsNormalisedAndMarkedChosen) {
    // Here krv is replaced by qtz, unlike load(), which keeps a stored krv as it is.
    await(settings.setBibleTranslation("krv"));
    EXPECT_EQ(settings.bibleTranslation(), "qtz");
    EXPECT_EQ(store.getString("bibleTranslation"), QString("qtz"));
    EXPECT_EQ(store.getBool("bibleTranslation.chosen"), true);
    EXPECT_TRUE(settings.bibleTranslationChosen());

    await(settings.dismissAccountPrompt());
    EXPECT_EQ(store.getBool("accountLinkPrompt.dismissed"), true);
    // This test never calls load(), so the two notifications come one each from
    // setBibleTranslation and dismissAccountPrompt.
    EXPECT_EQ(notifications, 2);
}

}  // namespace
