/*
 * Talks to the document store's v1 REST interface. Paths are checked, then percent-encoded segment
 * by segment into URLs. Every request goes through _send, which attaches a bearer token from the
 * token source and retries once with a forced fresh token after a 401. Replies are parsed under
 * depth bounds. get reads one document; list and listWithin page through a collection under either
 * the endpoint's fixed bounds or a shared budget; commit writes up to 500 writes straight into
 * JSON text. Pending waits belong to the request owner and are cancelled when the store is
 * destroyed.
 */
#include "platform/rest_document_store.h"

#include <QSet>
#include <QUrlQuery>

#include "platform/log.h"
#include "platform/reply_json.h"

namespace velorin::platform {

using json = nlohmann::ordered_json;

namespace {
// Yields the text of a JSON string, and an empty string for any other kind, including the null
// json() passed as a default for missing keys.
QString q(const json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}
}  // namespace

// The host may carry a port, and the emulator is reached over plain HTTP; timeout and list bounds
// keep their defaults.
FirestoreEndpoint FirestoreEndpoint::emulator(const QString& host, QString projectId) {
    FirestoreEndpoint e;
    e.projectId = std::move(projectId);
    e.base = QUrl(QStringLiteral("http://%1/").arg(host));
    return e;
}

QString FirestoreEndpoint::root() const {
    return QStringLiteral("projects/%1/databases/(default)/documents").arg(projectId);
}

namespace {

// The checks of checkedPathSegments, without splitting the path.
void checkPath(const QString& path) {
    // UTF-8 takes at most three bytes per UTF-16 unit: only long texts need counting.
    const auto longerThan = [](QStringView text, qsizetype bytes) {
        // Example: a segment of 400 UTF-16 units can reach at most 1200 bytes, which is under
        // 1500, so it is never encoded; a 2000-unit segment is encoded and measured.
        return text.size() * 3 > bytes && text.toUtf8().size() > bytes;
    };
    // An empty path fails here. A leading, trailing or doubled slash fails in the loop, since each
    // makes an empty segment: in "a//b" the second segment runs from 2 to 2.
    if (path.isEmpty() || longerThan(path, 6144)) throw CloudError(QStringLiteral("invalid-argument"), "bad path");
    qsizetype from = 0;
    for (;;) {
        qsizetype to = path.indexOf(QLatin1Char('/'), from);
        if (to < 0) to = path.size();
        const QStringView segment = QStringView(path).mid(from, to - from);
        // Only segments that both start and end with two underscores are refused: "__x__" and "__"
        // fail, while "__x" passes.
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..") ||
            longerThan(segment, 1500) ||
            (segment.startsWith(QLatin1String("__")) && segment.endsWith(QLatin1String("__")))) {
            throw CloudError(QStringLiteral("invalid-argument"), "bad path segment");
        }
        // The segment that reaches the end of the path is the last one; the loop stops without
        // looking for another slash.
        if (to == path.size()) break;
        from = to + 1;
    }
}

// Appends UTF-8 text as a JSON string with the escapes of nlohmann's dump(): quote, backslash and
// control characters; everything else is copied.
void appendJsonString(QByteArray& out, QByteArrayView utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.append('"');
    // Runs of plain bytes are copied in one append when an escape or the end of the text is
    // reached.
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // Bytes 0x80 and above pass this test, so multi-byte UTF-8 sequences are copied untouched.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(utf8.data() + plainFrom, i - plainFrom);
        plainFrom = i + 1;
        switch (c) {
            case '"':
                out.append("\\\"", 2);
                break;
            case '\\':
                out.append("\\\\", 2);
                break;
            case '\b':
                out.append("\\b", 2);
                break;
            case '\f':
                out.append("\\f", 2);
                break;
            case '\n':
                out.append("\\n", 2);
                break;
            case '\r':
                out.append("\\r", 2);
                break;
            case '\t':
                out.append("\\t", 2);
                break;
            default: {
                const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                out.append(escape, sizeof escape);
            }
        }
    }
    // Copies the plain run left after the last escape; for text with no escapes this is the whole
    // input.
    out.append(utf8.data() + plainFrom, utf8.size() - plainFrom);
    out.append('"');
}

