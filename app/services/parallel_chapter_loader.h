#pragma once
// Chapters of further translations shown beside the main text, loaded independently of the text
// service and without changing its current translation. UI thread only.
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

    // Whether the compact form of an English translation is ready, for the app's asset bundle (for
    // tests and measurements).
    static bool isPacked(const QString& translationId);

private:
    // An English translation once used, kept for the whole run: its compact form (what the columns
    // read) once built. Until then its chapters are read from the stored bundle, or from the
    // decoded copy when someone (the text service) held one already; that copy is kept only until
    // the compact form replaces it.
    struct Held {
        std::weak_ptr<const platform::AssetBundle> source;  // tests swap asset bundles
        std::shared_ptr<const JsonDocument> bundle;
        std::shared_ptr<const PlainChapters> chapters;
        bool packing = false;
    };
    static std::map<QString, Held> _bundles;

    static QCoro::Task<> _pack(QString translationId);
};

}  // namespace velorin
