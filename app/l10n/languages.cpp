/*
 * Maps a UiLanguage to its text and short name and back, and gives the languages and translations
 * offered in settings and the reader. It also holds the administrator e-mail test; an admin flag
 * widens both lists.
 */
#include "l10n/languages.h"

#include "build_settings.h"

namespace velorin {

QString pickText(UiLanguage language, const char* en, const char* mn, const char* ko) {
    const int index = languageIndex(language);
    // ko has index 2 and takes the Korean text, mn with index 1 takes the Mongolian, and en or
    // anything below 1 takes the English.
    return QString::fromUtf8(index > 1 ? ko : index > 0 ? mn : en);
}

QString uiLanguageName(UiLanguage language) {
    switch (language) {
    case UiLanguage::en: return QStringLiteral("en");
    case UiLanguage::mn: return QStringLiteral("mn");
    case UiLanguage::ko: return QStringLiteral("ko");
    }
    // Reached only for a value outside the three enumerators, which is then named "en".
    return QStringLiteral("en");
}

std::optional<UiLanguage> uiLanguageFromName(const std::optional<QString>& name) {
    if (!name) return std::nullopt;
    for (UiLanguage language : {UiLanguage::en, UiLanguage::mn, UiLanguage::ko}) {
        // The match is exact and case-sensitive: "mn" is found, while "MN" or " mn" gives none.
        if (*name == uiLanguageName(language)) return language;
    }
    return std::nullopt;
}

std::vector<UiLanguage> settingsLanguages(bool admin) {
    std::vector<UiLanguage> languages{UiLanguage::en, UiLanguage::mn};
    if (admin) languages.push_back(UiLanguage::ko);
    return languages;
}

const QStringList& knownTranslations() {
    static const QStringList ids{QStringLiteral("qtz"), QStringLiteral("bsb"), QStringLiteral("web"), QStringLiteral("kjv")};
    return ids;
}

QStringList readerTranslationChips(bool admin) {
    QStringList chips = knownTranslations();
    if (admin) chips << QStringLiteral("krv");
    return chips;
}

QString normalizeTranslation(const QString& id) {
    // "krv" is offered as a chip to the administrator but is not a known translation, so it
    // normalizes to "qtz" here.
    return knownTranslations().contains(id) ? id : QStringLiteral("qtz");
}

bool tokenSaysAdmin(const std::optional<QString>& email, bool emailVerified, const QString& adminEmail) {
    if (!emailVerified || !email || adminEmail.isEmpty()) return false;
    // The token's address is trimmed and lower-cased; the administrator address is compared as
    // given, so it must already be lower case.
    return email->trimmed().toLower() == adminEmail;
}

bool tokenSaysAdmin(const std::optional<QString>& email, bool emailVerified) {
    return tokenSaysAdmin(email, emailVerified, settings::adminEmail);
}

}  // namespace velorin
