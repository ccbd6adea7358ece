#pragma once
// Picks an encouraging verse for a notification: a book by fixed weights, a chapter of it, then a
// verse with text. Reads the Bible assets itself so that picking never changes the reader's
// translation. UI thread only.
//
// A missing asset gives none for that try. A Mongolian chapter or index that is present but
// malformed throws (BibleFormatError); English load failures are absorbed.
#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "services/daily_verse.h"

namespace velorin {

// Draws an integer uniformly in [0, bound). One generator per scheduling run.
using VerseRandom = std::function<int(int bound)>;

// An ordinary (not cryptographic) generator seeded from the system.
VerseRandom makeVerseRandom();

QString pickEncouragingBook(const VerseRandom& random);

// Up to 12 tries; none when none of them found a verse.
QCoro::Task<std::optional<DailyVerse>> pickDailyVerse(VerseRandom random, QString translation);

}  // namespace velorin
