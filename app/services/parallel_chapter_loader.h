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

namespace velorin {

class ParallelChapterLoader {
public:
    ParallelChapterLoader() = delete;

    // The chapter in the given translation, or none when the translation has no text on the
    // device. `bookCode` is the book's code in the main text's index (none: the upper-case id).
    // English chapters come without bridge labels and headings.
    static QCoro::Task<std::shared_ptr<const Chapter>> load(std::optional<QString> bookCode, QString bookId, int chapter,
                                                            QString translationId);

private:
    // Keeps every English bundle it used for the whole run (the shared copy stays alive).
    static std::map<QString, std::shared_ptr<const JsonDocument>> _bundles;
};

}  // namespace velorin
