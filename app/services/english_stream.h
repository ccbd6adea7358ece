#pragma once
// Chapters of an English bundle read straight from its stored (gzip) bytes, inflating only as far
// as needed and never holding the whole decoded bundle: one chapter for a parallel column costs the
// inflation up to that chapter, and a walk over all of them holds one chapter at a time. Each
// chapter is checked when it is read (JSON, UTF-8, verse keys and texts); the parts of the bundle
// that are only passed over are checked for their nesting alone. Blocking; safe on any thread.
// Failures throw BibleFormatError.
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <string_view>

#include "models/bible.h"

namespace velorin::english_stream {

// Calls `visit` with the key (as stored, escapes and all) and the JSON text of each member of the
// top-level "chapters" object, in file order, until it returns false; nothing after that is
// inflated. `bytes` are gzip data or plain JSON. Throws when the bytes are not gzip or JSON, the
// top level is not an object, or "chapters" is missing or not an object.
using Visit = std::function<bool(std::string_view key, std::string_view value)>;
void forEachChapter(QByteArrayView bytes, const QString& what, const Visit& visit);

// The chapter under <book code>_<number> in the plain form that parallel columns show (as
// buildEnglishChapter gives it with EnglishChapterForm::Plain); a chapter the bundle lacks has no
// verses. The first of repeated keys counts.
Chapter plainChapter(QByteArrayView bytes, const QString& bookCode, int number, const QString& what);

// A chapter key as text (escapes resolved); throws when it is not a valid JSON string body.
std::string unescapedKey(std::string_view raw);

}  // namespace velorin::english_stream
