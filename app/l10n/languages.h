#pragma once
// Interface languages and the translation ids shared by settings, reader, text service and the
// daily verse.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace velorin {

// The order is the index that text tables select by.
enum class UiLanguage { en = 0, mn = 1, ko = 2 };

inline int languageIndex(UiLanguage language) { return static_cast<int>(language); }
QString uiLanguageName(UiLanguage language);

// The text of the language out of three UTF-8 texts: Korean above index 1, Mongolian above 0,
// English otherwise (an index outside the enum still lands).
QString pickText(UiLanguage language, const char* en, const char* mn, const char* ko);
std::optional<UiLanguage> uiLanguageFromName(const std::optional<QString>& name);

// Languages offered in the settings page and the drawer.
std::vector<UiLanguage> settingsLanguages(bool admin);

// The translations with text on the device, in their order.
const QStringList& knownTranslations();
// Translation chips of the reader's panel ("krv" only for the administrator).
QStringList readerTranslationChips(bool admin);
// The id itself when it is a known translation, else "qtz".
QString normalizeTranslation(const QString& id);

// Whether a verified e-mail address is the administrator's (a build setting).
bool tokenSaysAdmin(const std::optional<QString>& email, bool emailVerified);
// Same test against a given administrator address (lower case).
bool tokenSaysAdmin(const std::optional<QString>& email, bool emailVerified, const QString& adminEmail);

}  // namespace velorin
