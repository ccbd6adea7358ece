/*
 * Tests the rules that turn names, flags and addresses into interface languages, offered
 * translations and administrator status.
 */
#include <gtest/gtest.h>

#include "l10n/languages.h"

using namespace velorin;

TEST(Languages, NamesReadBackExactly) {
    EXPECT_EQ(uiLanguageFromName(QStringLiteral("ko")), UiLanguage::ko);
    EXPECT_EQ(uiLanguageFromName(QStringLiteral("mn")), UiLanguage::mn);
    // Names match only as written in lower case; upper-case, empty and absent names all give no
    // language.
    EXPECT_EQ(uiLanguageFromName(QStringLiteral("EN")), std::nullopt);
    EXPECT_EQ(uiLanguageFromName(QString()), std::nullopt);
    EXPECT_EQ(uiLanguageFromName(std::nullopt), std::nullopt);
}

TEST(Languages, KoreanOnlyForTheAdministrator) {
    // The administrator flag only appends ko or krv at the end; the other entries keep their
    // order.
    EXPECT_EQ(settingsLanguages(false), (std::vector{UiLanguage::en, UiLanguage::mn}));
    EXPECT_EQ(settingsLanguages(true), (std::vector{UiLanguage::en, UiLanguage::mn, UiLanguage::ko}));
    EXPECT_EQ(readerTranslationChips(false), (QStringList{"qtz", "bsb", "web", "kjv"}));
    EXPECT_EQ(readerTranslationChips(true), (QStringList{"qtz", "bsb", "web", "kjv", "krv"}));
}

TEST(Languages, NormalizeTranslationFallsBackToMongolian) {
    // normalizeTranslation takes no administrator flag, so krv falls back like an unknown id, and
    // upper-case KJV is not folded to kjv.
    const std::pair<const char*, const char*> cases[] = {
        {"krv", "qtz"}, {"", "qtz"}, {"KJV", "qtz"}, {"web", "web"}, {"qtz", "qtz"}, {"kjv", "kjv"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(normalizeTranslation(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(Languages, AdministratorNeedsAVerifiedMatchingAddress) {
    const QString admin = QStringLiteral("admin@example.org");
    // The token address is trimmed and compared without regard to case, and it counts only when
    // verified is true.
    EXPECT_TRUE(tokenSaysAdmin(QStringLiteral("  ADMIN@Example.org "), true, admin));
    EXPECT_FALSE(tokenSaysAdmin(QStringLiteral("admin@example.org"), false, admin));
    EXPECT_FALSE(tokenSaysAdmin(std::nullopt, true, admin));
    EXPECT_FALSE(tokenSaysAdmin(QStringLiteral("other@example.org"), true, admin));
    // With no administrator configured nobody is one.
    EXPECT_FALSE(tokenSaysAdmin(QString(), true, QString()));
}
