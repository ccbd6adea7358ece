#include "platform/rest_document_store.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

#include "platform/log.h"
#include "platform/reply_json.h"

namespace velorin::platform {

using json = nlohmann::ordered_json;

namespace {
std::string s(const QString& value) { return value.toStdString(); }
QString q(const json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}
}  // namespace

FirestoreEndpoint FirestoreEndpoint::emulator(const QString& host, QString projectId) {
    FirestoreEndpoint e;
    e.projectId = std::move(projectId);
    e.base = QUrl(QStringLiteral("http://%1/").arg(host));
    return e;
}

QString FirestoreEndpoint::root() const {
    return QStringLiteral("projects/%1/databases/(default)/documents").arg(projectId);
}

QStringList checkedPathSegments(const QString& path) {
    const QStringList segments = path.split(QLatin1Char('/'));
    if (path.isEmpty() || path.toUtf8().size() > 6144) throw CloudError(QStringLiteral("invalid-argument"), "bad path");
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..") ||
            segment.toUtf8().size() > 1500 ||
            (segment.startsWith(QLatin1String("__")) && segment.endsWith(QLatin1String("__")))) {
            throw CloudError(QStringLiteral("invalid-argument"), "bad path segment");
        }
    }
    return segments;
}

QString quotedFieldPath(const QString& fieldName) {
    static const QRegularExpression simple(QStringLiteral("^[A-Za-z_][A-Za-z_0-9]*$"));
    if (simple.match(fieldName).hasMatch()) return fieldName;
    QString escaped = fieldName;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('`'), QLatin1String("\\`"));
    return QLatin1Char('`') + escaped + QLatin1Char('`');
}

RestDocumentStore::RestDocumentStore(FirestoreEndpoint endpoint, std::shared_ptr<HttpTransport> transport,
                                     TokenSource tokens)
    : _endpoint(std::move(endpoint)), _transport(std::move(transport)), _tokens(std::move(tokens)) {}

QString RestDocumentStore::_name(const QString& path) const {
    return _endpoint.root() + QLatin1Char('/') + checkedPathSegments(path).join(QLatin1Char('/'));
}

QUrl RestDocumentStore::_documentUrl(const QString& path) const {
    // Each segment is percent-encoded on its own: an id may hold ":" or "%", never a new segment.
    QString encoded;
    for (const QString& segment : checkedPathSegments(path))
        encoded += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    QUrl url = _endpoint.base;
    url.setPath(url.path() + QStringLiteral("v1/") + _endpoint.root() + encoded, QUrl::StrictMode);
    return url;
}

QCoro::Task<HttpResponse> RestDocumentStore::_send(QByteArray method, QUrl url, QByteArray body) {
    HttpResponse response;
    for (int attempt = 0; attempt < 2; ++attempt) {
        HttpRequest request;
        request.method = method;
        request.url = url;
        request.body = body;
        if (!body.isEmpty())
            request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        std::optional<QString> token;
        if (_tokens) token = co_await _tokens(attempt > 0);
        if (token) request.headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + token->toUtf8()));
        response = co_await _transport->send(request, _endpoint.timeout);
        // An ID token that lapsed on its way is renewed once.
        if (response.status != 401 || !token) break;
    }
    co_return response;
}

