#pragma once
// The one place where the current Bible translation lives: its index, the chapters read so far,
// and references formatted with its book names. Notifies only when a switch has loaded the new
// index; callers await its operations. UI thread only.
#include <QCoroTask>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

#include "models/bible.h"
#include "models/json_document.h"
#include "services/observable.h"

namespace velorin {

class BibleService : public Observable {
    Q_OBJECT
public:
    // A service of its own in translation "qtz" with nothing loaded (the app uses instance()).
    explicit BibleService(QObject* parent = nullptr);

    // The process-wide service.
    static BibleService& instance();

    const std::shared_ptr<const BibleIndex>& index() const { return _index; }
    const QString& translationId() const { return _translationId; }
    // The current English translation's bundle and catalog entry; both or neither are held.
    const std::shared_ptr<const JsonDocument>& englishBundle() const { return _englishBundle; }
    const std::shared_ptr<const JsonDocument>& catalog() const { return _catalog; }

    // Makes the translation current (unknown ids become "qtz") and loads its index. Does nothing
    // when it is current and its index is held.
    QCoro::Task<void> useTranslation(QString translationId);
    QCoro::Task<std::shared_ptr<const BibleIndex>> loadIndex();
    QCoro::Task<std::shared_ptr<const Chapter>> loadChapter(QString bookId, int chapter);

    std::optional<BookMeta> getBookById(const QString& bookId) const;
    // "<short name> <chapter>:<verse>", with the book id in place of a book the index lacks.
    QString formatReference(const QString& bookId, int chapter, const QString& verse) const;
    QList<BookMeta> oldTestamentBooks() const;
    QList<BookMeta> newTestamentBooks() const;

private:
    struct Loaded {
        std::shared_ptr<const BibleIndex> index;
        std::shared_ptr<const JsonDocument> bundle;  // English only
    };
    // The index (and English bundle) of the translation current when called; held only when no
    // switch happened meanwhile, so results of an earlier translation never mix with a later one.
    QCoro::Task<Loaded> _load();
    QCoro::Task<std::shared_ptr<const Chapter>> _englishChapter(QString bookId, int chapter);

    std::shared_ptr<const BibleIndex> _index;
    QString _translationId;
    std::shared_ptr<const JsonDocument> _englishBundle;
    std::shared_ptr<const JsonDocument> _catalog;
    QHash<QString, std::shared_ptr<const Chapter>> _chapterCache;
    // Counts switches; a load started before the last switch holds nothing.
    quint64 _generation = 0;
};

}  // namespace velorin
