/*
 * Reads the six collections a merge needs for one account, starting every list through the retry
 * pacing against one shared ListBudget. Each read is awaited to its end before any result is
 * judged. A spent budget or any "list-too-large" error becomes CopyTooLarge. Otherwise the first
 * failure in collection order is rethrown, and otherwise the documents are parsed into a
 * CloudSnapshot with their ids recorded per collection.
 */
#include "services/cloud/cloud_pull.h"

#include <vector>

#include <algorithm>

#include "platform/log.h"
#include "services/cloud/cloud_documents.h"

namespace velorin::cloud {

using platform::Document;

namespace {

// Holds the result of one read: either its documents or the exception it ended with.
struct ListOutcome {
    QList<Document> documents;
    std::exception_ptr error;
};

// Each read catches its own failure so that all six are awaited before one is reported.
QCoro::Task<ListOutcome> listCaught(QCoro::Task<QList<Document>> read) {
    ListOutcome outcome;
    try {
        outcome.documents = co_await std::move(read);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

QList<CloudDocumentData> documentData(const ListOutcome& outcome) {
    QList<CloudDocumentData> data;
    data.reserve(outcome.documents.size());
    for (const Document& document : outcome.documents)
        data.append(CloudDocumentData{documentIdOf(document.path), document.fields});
    return data;
}

}  // namespace

QCoro::Task<PulledCloud> CloudPull::read(platform::DocumentStore& store, QString uid) {
    const QStringList names{collection::bookmarks, collection::underlines, collection::memos,
                            collection::notes,     collection::deletions,  collection::readingMarks};
    // One bound for the six reads together: each page of any of them counts against it.
    auto budget = std::make_shared<platform::ListBudget>(_maxHeldBytes, _maxPages);
    std::vector<QCoro::Task<ListOutcome>> reads;
    for (const QString& name : names) {
        QCoro::Task<QList<Document>> read = _pacing.list(store, userCollectionPath(uid, name), budget);
        reads.push_back(listCaught(std::move(read)));
    }
    QList<ListOutcome> outcomes;
    // The wrapped reads never throw, so awaiting them in order leaves every read finished before
    // any failure is looked at.
    for (auto& read : reads) outcomes.append(co_await std::move(read));
    // Rethrows the stored exception only to inspect it: a CloudError with code "list-too-large"
    // counts, and any other failure does not.
    const auto tooLarge = [](const ListOutcome& outcome) {
        try {
            if (outcome.error) std::rethrow_exception(outcome.error);
        } catch (const platform::CloudError& e) {
            return e.code() == QLatin1String("list-too-large");
        } catch (...) {
        }
        return false;
    };
    // The bound is checked before other failures, so an overrun is reported as a refusal even when
    // another read failed for a different reason.
    if (budget->spent() || std::any_of(outcomes.begin(), outcomes.end(), tooLarge)) {
        qCWarning(velorinLog).noquote() << "Cloud pull refused: the account's copy passes" << _maxHeldBytes
                                        << "bytes or" << _maxPages << "pages";
        throw CopyTooLarge();
    }
    for (const ListOutcome& outcome : outcomes) {
        if (outcome.error) std::rethrow_exception(outcome.error);
    }
    PulledCloud pulled;
    // Indexes 0 to 5 follow the order of names, so reordering that list means changing these
    // indexes too.
    pulled.snapshot = CloudSnapshot{.bookmarks = readBookmarks(documentData(outcomes[0])),
                                    .underlines = readUnderlines(documentData(outcomes[1])),
                                    .memos = readMemos(documentData(outcomes[2])),
                                    .notes = readNotes(documentData(outcomes[3])),
                                    .deletions = readDeletions(documentData(outcomes[4])),
                                    .readingMarks = readReadingMarks(documentData(outcomes[5]))};
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The ids come from every listed document, including those the readers skipped, so present
        // can name documents that have no record in the snapshot.
        QSet<QString>& ids = pulled.present[names[i]];
        ids.reserve(outcomes[i].documents.size());
        for (const Document& document : outcomes[i].documents) ids.insert(documentIdOf(document.path));
    }
    co_return pulled;
}

}  // namespace velorin::cloud
