#include "services/memo_migration.h"

#include <QHash>
#include <QSet>

#include "models/text_util.h"

namespace velorin {

namespace {

const QString kMemoPrefix = QStringLiteral("memo-");

}  // namespace

QString plainReference(const VerseReference& reference) {
    return reference.bookId() + QLatin1Char(' ') + QString::number(reference.chapter()) + QLatin1Char(':') +
           reference.verse();
}

std::optional<ProfileData> migrateMemosToNotes(const ProfileData& data, const ReferenceFormatter& titleMaker) {
    if (data.memos().isEmpty()) return std::nullopt;

    QSet<QString> taken;  // notes that exist, or existed and were deleted
    for (const Note& note : data.notes()) taken.insert(note.id());
    for (const DeletionRecord& record : data.deletedItems())
        if (record.collection() == QLatin1String("notes")) taken.insert(record.itemId());

    // Two memos may share an id; each still needs a note id of its own. A later memo with the
    // same id gets a numbered id that no memo has as its plain one, so the choice is the same
    // on every run and a migrated memo stays migrated.
    QSet<QString> plainIds;
    for (const VerseMemo& memo : data.memos()) plainIds.insert(kMemoPrefix + memo.id());
    // A numbered id holds only digits after the plain id's dash, so numbered ids of two plain ids
    // never meet; the next number to try per plain id keeps the search linear.
    QHash<QString, int> nextNumber;

    QList<Note> added;
    for (const VerseMemo& memo : data.memos()) {
        const QString plainId = kMemoPrefix + memo.id();
        QString noteId = plainId;
        auto next = nextNumber.find(plainId);
        if (next == nextNumber.end()) {
            nextNumber.insert(plainId, 2);
        } else {
            do {
                noteId = plainId + QLatin1Char('-') + QString::number(next.value()++);
            } while (plainIds.contains(noteId));
        }

        if (taken.contains(noteId)) continue;
        if (trimmedText(memo.content()).isEmpty()) continue;
        const QString title = titleMaker ? titleMaker(memo.reference()) : plainReference(memo.reference());
        added.append(Note(title, title + QLatin1Char('\n') + memo.content(),
                          Note::Options{.id = noteId,
                                        .linkedVerses = QList<VerseReference>{memo.reference()},
                                        .createdAt = memo.createdAt(),
                                        .updatedAt = memo.updatedAt()}));
    }
    if (added.isEmpty()) return std::nullopt;
    return data.copyWith({.notes = data.notes() + added});
}

}  // namespace velorin
