#pragma once
// Device-wide settings outside any profile. A setter changes the value and notifies at once, so
// the interface follows without waiting, and only then writes the preference store.
#include <QString>
#include <optional>

#include <QCoroTask>

#include "l10n/languages.h"
#include "platform/preference_store.h"
#include "services/observable.h"

namespace velorin {

enum class ThemeMode { system, light, dark };

QString themeModeName(ThemeMode mode);

class AppSettings : public Observable {
    Q_OBJECT
public:
    static inline const QString themeModeKey = QStringLiteral("themeMode");
    static inline const QString accountLinkPromptDismissedKey = QStringLiteral("accountLinkPrompt.dismissed");
    static inline const QString uiLanguageKey = QStringLiteral("uiLanguage");
    static inline const QString uiLanguageChosenKey = QStringLiteral("uiLanguage.chosen");
    static inline const QString welcomeSeenKey = QStringLiteral("welcome.seen");
    static inline const QString bibleTranslationKey = QStringLiteral("bibleTranslation");
    static inline const QString bibleTranslationChosenKey = QStringLiteral("bibleTranslation.chosen");

    // Uses the registry's preference store.
    explicit AppSettings(QObject* parent = nullptr);
    explicit AppSettings(platform::PreferenceStore& store, QObject* parent = nullptr);

    ThemeMode themeMode() const { return _themeMode; }
    bool accountLinkPromptDismissed() const { return _accountLinkPromptDismissed; }
    // None until a language was chosen.
    const std::optional<UiLanguage>& uiLanguage() const { return _uiLanguage; }
    bool uiLanguageChosen() const { return _uiLanguageChosen; }
    bool welcomeSeen() const { return _welcomeSeen; }
    const QString& bibleTranslation() const { return _bibleTranslation; }
    bool bibleTranslationChosen() const { return _bibleTranslationChosen; }

    // Reads every key; notifies once at the end. A failure ends it before the notification.
    QCoro::Task<> load();

    QCoro::Task<> setThemeMode(ThemeMode mode);
    // Normalises the id and marks the translation as chosen.
    QCoro::Task<> setBibleTranslation(QString id);
    // Korean only with `koreanAllowed` (the administrator); English otherwise.
    QCoro::Task<> setLanguage(UiLanguage language, bool koreanAllowed);
    // The first-run choice: also picks the translation unless one was chosen.
    QCoro::Task<> chooseLanguage(UiLanguage language);
    QCoro::Task<> dismissAccountPrompt();
    QCoro::Task<> markWelcomeSeen();

private:
    platform::PreferenceStore& _prefs();

    platform::PreferenceStore* _source = nullptr;
    ThemeMode _themeMode = ThemeMode::system;
    bool _accountLinkPromptDismissed = false;
    std::optional<UiLanguage> _uiLanguage;
    bool _uiLanguageChosen = false;
    bool _welcomeSeen = false;
    QString _bibleTranslation = QStringLiteral("qtz");
    bool _bibleTranslationChosen = false;
};

}  // namespace velorin
