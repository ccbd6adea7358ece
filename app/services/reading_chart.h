#pragma once
// How much of the Bible the active profile has read: the counts behind the reading chart, and
// the chart's state (the book list of the text service's index, its load, the marking actions).
// The marks are indexed by book and chapter once per change of the profile, so a page of 66
// books never walks the mark list per chapter. UI thread only; notifies after every recount.
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "models/bible.h"
#include "models/profile_records.h"
#include "services/observable.h"

namespace velorin {

class BibleService;
class ProfileService;

// floor(read x 100 / total), 0 when total is 0.
int percentOf(int read, int total);
// The percent followed by "%".
QString percentText(int read, int total);

// The read flags of a profile's marks by book and chapter. The first mark of a chapter in list
// order decides, as the profile store's own lookup does.
class ReadMarks {
public:
    ReadMarks() = default;
    explicit ReadMarks(const QList<ReadingMark>& marks);

    bool isRead(const QString& bookId, int chapter) const;
    // Chapters 1..chapterCount of the book that are read.
    int readIn(const BookMeta& book) const;
    // The lowest chapter from 1 that is not read, none when all are.
    std::optional<int> nextUnread(const BookMeta& book) const;
    // The chapters whose flag differs from `value`, ascending: what marking all must write.
    QList<int> chaptersToSet(const BookMeta& book, bool value) const;

private:
    // Per book: index = chapter; -1 no mark, 0 unread, 1 read.
    QHash<QString, std::vector<signed char>> _flags;
};

struct BookProgress {
    BookMeta book;
    int read = 0;
    int total = 0;
    int percent() const { return percentOf(read, total); }
    bool complete() const { return read == total; }
};

struct SectionProgress {
    QList<BookProgress> books;
    int read = 0;
    int total = 0;
};

struct ChartProgress {
    SectionProgress oldTestament;  // order <= 39
    SectionProgress newTestament;
    int read = 0;
    int total = 0;
};

ChartProgress computeChart(const QList<BookMeta>& books, const ReadMarks& marks);

class ReadingChart : public Observable {
    Q_OBJECT
public:
    enum class IndexState { loading, failed, ready };

    ReadingChart(ProfileService& profiles, BibleService& bible, QObject* parent = nullptr);

    IndexState indexState() const { return _state; }
    const QList<BookMeta>& books() const { return _books; }
    const ChartProgress& progress() const { return _progress; }
    const ReadMarks& marks() const { return _marks; }
    std::optional<BookProgress> bookProgress(const QString& bookId) const;

    // Recounts from the profile and the index the text service holds, when either changed
    // since the last count, and then notifies. Without an index it starts one request, unless
    // one is on its way or the last one failed (see retry).
    void refresh();
    // While paused (its page is hidden) changes of the profile are only noted; resuming
    // catches up with one refresh.
    void setPaused(bool paused);
    bool isPaused() const { return _paused; }
    // Asks for the index again after a failure.
    void retry();

    // Marks every chapter of the book with `value`, one write at a time in ascending order,
    // only where the flag differs. The event loop runs between chapters so each tick is seen.
    QCoro::Task<> setAll(QString bookId, bool value);
    // Turns the chapter's mark over.
    QCoro::Task<> toggle(QString bookId, int chapter);

private:
    void _startLoad();
    void _onProfileChanged();
    void _recount();

    ProfileService& _profiles;
    BibleService& _bible;
    IndexState _state = IndexState::loading;
    bool _requesting = false;
    QList<BookMeta> _books;
    ReadMarks _marks;
    ChartProgress _progress;
    bool _paused = false;
    bool _stale = false;
    // What the last count was made from: the marks list is held, so its storage cannot come
    // back as another list that looks the same.
    QList<ReadingMark> _countedMarks;
    bool _countedData = false;
    bool _counted = false;
};

}  // namespace velorin
