/*
 * Writes and reads a verse reference as a JSON object with bookId, chapter and verse. It also
 * builds the reference's text id by joining the three with colons, with the chapter written as a
 * decimal number.
 */
#include "models/verse_reference.h"

namespace velorin {

QString VerseReference::id() const {
    return _bookId + QLatin1Char(':') + QString::number(_chapter) + QLatin1Char(':') + _verse;
}

void VerseReference::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.key("bookId");
    w.string(_bookId);
    w.key("chapter");
    w.integer(_chapter);
    w.key("verse");
    w.string(_verse);
    w.endObject();
}

VerseReference VerseReference::fromJson(JsonView source) {
    const JsonView object = json::requireObject(source, "reference");
    return VerseReference(json::requireString(object, "bookId"), json::requireInt(object, "chapter"),
                          json::requireString(object, "verse"));
}

}  // namespace velorin