void appendJsonString(QByteArray& out, const QString& text) { appendJsonString(out, QByteArrayView(text.toUtf8())); }

void appendJson(QByteArray& out, const json& value) {
    // dump() with no indent gives compact text, the same form the rest of the hand-built body
    // uses.
    const std::string text = value.dump();
    out.append(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The split gives exactly the checked segments, since checkPath has already refused empty ones.
QStringList checkedPathSegments(const QString& path) {
    checkPath(path);
    return path.split(QLatin1Char('/'));
}

QString quotedFieldPath(const QString& fieldName) {
    const auto simple = [&] {
        if (fieldName.isEmpty()) return false;
        for (qsizetype i = 0; i < fieldName.size(); ++i) {
            const char16_t c = fieldName[i].unicode();
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
            // Digits are allowed only after the first character: "a1" stays bare, while "1a" or
            // "a.b" is back-quoted.
            if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
        }
        return true;
    };
    if (simple()) return fieldName;
    QString escaped = fieldName;
    // Backslashes are doubled before backticks are escaped, so the backslash added for a backtick
    // is not doubled again: a`b becomes `a\`b`.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('`'), QLatin1String("\\`"));
    return QLatin1Char('`') + escaped + QLatin1Char('`');
}

// _rootPrefix is computed from _endpoint, which is declared before it and so is already
// initialised.
RestDocumentStore::RestDocumentStore(FirestoreEndpoint endpoint, std::shared_ptr<HttpTransport> transport,
                                     TokenSource tokens)
    : _endpoint(std::move(endpoint)),
      _transport(std::move(transport)),
      _tokens(std::move(tokens)),
      _rootPrefix(_endpoint.root() + QLatin1Char('/')) {}

// The body runs before any member is destroyed, so the waits end while the token source and
// transport still exist.
RestDocumentStore::~RestDocumentStore() { _requests.cancelAll(); }

// The full resource name that commit bodies carry, unencoded; URLs are built by _documentUrl
// instead.
QString RestDocumentStore::_name(const QString& path) const {
    // A checked path is its segments joined again.
    checkPath(path);
    return _rootPrefix + path;
}

QUrl RestDocumentStore::_documentUrl(const QString& path) const {
    // Each segment is percent-encoded on its own: an id may hold ":" or "%", never a new segment.
    QString encoded;
    // Example: "users/a b" appends "/users/a%20b" after the root, and a "/" inside an id could not
    // get this far because checking splits on it.
    for (const QString& segment : checkedPathSegments(path))
        encoded += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    QUrl url = _endpoint.base;
    // The base's own path, normally "/", is kept in front. StrictMode takes the segments' percent
    // escapes as already encoded.
    url.setPath(url.path() + QStringLiteral("v1/") + _endpoint.root() + encoded, QUrl::StrictMode);
    return url;
}

QCoro::Task<HttpResponse> RestDocumentStore::_send(QByteArray method, QUrl url, QByteArray body) {
    HttpResponse response;
    // There are at most two attempts. The second follows only a 401 on a call that carried a
    // token, and it asks the source for a forced fresh token.
    for (int attempt = 0; attempt < 2; ++attempt) {
        HttpRequest request;
        request.method = method;
        request.url = url;
        request.body = body;
        // Only requests with a body get a Content-Type, so GETs send none.
        if (!body.isEmpty())
            request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        std::optional<QString> token;
        if (_tokens) {
            QCoro::Task<std::optional<QString>> asking = _tokens(attempt > 0);
            // Awaiting through the owner lets the destructor end this wait with OwnerGone even
            // while the token source is still working.
            token = co_await _requests.run(std::move(asking));
        }
        if (token) request.headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + token->toUtf8()));
        QCoro::Task<HttpResponse> sending = _transport->send(request, _endpoint.timeout);
        // A 401 on an unauthenticated call, or a second 401, is returned to the caller like any
        // other status.
        response = co_await _requests.run(std::move(sending));
        // An ID token that lapsed on its way is renewed once.
        if (response.status != 401 || !token) break;
    }
    co_return response;
}

