#pragma once
// Helpers shared by the reader and the cloud merge: the reading-mark merge and the plain text of
// a block of verses.
#include <QList>
#include <QString>
#include <cstdint>
#include <utility>

#include "models/profile_records.h"

namespace velorin::study_text {

// One mark per chapter: a strictly later mark replaces the kept one in its place, so a tie keeps
// the local mark. Keys keep the order in which they first appear, local marks first.
QList<ReadingMark> mergeReadingMarks(const QList<ReadingMark>& local, const QList<ReadingMark>& cloud);

// The number that leads the trimmed label ("12-13" gives 12, "5a" gives 5), else 0. Never
// overflows: a longer run of digits saturates.
std::int64_t verseSortKey(const QString& label);

// A verse as copied: its label as shown ("16", "25-26") and its plain text.
using VerseText = std::pair<QString, QString>;

// The verses in order, one per line, then "— " and the reference ("John 3:16-17").
QString copyVerseBlock(const QString& book, int chapter, const QList<VerseText>& verses);

}  // namespace velorin::study_text
