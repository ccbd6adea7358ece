#pragma once
// Texts of the daily-verse settings page and of the launch prompts, in the three interface
// languages.
#include <QString>

#include "l10n/languages.h"

namespace velorin {

class VerseSettingsCopy {
public:
    explicit VerseSettingsCopy(UiLanguage language) : _language(language) {}
    QString title() const;
    QString enabled() const;
    QString enabledHelp() const;
    QString zoneHelp() const;
    QString times() const;
    QString usualZone() const;
    QString customZone() const;
    QString add() const;
    QString useUsual() const;
    QString remove() const;
    // Shown while no notification service answers.
    QString noService() const;
    // The time picker's title and buttons.
    QString pickTime() const;
    QString ok() const;
    QString cancel() const;

private:
    QString pick(const char* en, const char* mn, const char* ko) const;
    UiLanguage _language;
};

class PromptCopy {
public:
    explicit PromptCopy(UiLanguage language) : _language(language) {}
    QString verseTitle() const;
    QString verseBody() const;
    QString notNow() const;
    QString allow() const;
    QString requiredTitle() const;
    QString optionalTitle() const;
    QString fallbackBody() const;
    QString later() const;
    QString update() const;
    QString unavailable() const;

private:
    QString pick(const char* en, const char* mn, const char* ko) const;
    UiLanguage _language;
};

}  // namespace velorin
