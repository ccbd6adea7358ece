#pragma once
// The compact form of an English bundle that the parallel columns read: every chapter's verses as
// a column shows them (verse keys as numbers, empty texts left out, no headings), each book's
// chapters packed and compressed together. A fraction of the decoded bundle's memory; a chapter
// comes back from it by unpacking one book.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <unordered_map>

#include "models/bible.h"
#include "models/json_document.h"

namespace velorin {

class PlainChapters {
public:
    // Packs every chapter of the bundle. A malformed chapter anywhere throws BibleFormatError, as
    // reading that chapter from the bundle would. Blocking; safe on any thread.
    static std::shared_ptr<const PlainChapters> fromBundle(const JsonDocument& bundle);
    // The same from the bundle as stored (gzip or plain JSON), read chapter by chapter without
    // decoding it whole; also throws BibleFormatError for bytes that are not a bundle.
    static std::shared_ptr<const PlainChapters> fromStoredBundle(QByteArrayView stored, const QString& what);

    // The chapter under <book code>_<number>, as buildEnglishChapter gives it in its plain form;
    // a chapter that the bundle lacks has no verses. Safe on any thread.
    Chapter chapter(const QString& bookCode, int number) const;

    // Bytes held, for measurements.
    qsizetype packedSize() const;

private:
    std::unordered_map<QString, QByteArray> _books;  // book code -> compressed chapters
};

}  // namespace velorin
