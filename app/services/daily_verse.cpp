/*
 * Turns a DailyVerse into its four-part payload and back, rejecting any bad payload with one log
 * line. VerseOpenBus then routes verses. One given before launchPromptsAnswered waits in _waiting,
 * and one given later goes straight to _pending. open notifies listeners, and take empties
 * _pending without notifying.
 */
#include "services/daily_verse.h"

#include <QRegularExpression>

#include "l10n/languages.h"
#include "models/bible.h"
#include "platform/log.h"

namespace velorin {
namespace {

bool isVerseLabel(const QString& label) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,3}(-[0-9]{1,3})?$"));
    return pattern.match(label).hasMatch();
}

std::optional<DailyVerse> ignore(const QString& payload, const char* why) {
    qCInfo(velorinLog).noquote() << "Verse payload ignored (" << why << "):" << payload.left(80);
    return std::nullopt;
}

}  // namespace

QString DailyVerse::toPayload() const {
    // The first arg fills %1 and %2. For example, translation "web", book "JHN", chapter 3 and
    // number "16" give "web|JHN|3|16".
    return QStringLiteral("%1|%2|%3|%4").arg(translation, book).arg(chapter).arg(number);
}

std::optional<DailyVerse> DailyVerse::fromPayload(const std::optional<QString>& payload) {
    // An absent or empty payload gives no verse and no log line.
    if (!payload || payload->isEmpty()) return std::nullopt;
    const QStringList parts = payload->split(QLatin1Char('|'));
    if (parts.size() != 4) return ignore(*payload, "not four parts");
    bool ok = false;
    // The chapter is parsed first, so a payload with a chapter that is not a number is reported
    // for that even when its translation is unknown too.
    const int chapter = parts[2].toInt(&ok, 10);
    if (!ok) return ignore(*payload, "chapter is not a number");
    if (!knownTranslations().contains(parts[0])) return ignore(*payload, "unknown translation");
    if (!isKnownBookId(parts[1])) return ignore(*payload, "unknown book");
    if (chapter < 1) return ignore(*payload, "chapter below 1");
    if (!isVerseLabel(parts[3])) return ignore(*payload, "not a verse label");
    return DailyVerse{parts[0], parts[1], parts[1], chapter, parts[3], QString()};
}

void VerseOpenBus::open(const DailyVerse& verse) {
    _pending = verse;
    notifyListeners();
}

std::optional<DailyVerse> VerseOpenBus::take() {
    std::optional<DailyVerse> verse;
    verse.swap(_pending);
    return verse;
}

void VerseOpenBus::openAfterLaunchPrompts(const DailyVerse& verse) {
    if (_promptsAnswered) {
        open(verse);
        return;
    }
    _waiting = verse;
}

// _waiting is emptied before open, so a listener that reacts to the notification finds no verse
// still waiting.
void VerseOpenBus::launchPromptsAnswered() {
    _promptsAnswered = true;
    std::optional<DailyVerse> verse;
    verse.swap(_waiting);
    if (verse) open(*verse);
}

void VerseOpenBus::restartLaunch() {
    _promptsAnswered = false;
    _waiting.reset();
}

VerseOpenBus& verseOpenBus() {
    // The bus is never deleted, so it stays valid up to process exit.
    static auto* bus = new VerseOpenBus();
    return *bus;
}

}  // namespace velorin
