/*
 * Checks the small pure helpers behind the layout and theme: text scaling and font stepping,
 * highlight and brand colours, the system scheme reading, daily verse payloads, the verse-open
 * bus, the first-run start step and profile avatars. Every test builds its own inputs and shares
 * no state with the others, so they can run in any order. Most are tables of cases that are looped
 * over, with the failing input streamed into the message.
 */
#include <gtest/gtest.h>

#include "screens/profile_selection_screen.h"
#include "screens/start_screens.h"
#include "services/daily_verse.h"
#include "theme/app_theme.h"
#include "theme/system_color_scheme.h"
#include "widgets/text_scale.h"

using namespace velorin;

// The scale is the size over 18, held to the range from 14 to 28: 12 gives 14/18 and 40 gives
// 28/18.
TEST(TextScale, ReadingFontSizeOverEighteenWithinLimits) {
    const std::pair<double, double> cases[] = {{18, 1.0}, {28, 28.0 / 18}, {14, 14.0 / 18}, {12, 14.0 / 18}, {40, 28.0 / 18}};
    for (auto [size, scale] : cases) EXPECT_NEAR(textScaleFor(size), scale, 1e-9) << size;
}

TEST(TextScale, StepReadingFontMovesToTheNeighbouringSize) {
    struct Case { int direction; double current; double next; };
    // At a limit the size stays where it is (28 up, 14 down). A size off the steps moves to its
    // neighbour, so 17 goes up to 18 or down to 16, and 18.05 goes up to 20. A size outside the
    // range comes back to the nearest limit: 40 down gives 28 and 3 up gives 14.
    const Case cases[] = {
        {+1, 18, 20}, {-1, 18, 16}, {+1, 28, 28}, {-1, 14, 14}, {+1, 17, 18}, {-1, 17, 16}, {+1, 18.05, 20},
        {-1, 40, 28}, {+1, 3, 14},
    };
    for (const auto& c : cases) EXPECT_EQ(stepReadingFont(c.direction, c.current), c.next) << c.direction << " " << c.current;
}

TEST(Theme, HighlightColoursByNameAndBrightness) {
    struct Case { const char* name; quint32 light; quint32 dark; };
    // Purple and the empty name expect the same pair as yellow, so names without their own colours
    // must come out with yellow's.
    const Case cases[] = {
        {"yellow", 0xFFFFF9C4, 0xFF644A00}, {"green", 0xFFC8E6C9, 0xFF125A28}, {"blue", 0xFFBBDEFB, 0xFF0D47A1},
        {"pink", 0xFFF8BBD9, 0xFF880E4F},   {"orange", 0xFFFFE0B2, 0xFF6D3B00}, {"purple", 0xFFFFF9C4, 0xFF644A00},
        {"", 0xFFFFF9C4, 0xFF644A00},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppTheme::getHighlightColor(QString::fromUtf8(c.name)).rgba(), c.light) << c.name;
        EXPECT_EQ(AppTheme::getHighlightColor(QString::fromUtf8(c.name), Brightness::dark).rgba(), c.dark) << c.name;
    }
}

TEST(Theme, BibleTextStylesFollowTheReadingSize) {
    // 12.6 is 0.7 of the reading size 18.
    EXPECT_NEAR(AppTextStyles::verseNumber(18).size, 12.6, 1e-9);
    EXPECT_NEAR(AppTextStyles::sectionHeading(20).size, 22, 1e-9);
    EXPECT_EQ(AppTextStyles::verseText(18).letterSpacing, 0.2);
    EXPECT_EQ(AppTextStyles::verseText(18).lineHeight, 1.8);
}

TEST(Theme, LooksDifferInTheirBrandColours) {
    const ThemeData light = AppTheme::lightTheme();
    const ThemeData dark = AppTheme::darkTheme();
    EXPECT_EQ(light.colors.primary.rgba(), 0xFF062E62u);
    EXPECT_EQ(dark.colors.primary.rgba(), 0xFF9FD6FBu);
    EXPECT_EQ(light.pageBackground.rgba(), 0xFFFDF8F0u);
    EXPECT_EQ(dark.pageBackground.rgba(), 0xFF0E1626u);
    EXPECT_EQ(light.bar.height, 68);
    EXPECT_EQ(dark.rail.selectedIcon.rgba(), 0xFF9FD6FBu);
    // Every colour variable of the style sheet was filled in.
    EXPECT_FALSE(AppTheme::styleSheet(light).contains(QLatin1Char('@')));
    EXPECT_FALSE(AppTheme::styleSheet(dark).contains(QLatin1Char('@')));
}

TEST(Theme, SystemModeReadsThePortalValue) {
    // Only 1 maps to dark. The same value inside a QDBusVariant is unwrapped first, and 0 or an
    // empty variant gives light.
    EXPECT_EQ(SystemColorScheme::fromPortalValue(QVariant(1u)), Brightness::dark);
    EXPECT_EQ(SystemColorScheme::fromPortalValue(QVariant(2u)), Brightness::light);
    EXPECT_EQ(SystemColorScheme::fromPortalValue(QVariant(0u)), Brightness::light);
    EXPECT_EQ(SystemColorScheme::fromPortalValue(QVariant::fromValue(QDBusVariant(QVariant(1u)))), Brightness::dark);
    EXPECT_EQ(SystemColorScheme::fromPortalValue(QVariant()), Brightness::light);
}

