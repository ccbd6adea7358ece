#pragma once
// A decoded JSON asset. The Bible assets are read-only and the English bundles are large, so they
// are decoded with simdjson into one immutable document that any thread may read.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>
#include <string_view>
#include <stdexcept>

namespace simdjson::dom {
class object;
}

namespace velorin {

// A Bible asset that is present but malformed: bad gzip, bad UTF-8, bad JSON, or a record whose
// keys are missing or of the wrong type.
class BibleFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class JsonDocument {
public:
    ~JsonDocument();
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    // Decodes UTF-8 JSON whose top level must be an object; throws BibleFormatError naming `what`.
    static std::shared_ptr<const JsonDocument> parse(QByteArrayView json, const QString& what);

    // As parse, but gunzips first when the bytes start with the gzip magic (and are longer than
    // the magic alone).
    static std::shared_ptr<const JsonDocument> parseMaybeGzip(QByteArrayView bytes, const QString& what);

    // The top-level object; valid while the document lives.
    simdjson::dom::object root() const;

private:
    struct Data;
    explicit JsonDocument(std::unique_ptr<Data> data);
    // `json` must have simdjson's padding readable after `size` bytes.
    static std::shared_ptr<const JsonDocument> fromPadded(const char* json, size_t size, const QString& what);
    std::unique_ptr<Data> _data;
};

// Inflates RFC 1952 data and hands the text to `piece` a part at a time; several members join
// into one text, as gzip -d does. `piece` returns false to stop early. Bad or truncated data
// throws BibleFormatError naming `what`.
void gunzipPieces(QByteArrayView gzip, const QString& what, const std::function<bool(std::string_view)>& piece);

}  // namespace velorin