namespace {
[[noreturn]] void throwFor(const HttpResponse& response, const char* what) {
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
    if (response.status == 404) co_return std::nullopt;
    if (response.status != 200) throwFor(response, "get");
    // A document nesting deeper than the store allows is refused as one of the wrong shape.
    json doc = parseReplyJson(response.body, kDocumentJsonDepth);
    if (!doc.is_object()) throw CloudError(QStringLiteral("invalid-response"), "get gave no document");
    Document result;
    result.path = path;
    if (doc.contains("fields") && doc["fields"].is_object()) result.fields = std::move(doc["fields"]);
    result.updateTime = q(doc.value("updateTime", json()));
    co_return result;
}

QCoro::Task<QList<Document>> RestDocumentStore::list(QString collectionPath) {
    QList<Document> documents;
    const QString prefix = _endpoint.root() + QLatin1Char('/');
    QString pageToken;
    QSet<QString> seenTokens;
    int pageSize = _endpoint.pageSize;
    for (int pages = 0;; ++pages) {
        // A server that keeps handing out tokens would be followed for ever.
        if (pages == _endpoint.maxPages)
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
            if (e.code() != QLatin1String("reply-too-large") || pageSize == 1) throw;
            pageTooLarge = true;
        }
        if (pageTooLarge) {
            // Large documents: the same page again in smaller pieces, down to one document each.
            pageSize = std::max(1, pageSize / 2);
            --pages;
            continue;
        }
        if (response.status != 200) throwFor(response, "list");
        // page (1) > documents (2) > a document: each document is bounded on its own.
        ReplyJson reply = parseReplyJsonItems(response.body, 2 + kDocumentJsonDepth, 2);
        json& page = reply.value;
        if (!page.is_object()) throw CloudError(QStringLiteral("invalid-response"), "list gave no page");
        if (reply.droppedItems > 0)
            qCWarning(velorinLog).noquote()
                << "Skipped" << reply.droppedItems << "documents nested too deep in" << collectionPath;
        if (page.contains("documents") && page["documents"].is_array()) {
            for (json& doc : page["documents"]) {
                const QString name = doc.is_object() ? q(doc.value("name", json())) : QString();
                if (!name.startsWith(prefix) || (doc.contains("fields") && !doc["fields"].is_object())) {
                    qCWarning(velorinLog).noquote() << "Skipped a malformed document in" << collectionPath;
                    continue;
                }
                Document d;
                d.path = name.mid(prefix.size());
                if (doc.contains("fields")) d.fields = std::move(doc["fields"]);
                d.updateTime = q(doc.value("updateTime", json()));
                documents.append(std::move(d));
            }
        }
        const QString next = q(page.value("nextPageToken", json()));
        if (next.isEmpty()) break;
        // A token seen before would lead round the same pages again.
        if (seenTokens.contains(next)) throw CloudError(QStringLiteral("invalid-response"), "page token repeats");
        seenTokens.insert(next);
        pageToken = next;
    }
    co_return documents;
}

json RestDocumentStore::writeJson(const Write& write) const {
    json w = json::object();
    if (write.kind == Write::Kind::remove) {
        w["delete"] = s(_name(write.path));
    } else {
        w["update"] =
            json{{"name", s(_name(write.path))}, {"fields", write.fields.is_object() ? write.fields : json::object()}};
        if (write.updateMask) {
            json paths = json::array();
            for (const QString& field : *write.updateMask) paths.push_back(s(quotedFieldPath(field)));
            w["updateMask"] = json{{"fieldPaths", paths}};
        }
        if (!write.transforms.isEmpty()) {
            json transforms = json::array();
            for (const FieldTransform& t : write.transforms) {
                json one{{"fieldPath", s(quotedFieldPath(t.fieldPath))}};
                if (t.kind == FieldTransform::Kind::requestTime)
                    one["setToServerValue"] = "REQUEST_TIME";
                else
                    one["appendMissingElements"] = json{{"values", t.elements.is_array() ? t.elements : json::array()}};
                transforms.push_back(std::move(one));
            }
            w["updateTransforms"] = std::move(transforms);
        }
    }
    if (write.exists) w["currentDocument"] = json{{"exists", *write.exists}};
    return w;
}

QCoro::Task<void> RestDocumentStore::commit(QList<Write> writes) {
    if (writes.isEmpty()) co_return;
    if (writes.size() > 500) throw CloudError(QStringLiteral("invalid-argument"), "more than 500 writes in one commit");
    json body{{"writes", json::array()}};
    for (const Write& write : writes) body["writes"].push_back(writeJson(write));
    QUrl url = _endpoint.base;
    url.setPath(url.path() + QStringLiteral("v1/") + _endpoint.root() + QStringLiteral(":commit"));
    HttpResponse response = co_await _send("POST", url, QByteArray::fromStdString(body.dump()));
    if (response.status != 200) throwFor(response, "commit");
}

}  // namespace velorin::platform
