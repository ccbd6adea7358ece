#pragma once
// Chapters of further translations shown beside the main text, loaded independently of the text
// service and without changing its current translation. UI thread only.
#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <map>
#include <memory>
#include <optional>

#include "models/bible.h"
#include "models/json_document.h"
#include "services/plain_chapters.h"

namespace velorin::platform {
class AssetBundle;
}

namespace velorin {

class ParallelChapterLoader {
public:
    ParallelChapterLoader() = delete;

    // The chapter in the given translation, or none when the translation has no text on the
    // device. `bookCode` is the book's code in the main text's index (none: the upper-case id).
    // English chapters come without bridge labels and headings.
    static QCoro::Task<std::shared_ptr<const Chapter>> load(std::optional<QString> bookCode, QString bookId, int chapter,
                                                            QString translationId);

    // Whether the whole bundle of an English translation (its stored bytes, or the decoded copy the
    // text service shared) is still held here, as it is until its compact form is ready (for tests
    // and measurements).
    static bool holdsWholeBundle(const QString& translationId);

private:
    // An English translation once used, kept for the whole run: the whole bundle only until its
    // compact form (what the columns read) has been built from it. That is the decoded copy when
    // someone (the text service) holds one already, else the stored (compressed) bytes, from which
    // a chapter is read without decoding the rest.
    struct Held {
        std::weak_ptr<const platform::AssetBundle> source;  // tests swap asset bundles
        std::shared_ptr<const JsonDocument> bundle;
        QByteArray stored;
        QString path;
        std::shared_ptr<const PlainChapters> chapters;
    };
    static std::map<QString, Held> _bundles;

    static QCoro::Task<> _pack(QString translationId);
};

}  // namespace velorin