namespace {
[[noreturn]] void throwFor(const HttpResponse& response, const char* what) {
    // The error reply is read under the answer depth bound. A body that is not an object or has no
    // error.status falls back to "http-<status>", for example "http-503".
    const json answer = parseReplyJson(response.body, kAnswerJsonDepth);
    QString status;
    if (answer.is_object() && answer.contains("error") && answer["error"].is_object())
        status = q(answer["error"].value("status", json()));
    if (status.isEmpty()) status = QStringLiteral("http-%1").arg(response.status);
    throw CloudError(status, std::string(what) + " refused with HTTP " + std::to_string(response.status));
}
}  // namespace

QCoro::Task<std::optional<Document>> RestDocumentStore::get(QString path) {
    const QUrl url = _documentUrl(path);
    HttpResponse response = co_await _send("GET", url, {});
    // A missing document is an empty result rather than an error.
    if (response.status == 404) co_return std::nullopt;
    if (response.status != 200) throwFor(response, "get");
    // A document nesting deeper than the store allows is refused as one of the wrong shape.
    json doc = parseReplyJson(response.body, kDocumentJsonDepth);
    if (!doc.is_object()) throw CloudError(QStringLiteral("invalid-response"), "get gave no document");
    Document result;
    // The path is the one the caller passed, not the name in the reply. A reply without a fields
    // object leaves fields at the Document default.
    result.path = path;
    if (doc.contains("fields") && doc["fields"].is_object()) result.fields = std::move(doc["fields"]);
    result.updateTime = q(doc.value("updateTime", json()));
    co_return result;
}

// A kept document beside its fields: its slot in the list, its path and update time.
constexpr qint64 kDocumentSlotBytes = sizeof(Document) + 2 * 200;

QCoro::Task<QList<Document>> RestDocumentStore::list(QString collectionPath) {
    // Both entry points share _list; a null budget makes it apply the endpoint's page and byte
    // bounds.
    QCoro::Task<QList<Document>> listing = _list(std::move(collectionPath), nullptr);
    co_return co_await std::move(listing);
}

QCoro::Task<QList<Document>> RestDocumentStore::listWithin(QString collectionPath, std::shared_ptr<ListBudget> budget) {
    QCoro::Task<QList<Document>> listing = _list(std::move(collectionPath), std::move(budget));
    co_return co_await std::move(listing);
}

