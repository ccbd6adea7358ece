#pragma once
// Turns each per-verse memo that still has text into a note of its own, once.
#include <QString>
#include <functional>
#include <optional>

#include "models/profile_records.h"

namespace velorin {

// Gives the title of a migrated note: the verse as the reader sees it ("gen 1:1").
using ReferenceFormatter = std::function<QString(const VerseReference&)>;

// "gen 1:1": the book id in place of a book name, as the text service gives it without an index.
QString plainReference(const VerseReference& reference);

// The data with the new notes appended, or nothing when no memo needed a note. The memos stay.
std::optional<ProfileData> migrateMemosToNotes(const ProfileData& data, const ReferenceFormatter& titleMaker);

}  // namespace velorin
