#pragma once
// A document store in memory for the cloud logic's tests: documents by path, each commit applied
// whole, failures and commits held until released on request.
#include <QCoroTask>
#include <coroutine>
#include <vector>
#include <QHash>

#include "platform/document_store.h"

namespace velorin::test {

class FakeDocumentStore : public platform::DocumentStore {
public:
    ~FakeDocumentStore() override { releaseHeld(); }  // a held commit ends with the store

    // Lets the held commits go on, now.
    void releaseHeld() {
        holdCommits = false;
        const std::vector<std::coroutine_handle<>> held = std::move(_held);
        _held.clear();
        for (const std::coroutine_handle<> h : held) h.resume();
    }

    QHash<QString, platform::Fields> documents;
    QString failGet;     // a CloudError code for every get
    QString failCommit;  // a CloudError code for every commit
    bool holdCommits = false;
    int gets = 0;
    QList<platform::Write> committed;

    QCoro::Task<std::optional<platform::Document>> get(QString path) override {
        ++gets;
        if (!failGet.isEmpty()) throw platform::CloudError(failGet, "refused by the fake");
        if (!documents.contains(path)) co_return std::nullopt;
        co_return platform::Document{path, documents.value(path), QStringLiteral("2024-03-05T09:00:00Z")};
    }
    QCoro::Task<QList<platform::Document>> list(QString) override { co_return QList<platform::Document>{}; }
    QCoro::Task<void> commit(QList<platform::Write> writes) override {
        if (holdCommits) co_await Held{this};
        if (!failCommit.isEmpty()) throw platform::CloudError(failCommit, "refused by the fake");
        for (const platform::Write& write : writes) {
            committed.append(write);
            platform::Fields fields = write.sentFields();
            for (const platform::FieldTransform& t : write.transforms)
                if (t.kind == platform::FieldTransform::Kind::requestTime)
                    fields[t.fieldPath.toStdString()] = {{"timestampValue", "2024-03-05T09:00:00Z"}};
            if (write.kind == platform::Write::Kind::remove)
                documents.remove(write.path);
            else
                documents.insert(write.path, fields);
        }
    }

private:
    struct Held {
        FakeDocumentStore* store;
        bool await_ready() const { return !store->holdCommits; }
        void await_suspend(std::coroutine_handle<> h) { store->_held.push_back(h); }
        void await_resume() const {}
    };
    std::vector<std::coroutine_handle<>> _held;
};

}  // namespace velorin::test