QCoro::Task<QList<Document>> RestDocumentStore::_list(QString collectionPath, std::shared_ptr<ListBudget> budget) {
    QList<Document> documents;
    // What this list counted against the budget, given back unless the list ends well.
    struct Charged {
        std::shared_ptr<ListBudget> budget;
        qint64 held = 0;
        int pages = 0;
        bool kept = false;
        // Any exception, including OwnerGone from a cancelled wait, gives back what this list
        // charged; only reaching the end of the list keeps the charge.
        ~Charged() {
            if (budget && !kept) budget->release(held, pages);
        }
    } charged{budget};
    const QString prefix = _endpoint.root() + QLatin1Char('/');
    QString pageToken;
    QSet<QString> seenTokens;
    // pageSize shrinks on oversized replies and stays shrunk for the remaining pages of this list.
    int pageSize = _endpoint.pageSize;
    qint64 held = 0;
    // Example: with maxPages at 1000, pages 0 to 999 are fetched, and a further token makes the
    // list fail before request 1001. With a budget this bound and the byte bound are skipped, and
    // the budget is charged instead.
    for (int pages = 0;; ++pages) {
        // A server that keeps handing out tokens would be followed for ever.
        if (!budget && pages == _endpoint.maxPages)
            throw CloudError(QStringLiteral("invalid-response"), "list runs past " + std::to_string(pages) + " pages");
        QUrl url = _documentUrl(collectionPath);
        // Encoded by hand: a "+" in a token must not reach the server as a blank.
        QString query = QStringLiteral("pageSize=%1").arg(pageSize);
        if (!pageToken.isEmpty())
            query += QStringLiteral("&pageToken=") + QString::fromLatin1(QUrl::toPercentEncoding(pageToken));
        url.setQuery(query, QUrl::StrictMode);
        HttpResponse response;
        bool pageTooLarge = false;
        try {
            response = co_await _send("GET", url, {});
        } catch (const CloudError& e) {
            // Only reply-too-large shrinks the page, halving 300 to 150, 75, 37, 18, 9, 4, 2 and
            // 1; at size 1 the error propagates because no smaller page exists.
            if (e.code() != QLatin1String("reply-too-large") || pageSize == 1) throw;
            pageTooLarge = true;
        }
        if (pageTooLarge) {
            // Large documents: the same page again in smaller pieces, down to one document each.
            pageSize = std::max(1, pageSize / 2);
            // The retried page does not count towards the page bound.
            --pages;
            continue;
        }
        if (response.status != 200) throwFor(response, "list");
        // held counts raw reply bytes, including those of documents skipped below as malformed.
        held += response.body.size();
        if (!budget && held > _endpoint.maxListBytes)
            throw CloudError(QStringLiteral("list-too-large"),
                             "list of " + collectionPath.toStdString() + " passes " +
                                 std::to_string(_endpoint.maxListBytes) + " bytes");
        // page (1) > documents (2) > a document: each document is bounded on its own.
        ReplyJson reply = parseReplyJsonItems(response.body, 2 + kDocumentJsonDepth, 2);
        json& page = reply.value;
        if (!page.is_object()) throw CloudError(QStringLiteral("invalid-response"), "list gave no page");
        if (reply.droppedItems > 0)
            qCWarning(velorinLog).noquote()
                << "Skipped" << reply.droppedItems << "documents nested too deep in" << collectionPath;
        const bool hasDocuments = page.contains("documents") && page["documents"].is_array();
        // Every page counts, an empty one too; its documents with what they will hold.
        if (budget) {
            qint64 pageHeld = 0;
            if (hasDocuments) {
                // Each document is charged its heldBytes plus the fixed slot estimate; malformed
                // documents skipped later are still charged.
                for (const json& doc : page["documents"]) pageHeld += heldBytes(doc) + kDocumentSlotBytes;
            }
            charged.held += pageHeld;
            ++charged.pages;
            // The budget is charged as each page arrives, before its documents are kept; charged
            // records the same amounts so that a failure can give them back.
            budget->charge(pageHeld);
        }
        if (hasDocuments) {
            for (json& doc : page["documents"]) {
                const QString name = doc.is_object() ? q(doc.value("name", json())) : QString();
                // A name outside this project's root, or fields that are not an object, skips the
                // document with a warning.
                if (!name.startsWith(prefix) || (doc.contains("fields") && !doc["fields"].is_object())) {
                    qCWarning(velorinLog).noquote() << "Skipped a malformed document in" << collectionPath;
                    continue;
                }
                Document d;
                // The path is made relative to the root like the paths callers pass:
                // ".../documents/users/a" gives "users/a".
                d.path = name.mid(prefix.size());
                if (doc.contains("fields")) d.fields = std::move(doc["fields"]);
                d.updateTime = q(doc.value("updateTime", json()));
                documents.append(std::move(d));
            }
        }
        // A missing or empty nextPageToken ends the list.
        const QString next = q(page.value("nextPageToken", json()));
        if (next.isEmpty()) break;
        // A token seen before would lead round the same pages again.
        if (seenTokens.contains(next)) throw CloudError(QStringLiteral("invalid-response"), "page token repeats");
        seenTokens.insert(next);
        pageToken = next;
    }
    // Marking the charge kept leaves it on the caller's budget, so Charged's destructor no longer
    // releases it.
    charged.kept = true;
    co_return documents;
}