TEST(DailyVersePayload, ReadsTheFourParts) {
    const auto verse = DailyVerse::fromPayload(QStringLiteral("qtz|psa|23|1"));
    ASSERT_TRUE(verse);
    EXPECT_EQ(verse->translation, "qtz");
    EXPECT_EQ(verse->book, "psa");
    // With no text loaded, bookName comes out as the book id itself, and toPayload rebuilds the
    // exact input string.
    EXPECT_EQ(verse->bookName, "psa");
    EXPECT_EQ(verse->chapter, 23);
    EXPECT_EQ(verse->number, "1");
    EXPECT_TRUE(verse->text.isEmpty());
    EXPECT_EQ(verse->toPayload(), "qtz|psa|23|1");
    const auto bridge = DailyVerse::fromPayload(QStringLiteral("bsb|jhn|3|16-17"));
    ASSERT_TRUE(bridge);
    EXPECT_EQ(bridge->number, "16-17");
}

TEST(DailyVersePayload, OutsideInputThatIsNotAVerseIsIgnored) {
    const char* cases[] = {
        "",                      // empty
        "qtz|psa|23",            // three parts
        "qtz|psa|23|1|x",        // five parts
        "qtz|psa|x|1",           // chapter not a number
        "krv|psa|23|1",          // not a translation on the device
        "QTZ|psa|23|1",          // ids are lower case
        "qtz|../etc|1|1",        // not a book id
        "qtz|PSA|23|1",          // book ids are lower case
        "qtz|psa|0|1",           // chapter below 1
        "qtz|psa|-3|1",
        "qtz|psa|23|",           // empty verse label
        "qtz|psa|23|1a",         // not digits
        "qtz|psa|23|1-",         // half a bridge
        "qtz|psa|23|<b>1</b>",
    };
    // Each malformed string must give an empty optional rather than a partly filled verse, and so
    // must a missing payload.
    for (const char* payload : cases) EXPECT_FALSE(DailyVerse::fromPayload(QString::fromUtf8(payload))) << payload;
    EXPECT_FALSE(DailyVerse::fromPayload(std::nullopt));
}

TEST(VerseOpenBus, TakingLeavesTheBusEmptyWithoutNotifying) {
    VerseOpenBus bus;
    int notified = 0;
    QObject::connect(&bus, &VerseOpenBus::changed, [&] { ++notified; });
    // Each open emits changed, and a second open replaces the pending verse rather than queueing
    // it.
    bus.open(*DailyVerse::fromPayload(QStringLiteral("qtz|psa|23|1")));
    bus.open(*DailyVerse::fromPayload(QStringLiteral("bsb|jhn|3|16")));
    EXPECT_EQ(notified, 2);
    // take hands back the pending verse and clears it without emitting, so a second take is empty
    // and the count stays at 2.
    const auto taken = bus.take();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->book, "jhn");  // the second replaced the first
    EXPECT_FALSE(bus.pending());
    EXPECT_FALSE(bus.take());
    EXPECT_EQ(notified, 2);
}

TEST(StartStep, FollowsTheTwoFirstRunFlags) {
    // While the first flag is false the step is language, whatever the second flag says.
    EXPECT_EQ(startStepFor(false, false), StartStep::language);
    EXPECT_EQ(startStepFor(false, true), StartStep::language);
    EXPECT_EQ(startStepFor(true, false), StartStep::welcome);
    EXPECT_EQ(startStepFor(true, true), StartStep::ready);
}

TEST(ProfileAvatar, ColourAndInitial) {
    EXPECT_EQ(avatarColor(QStringLiteral("#FF9800")).rgba(), 0xFFFF9800u);
    EXPECT_EQ(avatarColor(std::nullopt).rgba(), 0xFF4CAF50u);
    // What the store never writes still shows the first colour.
    for (const char* odd : {"FF9800", "#FF98", "#GG9800", "#FF980012", ""})
        EXPECT_EQ(avatarColor(QString::fromUtf8(odd)).rgba(), 0xFF4CAF50u) << odd;
    // The initial is one whole character as seen: never half a surrogate pair.
    const std::pair<const char*, const char*> initials[] = {
        {"", "?"},
        {"anna", "A"},
        {"эрдэнэ", "Э"},
        {"\U0001F600 Smile", "\U0001F600"},  // a surrogate pair
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467 home", "\U0001F468\u200D\U0001F469\u200D\U0001F467"},  // joined
        {"\U0001F1F2\U0001F1F3 team", "\U0001F1F2\U0001F1F3"},                                              // a flag
        {"\U0001F44D\U0001F3FD ok", "\U0001F44D\U0001F3FD"},  // with a skin tone
        {"e\u0301mile", "E\u0301"},                           // a combining accent
    };
    for (const auto& [name, initial] : initials)
        EXPECT_EQ(profileInitial(QString::fromUtf8(name)), QString::fromUtf8(initial)) << initial;
}
