#pragma once
// The cloud document store: typed documents under the database root, read whole or by
// collection, written in atomic batches.
#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/cloud_error.h"
#include "platform/export.h"
#include "platform/plugin_registry.h"

namespace velorin::platform {

// A document's "fields" map in the store's typed-value form:
//   {"title": {"stringValue": "x"}, "n": {"integerValue": "3"}, "w": {"doubleValue": 1.0},
//    "t": {"timestampValue": "2024-01-02T03:04:05.123456Z"}, "b": {"booleanValue": true},
//    "z": {"nullValue": null}, "l": {"arrayValue": {"values": [...]}},
//    "m": {"mapValue": {"fields": {...}}}}
using Fields = nlohmann::ordered_json;

struct Document {
    QString path;  // relative to the database root: "users/<uid>/bookmarks/<id>"
    Fields fields = Fields::object();
    QString updateTime;  // RFC 3339 as the server gave it
};

struct FieldTransform {
    enum class Kind { requestTime, appendMissingElements };
    QString fieldPath;
    Kind kind = Kind::requestTime;
    nlohmann::ordered_json elements = nlohmann::ordered_json::array();  // typed values to append
};

struct Write {
    enum class Kind { update, remove };
    Kind kind = Kind::update;
    QString path;
    Fields fields = Fields::object();
    // The fields already as compact JSON text of a typed "fields" map; when set, they are what
    // the write sends and `fields` is not read.
    QByteArray encodedFields{};
    std::optional<QStringList> updateMask{};  // set: only these field paths change (a merge)
    std::optional<bool> exists{};             // precondition on the current document
    QList<FieldTransform> transforms{};
    // The size the store counts for the fields this write sends, when the writer knows it
    // (0 otherwise); a document over the store's limit is refused whole.
    qsizetype storedFieldBytes = 0;

    // The fields this write sends, as values.
    Fields sentFields() const {
        if (encodedFields.isEmpty()) return fields;
        return Fields::parse(encodedFields.cbegin(), encodedFields.cend());
    }
};

class VELORIN_PLATFORM_EXPORT DocumentStore : public Plugin {
public:
    // Every call sends the signed-in user's ID token and throws CloudError.
    virtual QCoro::Task<std::optional<Document>> get(QString path) = 0;     // nullopt when missing
    // Every page; "list-too-large" when the pages together pass what one list may hold.
    virtual QCoro::Task<QList<Document>> list(QString collectionPath) = 0;
    virtual QCoro::Task<void> commit(QList<Write> writes) = 0;              // one atomic commit, <= 500 writes
};

}  // namespace velorin::platform
