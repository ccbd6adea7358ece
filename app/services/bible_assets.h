#pragma once
// The Bible assets under "assets/bible/": where they live, how they are read and how an English
// translation bundle becomes an index and chapters.
//
// Mongolian ("qtz"): index.json and <book id>/<chapter>.json, plain JSON.
// English ("bsb", "web", "kjv"): <id>/<id>.json.gz holding every chapter, and <id>/catalog_entry.json.
#include <QCoroTask>
#include <QString>
#include <memory>

#include "models/bible.h"
#include "models/json_document.h"

namespace velorin::platform {
class AssetBundle;
}

namespace velorin {

// Whether the id names one of the English translations that ship as bundles.
bool isEnglishTranslation(const QString& translationId);

// Paths refuse ids that are not known (book ids arrive from cloud data and notification
// payloads): they throw platform::AssetError, as a missing asset does.
QString bibleIndexPath();
QString mongolianChapterPath(const QString& bookId, int chapter);
QString englishBundlePath(const QString& translationId);
QString englishCatalogPath(const QString& translationId);

// The app's asset bundle, held for reads on other threads.
std::shared_ptr<const platform::AssetBundle> currentAssetBundle();

// Blocking reads; safe on any thread. A missing asset throws platform::AssetError, a malformed
// one BibleFormatError.
std::shared_ptr<const JsonDocument> readJsonAsset(const platform::AssetBundle& assets, const QString& path);
// Gunzips when the bytes are gzip data; when a ".gz" asset cannot be read, reads the same path
// without ".gz" instead.
std::shared_ptr<const JsonDocument> readGzJsonAsset(const platform::AssetBundle& assets, const QString& path);

// The Mongolian index and one Mongolian chapter, read into records (display forms applied).
std::shared_ptr<const BibleIndex> readMongolianIndex(const platform::AssetBundle& assets);
std::shared_ptr<const Chapter> readMongolianChapter(const platform::AssetBundle& assets, const QString& bookId, int chapter);

// The same reads from the app's asset bundle, done off the UI thread. No caching here.
QCoro::Task<std::shared_ptr<const JsonDocument>> loadJsonAsset(QString path);
QCoro::Task<std::shared_ptr<const JsonDocument>> loadGzJsonAsset(QString path);

// The index of an English translation from its bundle and catalog entry. Texts stay as stored.
BibleIndex buildEnglishIndex(const JsonDocument& bundle, const JsonDocument& catalog, const QString& translationId);

enum class EnglishChapterForm {
    Full,   // bridge labels replace verse numbers, headings are attached
    Plain,  // verse keys as numbers, no headings (parallel columns)
};

// One chapter of an English bundle, under the key <book code>_<chapter>; a chapter that the
// bundle lacks has no verses.
Chapter buildEnglishChapter(const JsonDocument& bundle, const QString& bookCode, int chapter,
                            EnglishChapterForm form = EnglishChapterForm::Full);
// The plain form of one chapter from a document whose top level is its verses object.
Chapter buildPlainChapter(const JsonDocument& verses, int number);

}  // namespace velorin
