#pragma once
// What a note's text says when something cannot go into it, in the three interface languages.
#include <QString>

#include "l10n/languages.h"

namespace velorin {

class NotePasteCopy {
public:
    explicit NotePasteCopy(UiLanguage language) : _language(language) {}
    // A paste or verse block that would not fit even into an empty note.
    QString tooLong() const;
    // The clipboard holds no text (nor HTML with text).
    QString nothingToPaste() const;

private:
    QString pick(const char* en, const char* mn, const char* ko) const;
    UiLanguage _language;
};

}  // namespace velorin
