#pragma once
// One verse of a book: the key of bookmarks, underlines, memos and a note's linked verses.
#include <QHash>
#include <QString>
#include <functional>

#include "models/json_fields.h"

namespace velorin {

class VerseReference {
public:
    VerseReference() = default;
    // `verse` is the label as the text shows it, so a range such as "12-13" survives.
    VerseReference(QString bookId, int chapter, QString verse)
        : _bookId(std::move(bookId)), _chapter(chapter), _verse(std::move(verse)) {}

    const QString& bookId() const { return _bookId; }
    int chapter() const { return _chapter; }
    const QString& verse() const { return _verse; }

    // "jhn:3:16".
    QString id() const;

    // The labels compare as text: "5" and "05" are different verses.
    bool operator==(const VerseReference& other) const = default;

    void writeJson(JsonWriter& writer) const;
    Json toJson() const { return toJsonDocument(*this); }
    // Throws RecordFormatError.
    static VerseReference fromJson(JsonView json);
    static VerseReference fromJson(const Json& json) { return fromJsonDocument<VerseReference>(json); }

private:
    QString _bookId;
    int _chapter = 0;
    QString _verse;
};

inline size_t qHash(const VerseReference& reference, size_t seed = 0) {
    return (::qHash(reference.bookId()) ^ ::qHash(reference.chapter()) ^ ::qHash(reference.verse())) ^ seed;
}

}  // namespace velorin

template <>
struct std::hash<velorin::VerseReference> {
    size_t operator()(const velorin::VerseReference& reference) const { return velorin::qHash(reference); }
};
