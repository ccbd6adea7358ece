#pragma once
// The cloud document store: typed documents under the database root, read whole or by
// collection, written in atomic batches.
#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <memory>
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

// What lists that run together may hold in all: the memory their documents take once read, and
// the number of their pages. Shared by the lists of one pull, in place of the store's own bound
// for a single list. A page past either bound ends its list with CloudError "list-too-large",
// and every other list sharing the budget ends at its next page. One thread only.
class ListBudget {
public:
    ListBudget(qint64 maxHeldBytes, int maxPages) : _maxHeldBytes(maxHeldBytes), _maxPages(maxPages) {}
    // Counts one page that holds `heldBytes`; throws once the lists pass a bound.
    void charge(qint64 heldBytes) {
        _heldBytes += heldBytes;
        ++_pages;
        if (_heldBytes > _maxHeldBytes || _pages > _maxPages) _spent = true;
        if (_spent) throw CloudError(QStringLiteral("list-too-large"), "the lists pass what they may hold together");
    }
    // A list that failed gives back what it counted: a retry counts its pages anew.
    void release(qint64 heldBytes, int pages) {
        _heldBytes -= heldBytes;
        _pages -= pages;
    }
    // Once past a bound, it stays spent.
    bool spent() const { return _spent; }
    qint64 heldBytes() const { return _heldBytes; }

private:
    qint64 _maxHeldBytes;
    int _maxPages;
    qint64 _heldBytes = 0;
    int _pages = 0;
    bool _spent = false;
};

class VELORIN_PLATFORM_EXPORT DocumentStore : public Plugin {
public:
    // Every call sends the signed-in user's ID token and throws CloudError.
    virtual QCoro::Task<std::optional<Document>> get(QString path) = 0;     // nullopt when missing
    // Every page; "list-too-large" when the pages together pass what one list may hold.
    virtual QCoro::Task<QList<Document>> list(QString collectionPath) = 0;
    // Every page, counted against `budget` instead of the store's own bound for one list. A store
    // that cannot count its pages lists as `list` does.
    virtual QCoro::Task<QList<Document>> listWithin(QString collectionPath, std::shared_ptr<ListBudget> budget) {
        (void)budget;
        QCoro::Task<QList<Document>> listing = list(std::move(collectionPath));
        co_return co_await std::move(listing);
    }
    virtual QCoro::Task<void> commit(QList<Write> writes) = 0;              // one atomic commit, <= 500 writes
};

}  // namespace velorin::platform