// Written straight as JSON text: a commit carries up to 500 writes, most with their fields
// encoded already. The keys and their order are those of the service's own form.
void RestDocumentStore::_appendWrite(QByteArray& out, const Write& write) const {
    // Keys come in the order delete or update, updateMask, updateTransforms, and then
    // currentDocument.
    out.append('{');
    if (write.kind == Write::Kind::remove) {
        out.append("\"delete\":");
        // _name checks the path, so a bad path throws invalid-argument while the body is being
        // built, before anything is sent.
        appendJsonString(out, _name(write.path));
    } else {
        out.append("\"update\":{\"name\":");
        appendJsonString(out, _name(write.path));
        out.append(",\"fields\":");
        // Pre-encoded fields are copied as they are; otherwise a fields value that is not an
        // object is sent as {}.
        if (!write.encodedFields.isEmpty())
            out.append(write.encodedFields);
        else
            appendJson(out, write.fields.is_object() ? write.fields : json::object());
        out.append('}');
        if (write.updateMask) {
            out.append(",\"updateMask\":{\"fieldPaths\":[");
            for (qsizetype i = 0; i < write.updateMask->size(); ++i) {
                if (i > 0) out.append(',');
                // Each mask entry is quoted as one field name, so a name holding a dot becomes a
                // single back-quoted field.
                appendJsonString(out, quotedFieldPath(write.updateMask->at(i)));
            }
            out.append("]}");
        }
        if (!write.transforms.isEmpty()) {
            out.append(",\"updateTransforms\":[");
            for (qsizetype i = 0; i < write.transforms.size(); ++i) {
                const FieldTransform& t = write.transforms[i];
                if (i > 0) out.append(',');
                out.append("{\"fieldPath\":");
                appendJsonString(out, quotedFieldPath(t.fieldPath));
                if (t.kind == FieldTransform::Kind::requestTime) {
                    out.append(",\"setToServerValue\":\"REQUEST_TIME\"}");
                } else {
                    out.append(",\"appendMissingElements\":{\"values\":");
                    // An elements value that is not an array is sent as an empty array.
                    appendJson(out, t.elements.is_array() ? t.elements : json::array());
                    out.append("}}");
                }
            }
            out.append(']');
        }
    }
    // An unset exists adds no precondition; true or false requires the document to exist or to be
    // absent.
    if (write.exists)
        out.append(*write.exists ? ",\"currentDocument\":{\"exists\":true}"
                                 : ",\"currentDocument\":{\"exists\":false}");
    out.append('}');
}

json RestDocumentStore::writeJson(const Write& write) const {
    QByteArray text;
    _appendWrite(text, write);
    // Parsing the built text back gives the JSON that the commit body would hold for this write.
    return json::parse(text.cbegin(), text.cend());
}

QCoro::Task<void> RestDocumentStore::commit(QList<Write> writes) {
    // An empty list sends no request at all.
    if (writes.isEmpty()) co_return;
    if (writes.size() > 500) throw CloudError(QStringLiteral("invalid-argument"), "more than 500 writes in one commit");
    QByteArray body;
    qsizetype estimate = 16;
    // Example: a write with 1000 encoded bytes and a 20-character path reserves 1000 + prefix + 20
    // + 256. Writes built from json fields are estimated without their fields, and the buffer
    // grows if it falls short.
    for (const Write& write : writes)
        estimate += write.encodedFields.size() + _rootPrefix.size() + write.path.size() + 256;
    body.reserve(estimate);
    body.append("{\"writes\":[");
    for (qsizetype i = 0; i < writes.size(); ++i) {
        if (i > 0) body.append(',');
        _appendWrite(body, writes[i]);
    }
    body.append("]}");
    // The writes are in the body now; the request need not keep them.
    writes.clear();
    QUrl url = _endpoint.base;
    // The path holds only the unencoded root and the ":commit" suffix, with no caller segments.
    url.setPath(url.path() + QStringLiteral("v1/") + _endpoint.root() + QStringLiteral(":commit"));
    HttpResponse response = co_await _send("POST", url, std::move(body));
    // Any status other than 200 throws, carrying the service's status code when the reply has one.
    if (response.status != 200) throwFor(response, "commit");
}

}  // namespace velorin::platform
