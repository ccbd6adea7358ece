/*
 * Each fake holds plain public state that a test sets up and then inspects. `SyncFakeStore` counts
 * calls and commit sizes, and lets a test inject delays, errors and hook callbacks. A commit
 * passes through a fixed sequence: the size is recorded, then `beforeCommit` runs, then the delay,
 * then the injected failure, then every precondition check, and only then are the writes applied.
 * `SyncFakeAuth` changes its user only through `signIn` and `signOut`, both of which emit
 * `userChanged`. Every flow these fakes do not model throws instead.
 */
#pragma once
// In-memory stand-ins for the cloud clients: a document store that applies commits the way the
// REST store does (masks, preconditions, server time, array union, deletes) and a sign-in client
// whose user a test sets. Delays go through the app's clock.
#include <QMap>
#include <functional>
#include <chrono>
#include <optional>

#include "platform/auth_client.h"
#include "platform/document_store.h"
#include "services/clock.h"
#include "services/cloud/cloud_values.h"

namespace velorin::test {

class SyncFakeStore : public platform::DocumentStore {
public:
    // `QMap` keeps the paths sorted, so `list` returns the documents in path order.
    QMap<QString, platform::Fields> documents;  // by path
    // The size is appended before any hook, delay or failure, so refused commits are counted too.
    QList<int> commitSizes;                     // writes per commit, in order
    int getCalls = 0;
    int listCalls = 0;
    // While set, commits wait this long before they reach the "server".
    std::optional<std::chrono::milliseconds> commitDelay;
    std::optional<std::chrono::milliseconds> listDelay;
    // When set, every list throws a `CloudError` that carries this text as its code.
    std::optional<QString> failListsWith;
    std::optional<QString> failCommitsWith;
    // Runs after each read of one document, before its answer (a document deleted meanwhile).
    std::function<void(const QString& path)> afterGet;
    // Runs as each commit arrives, before anything else (to refuse some of them).
    std::function<void(const QList<platform::Write>& writes)> beforeCommit;

    // The answer is captured before `afterGet` runs, so a hook that deletes the document still
    // gets the earlier copy back, just as a read racing a delete would.
    QCoro::Task<std::optional<platform::Document>> get(QString path) override {
        ++getCalls;
        std::optional<platform::Document> answer;
        if (documents.contains(path)) answer = platform::Document{path, documents.value(path), QString()};
        if (afterGet) afterGet(path);
        co_return answer;
    }

    // The delay comes before the failure check, so a refused list still takes its time.
    QCoro::Task<QList<platform::Document>> list(QString collectionPath) override {
        ++listCalls;
        if (listDelay) co_await sleepFor(*listDelay);
        if (failListsWith) throw platform::CloudError(*failListsWith, "list refused");
        QList<platform::Document> result;
        const QString prefix = collectionPath + QLatin1Char('/');
        for (auto it = documents.constBegin(); it != documents.constEnd(); ++it) {
            // Only direct children match. For `users/u/notes`, the path `users/u/notes/n` is
            // listed but `users/u/notes/n/x/y` is not, because its remainder contains a slash.
            if (it.key().startsWith(prefix) && !it.key().mid(prefix.size()).contains(QLatin1Char('/')))
                result.append(platform::Document{it.key(), it.value(), QString()});
        }
        co_return result;
    }

    QCoro::Task<void> commit(QList<platform::Write> writes) override {
        commitSizes.append(static_cast<int>(writes.size()));
        if (beforeCommit) beforeCommit(writes);
        if (commitDelay) co_await sleepFor(*commitDelay);
        if (failCommitsWith) throw platform::CloudError(*failCommitsWith, "commit refused");
        // All preconditions are checked before any write is applied. A single failing check
        // therefore leaves every document untouched, which makes the commit all or nothing.
        for (const platform::Write& write : writes) {
            // `exists` true requires the path to be present and false requires it to be absent. A
            // mismatch reports `NOT_FOUND` or `ALREADY_EXISTS` accordingly.
            if (write.exists && *write.exists != documents.contains(write.path))
                throw platform::CloudError(*write.exists ? "NOT_FOUND" : "ALREADY_EXISTS", "precondition failed");
        }
        for (const platform::Write& write : writes) apply(write);
    }

