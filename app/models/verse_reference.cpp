#include "models/verse_reference.h"

namespace velorin {

QString VerseReference::id() const {
    return _bookId + QLatin1Char(':') + QString::number(_chapter) + QLatin1Char(':') + _verse;
}

Json VerseReference::toJson() const {
    Json out = Json::object();
    out["bookId"] = json::utf8(_bookId);
    out["chapter"] = _chapter;
    out["verse"] = json::utf8(_verse);
    return out;
}

VerseReference VerseReference::fromJson(const Json& source) {
    const Json& object = json::requireObject(source, "reference");
    return VerseReference(json::requireString(object, "bookId"), json::requireInt(object, "chapter"),
                          json::requireString(object, "verse"));
}

}  // namespace velorin
