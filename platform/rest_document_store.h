#pragma once
// The document store over the REST interface (v1): documents, page-wise lists, atomic commits.
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/document_store.h"
#include "platform/export.h"
#include "platform/http_transport.h"
#include "platform/request_owner.h"

namespace velorin::platform {

struct FirestoreEndpoint {
    QString projectId;
    QUrl base = QUrl(QStringLiteral("https://firestore.googleapis.com/"));
    std::chrono::milliseconds timeout{20000};
    // The most documents the service hands out in one list page; it cuts larger asks to this.
    int pageSize = 300;
    // 300,000 documents in one collection: far past any profile, short of for ever.
    int maxPages = 1000;
    // What one list may hold in all, counted as the bytes of its pages: a server that hands out
    // large pages without end would otherwise fill the memory before the page bound.
    qint64 maxListBytes = 64 * 1024 * 1024;

    static FirestoreEndpoint emulator(const QString& host, QString projectId);
    // "projects/<p>/databases/(default)/documents"
    QString root() const;
};

// Gives the bearer token for a call (none: the call goes unauthenticated); `force` asks for a
// fresh one after the server refused the last.
using TokenSource = std::function<QCoro::Task<std::optional<QString>>(bool force)>;

class VELORIN_PLATFORM_EXPORT RestDocumentStore : public DocumentStore {
public:
    RestDocumentStore(FirestoreEndpoint endpoint, std::shared_ptr<HttpTransport> transport, TokenSource tokens);
    // Calls still waiting end with OwnerGone; their requests finish unobserved.
    ~RestDocumentStore() override;

    QCoro::Task<std::optional<Document>> get(QString path) override;
    QCoro::Task<QList<Document>> list(QString collectionPath) override;
    QCoro::Task<QList<Document>> listWithin(QString collectionPath, std::shared_ptr<ListBudget> budget) override;
    QCoro::Task<void> commit(QList<Write> writes) override;

    // The JSON of one write of a commit request.
    nlohmann::ordered_json writeJson(const Write& write) const;

private:
    // Without a budget, the endpoint's bounds for one list apply.
    QCoro::Task<QList<Document>> _list(QString collectionPath, std::shared_ptr<ListBudget> budget);
    QCoro::Task<HttpResponse> _send(QByteArray method, QUrl url, QByteArray body);
    QUrl _documentUrl(const QString& path) const;
    QString _name(const QString& path) const;
    void _appendWrite(QByteArray& out, const Write& write) const;

    FirestoreEndpoint _endpoint;
    std::shared_ptr<HttpTransport> _transport;
    TokenSource _tokens;
    QString _rootPrefix;  // root() and "/"
    RequestOwner _requests;
};

// Checks a relative document or collection path: non-empty segments without "/" tricks
// ("." and ".." are refused, as is anything over the store's limits). Throws CloudError
// "invalid-argument".
VELORIN_PLATFORM_EXPORT QStringList checkedPathSegments(const QString& path);
// The field path of an update mask: simple names as they are, others back-quoted.
VELORIN_PLATFORM_EXPORT QString quotedFieldPath(const QString& fieldName);

}  // namespace velorin::platform