    // Fields of one document as plain JSON (timestamps as text), or null when missing.
    velorin::Json plain(const QString& path) const {
        const auto found = documents.constFind(path);
        return found == documents.constEnd() ? velorin::Json() : cloud::plainFields(*found);
    }

private:
    // With an update mask, the write starts from the stored document (or an empty object) and
    // touches only the masked fields. A masked field missing from the sent fields is erased.
    // Without a mask, the sent fields replace the whole document.
    void apply(const platform::Write& write) {
        if (write.kind == platform::Write::Kind::remove) {
            documents.remove(write.path);
            return;
        }
        const platform::Fields fields = write.sentFields();
        platform::Fields result =
            write.updateMask ? documents.value(write.path, platform::Fields::object()) : platform::Fields::object();
        if (write.updateMask) {
            for (const QString& field : *write.updateMask) {
                const std::string key = field.toStdString();
                if (fields.contains(key)) {
                    result[key] = fields[key];
                } else {
                    result.erase(key);
                }
            }
        } else {
            result = fields;
        }
        // Transforms run after the field writes, in the order listed, so they act on the merged
        // result.
        for (const platform::FieldTransform& transform : write.transforms) {
            const std::string key = transform.fieldPath.toStdString();
            // The server time is `DateTime::now()`, read when the write is applied, that is, after
            // any commit delay.
            if (transform.kind == platform::FieldTransform::Kind::requestTime) {
                result[key] = cloud::timestampValue(DateTime::now());
                continue;
            }
            // Array union: the existing values (or an empty array if the field is absent) gain
            // each element not already equal to one present, in order. For example, [1, 2] with
            // elements [2, 3] becomes [1, 2, 3].
            velorin::Json values = result.contains(key)
                                       ? result[key]["arrayValue"].value("values", velorin::Json::array())
                                       : velorin::Json::array();
            for (const auto& element : transform.elements) {
                if (std::find(values.begin(), values.end(), element) == values.end()) values.push_back(element);
            }
            result[key] = cloud::arrayValue(values);
        }
        documents.insert(write.path, result);
    }
};

class SyncFakeAuth : public platform::AuthClient {
public:
    std::optional<platform::AuthUser> user;

    // A user counts as anonymous exactly when no email is given.
    static platform::AuthUser userOf(const QString& uid, std::optional<QString> email = std::nullopt) {
        platform::AuthUser user;
        user.uid = uid;
        user.email = email;
        user.isAnonymous = !email.has_value();
        return user;
    }
    void signIn(const QString& uid, std::optional<QString> email = std::nullopt) {
        user = userOf(uid, std::move(email));
        emit userChanged();
    }
    void signOut() {
        user.reset();
        emit userChanged();
    }

    std::optional<platform::AuthUser> currentUser() const override { return user; }
    QCoro::Task<void> restoreSession() override { co_return; }
    // These bodies contain no `co_` keyword, so they are plain functions: they throw at the moment
    // they are called, before any task is awaited.
    QCoro::Task<platform::SignInResult> signInAnonymously() override { throw unused(); }
    QCoro::Task<platform::SignInResult> createUserWithEmail(QString, QString) override { throw unused(); }
    QCoro::Task<platform::SignInResult> signInWithEmail(QString, QString) override { throw unused(); }
    QCoro::Task<void> sendPasswordResetEmail(QString) override { throw unused(); }
    QCoro::Task<platform::SignInResult> linkWithEmail(QString, QString) override { throw unused(); }
    QCoro::Task<platform::SignInResult> signInWithCredential(platform::IdpCredential) override { throw unused(); }
    QCoro::Task<platform::SignInResult> linkWithCredential(platform::IdpCredential) override { throw unused(); }
    QCoro::Task<void> updateDisplayName(QString) override { throw unused(); }
    QCoro::Task<void> reload() override { co_return; }
    QCoro::Task<void> reauthenticateWithEmail(QString, QString) override { throw unused(); }
    QCoro::Task<void> reauthenticateWithCredential(platform::IdpCredential) override { throw unused(); }
    QCoro::Task<void> deleteUser() override { throw unused(); }
    // The same fixed token is returned whether or not a refresh is asked for.
    QCoro::Task<QString> idToken(bool) override { co_return QStringLiteral("token"); }

private:
    static platform::CloudError unused() { return platform::CloudError("unused", "not part of the fake"); }
};

}  // namespace velorin::test
