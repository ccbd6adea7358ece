/*
 * Holds device-wide settings in memory and mirrors them into a preference store. That store is the
 * injected one when given, otherwise preferences(), resolved on each use by _prefs(). load() reads
 * every key, keeps defaults for missing or unknown values, and notifies once at the end. Each
 * setter updates its fields and notifies before handing its writes to storing(). None of the
 * coroutines contains a co_await.
 */
#include "services/app_settings.h"

#include "app_platform.h"
#include "models/app_error.h"

namespace velorin {

QString themeModeName(ThemeMode mode) {
    switch (mode) {
        case ThemeMode::system:
            return QStringLiteral("system");
        case ThemeMode::light:
            return QStringLiteral("light");
        case ThemeMode::dark:
            return QStringLiteral("dark");
    }
    // Reached only for a value outside the three enumerators, which is then named "system".
    return QStringLiteral("system");
}

AppSettings::AppSettings(QObject* parent) : Observable(parent) {}

AppSettings::AppSettings(platform::PreferenceStore& store, QObject* parent) : Observable(parent), _source(&store) {}

// A default-constructed object has no _source, so it reaches preferences() on every call.
platform::PreferenceStore& AppSettings::_prefs() { return _source ? *_source : preferences(); }

QCoro::Task<> AppSettings::load() {
    platform::PreferenceStore& prefs = _prefs();
    ThemeMode themeMode = ThemeMode::system;
    // A missing or unknown name leaves system. For example, a stored "sepia" matches none of the
    // three names.
    if (const auto name = prefs.getString(themeModeKey)) {
        for (ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark})
            if (*name == themeModeName(mode)) {
                themeMode = mode;
                break;
            }
    }
    _themeMode = themeMode;
    _accountLinkPromptDismissed = prefs.getBool(accountLinkPromptDismissedKey).value_or(false);
    // uiLanguageFromName receives the optional as read, so an absent key is its case to handle.
    _uiLanguage = uiLanguageFromName(prefs.getString(uiLanguageKey));
    _uiLanguageChosen = prefs.getBool(uiLanguageChosenKey).value_or(false);
    _welcomeSeen = prefs.getBool(welcomeSeenKey).value_or(false);
    // Kept as stored; the text service falls back for an id it does not know.
    _bibleTranslation = prefs.getString(bibleTranslationKey).value_or(QStringLiteral("qtz"));
    _bibleTranslationChosen = prefs.getBool(bibleTranslationChosenKey).value_or(false);
    notifyListeners();
    co_return;
}

QCoro::Task<> AppSettings::setThemeMode(ThemeMode mode) {
    _themeMode = mode;
    notifyListeners();
    storing([&] { _prefs().setString(themeModeKey, themeModeName(mode)); });
    co_return;
}

QCoro::Task<> AppSettings::setBibleTranslation(QString id) {
    // The normalised id is what is both kept in memory and written, so the raw id is never stored.
    _bibleTranslation = normalizeTranslation(id);
    _bibleTranslationChosen = true;
    notifyListeners();
    storing([&] {
        platform::PreferenceStore& prefs = _prefs();
        prefs.setString(bibleTranslationKey, _bibleTranslation);
        prefs.setBool(bibleTranslationChosenKey, true);
    });
    co_return;
}

QCoro::Task<> AppSettings::setLanguage(UiLanguage language, bool koreanAllowed) {
    // For example, ko with koreanAllowed false is shown and stored as en, while the chosen flag is
    // still set.
    if (language == UiLanguage::ko && !koreanAllowed) language = UiLanguage::en;
    _uiLanguage = language;
    _uiLanguageChosen = true;
    notifyListeners();
    storing([&] {
        platform::PreferenceStore& prefs = _prefs();
        prefs.setString(uiLanguageKey, uiLanguageName(language));
        prefs.setBool(uiLanguageChosenKey, true);
    });
    co_return;
}

QCoro::Task<> AppSettings::chooseLanguage(UiLanguage language) {
    // Unlike setLanguage, this applies no Korean check.
    _uiLanguage = language;
    _uiLanguageChosen = true;
    // Decided once, so the in-memory value and the write agree. _bibleTranslationChosen is not set
    // here, so a later setBibleTranslation is still the first explicit choice.
    const bool pickTranslation = !_bibleTranslationChosen;
    // mn picks qtz; every other language picks bsb.
    if (pickTranslation) _bibleTranslation = language == UiLanguage::mn ? QStringLiteral("qtz") : QStringLiteral("bsb");
    notifyListeners();
    storing([&] {
        platform::PreferenceStore& prefs = _prefs();
        prefs.setString(uiLanguageKey, uiLanguageName(language));
        prefs.setBool(uiLanguageChosenKey, true);
        if (pickTranslation) prefs.setString(bibleTranslationKey, _bibleTranslation);
    });
    co_return;
}

QCoro::Task<> AppSettings::dismissAccountPrompt() {
    _accountLinkPromptDismissed = true;
    notifyListeners();
    storing([&] { _prefs().setBool(accountLinkPromptDismissedKey, true); });
    co_return;
}

QCoro::Task<> AppSettings::markWelcomeSeen() {
    _welcomeSeen = true;
    notifyListeners();
    storing([&] { _prefs().setBool(welcomeSeenKey, true); });
    co_return;
}

}  // namespace velorin
