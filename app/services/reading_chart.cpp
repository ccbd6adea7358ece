/*
 * Counts reading progress. ReadMarks turns the profile's reading marks into per-book chapter
 * flags, computeChart sums those flags per book and per testament, and ReadingChart keeps the book
 * list from the text service's index with the latest result. Each profile change reaches refresh,
 * which recounts and notifies only when the mark list's storage, the presence of profile data, the
 * book list or the index state changed. Only one index request runs at a time, and after a failure
 * only retry starts another. setAll writes chapters one at a time and stops when the active
 * profile changes.
 */
#include "services/reading_chart.h"

#include <QCoroTimer>
#include <QPointer>
#include <chrono>
#include <exception>
#include <utility>

#include "platform/log.h"
#include "services/bible_service.h"
#include "services/guarded_task.h"
#include "services/profile_service.h"

namespace velorin {

int percentOf(int read, int total) {
    if (total <= 0) return 0;
    // The 64-bit product cannot overflow, and the division truncates: 7 of 50 gives 14 and 1 of 3
    // gives 33.
    return static_cast<int>(static_cast<qint64>(read) * 100 / total);
}

QString percentText(int read, int total) { return QString::number(percentOf(read, total)) + QLatin1Char('%'); }

ReadMarks::ReadMarks(const QList<ReadingMark>& marks) {
    _flags.reserve(66);
    for (const ReadingMark& mark : marks) {
        // Chapters below 1 are skipped, so slot 0 of every vector stays unused.
        if (mark.chapter() < 1) continue;
        std::vector<signed char>& flags = _flags[mark.bookId()];
        const auto at = static_cast<size_t>(mark.chapter());
        // New slots start at -1 (no mark): a first mark for chapter 3 grows the vector to 4 slots.
        if (flags.size() <= at) flags.resize(at + 1, -1);
        // A later mark for the same chapter never overwrites the first one.
        if (flags[at] < 0) flags[at] = mark.read() ? 1 : 0;
    }
}

bool ReadMarks::isRead(const QString& bookId, int chapter) const {
    const auto it = _flags.constFind(bookId);
    // An unknown book or a chapter outside the vector reads as not read.
    if (it == _flags.cend() || chapter < 1 || static_cast<size_t>(chapter) >= it->size()) return false;
    return (*it)[static_cast<size_t>(chapter)] == 1;
}

int ReadMarks::readIn(const BookMeta& book) const {
    const auto it = _flags.constFind(book.id);
    if (it == _flags.cend()) return 0;
    // Marks past the book's chapter count are ignored, and a negative count is clamped to 0: with
    // 10 slots and 5 chapters, chapters 1 to 5 are counted.
    const size_t end = std::min(it->size(), static_cast<size_t>(std::max(0, book.chapterCount)) + 1);
    int read = 0;
    for (size_t n = 1; n < end; ++n) read += (*it)[n] == 1 ? 1 : 0;
    return read;
}

std::optional<int> ReadMarks::nextUnread(const BookMeta& book) const {
    for (int n = 1; n <= book.chapterCount; ++n)
        if (!isRead(book.id, n)) return n;
    return std::nullopt;
}

QList<int> ReadMarks::chaptersToSet(const BookMeta& book, bool value) const {
    QList<int> chapters;
    for (int n = 1; n <= book.chapterCount; ++n)
        if (isRead(book.id, n) != value) chapters << n;
    return chapters;
}

ChartProgress computeChart(const QList<BookMeta>& books, const ReadMarks& marks) {
    ChartProgress chart;
    for (const BookMeta& book : books) {
        BookProgress progress{book, marks.readIn(book), std::max(0, book.chapterCount)};
        SectionProgress& section = book.order <= 39 ? chart.oldTestament : chart.newTestament;
        section.read += progress.read;
        section.total += progress.total;
        section.books << std::move(progress);
    }
    chart.read = chart.oldTestament.read + chart.newTestament.read;
    chart.total = chart.oldTestament.total + chart.newTestament.total;
    return chart;
}

ReadingChart::ReadingChart(ProfileService& profiles, BibleService& bible, QObject* parent)
    : Observable(parent), _profiles(profiles), _bible(bible) {
    connect(&_profiles, &Observable::changed, this, &ReadingChart::_onProfileChanged);
    refresh();
}

void ReadingChart::_onProfileChanged() {
    if (_paused) {
        _stale = true;
        return;
    }
    refresh();
}

void ReadingChart::setPaused(bool paused) {
    if (paused == _paused) return;
    _paused = paused;
    // std::exchange clears _stale, so resuming refreshes only when a change arrived while paused.
    if (!paused && std::exchange(_stale, false)) refresh();
}

std::optional<BookProgress> ReadingChart::bookProgress(const QString& bookId) const {
    for (const SectionProgress* section : {&_progress.oldTestament, &_progress.newTestament})
        for (const BookProgress& book : section->books)
            if (book.book.id == bookId) return book;
    return std::nullopt;
}

void ReadingChart::refresh() {
    const IndexState before = _state;
    bool booksChanged = false;
    if (const auto& index = _bible.index()) {
        _state = IndexState::ready;
        if (index->books != _books) {
            _books = index->books;
            booksChanged = true;
        }
    } else if (_state != IndexState::failed && _books.isEmpty()) {
        _startLoad();
    }
    // A change elsewhere in the profile (a bookmark, a note) leaves the marks list as it was:
    // nothing to count again and nothing to tell.
    const auto& data = _profiles.profileData();
    const bool sameMarks =
        _counted && _countedData == data.has_value() && (!data || data->readingMarks().isSharedWith(_countedMarks));
    // Returns without notifying when nothing that feeds the count has changed.
    if (sameMarks && !booksChanged && before == _state) return;
    _recount();
    notifyListeners();
}

void ReadingChart::retry() {
    // Ignored while a request is already out.
    if (_requesting) return;
    _state = IndexState::loading;
    notifyListeners();
    _startLoad();
}

void ReadingChart::_startLoad() {
    // One request at a time: every notification of the profile store rebuilds the page.
    if (_requesting) return;
    _requesting = true;
    _state = IndexState::loading;
    runGuarded("Reading chart index", [self = QPointer<ReadingChart>(this)]() -> QCoro::Task<> {
        if (!self) co_return;
        std::shared_ptr<const BibleIndex> index;
        std::optional<std::string> failure;
        try {
            index = co_await self->_bible.loadIndex();
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (!self) co_return;
        // Cleared before the recount so a later refresh may start a new request.
        self->_requesting = false;
        if (failure || !index) {
            qCWarning(velorinLog) << "Reading chart: the Bible index failed:" << (failure ? failure->c_str() : "empty");
            self->_state = IndexState::failed;
        } else {
            self->_state = IndexState::ready;
            self->_books = index->books;
        }
        self->_recount();
        self->notifyListeners();
    });
}

void ReadingChart::_recount() {
    const auto& data = _profiles.profileData();
    _counted = true;
    _countedData = data.has_value();
    _countedMarks = data ? data->readingMarks() : QList<ReadingMark>();
    _marks = data ? ReadMarks(data->readingMarks()) : ReadMarks();
    _progress = computeChart(_books, _marks);
}

QCoro::Task<> ReadingChart::setAll(QString bookId, bool value) {
    QPointer<ReadingChart> self(this);
    const auto profile = _profiles.activeProfile();
    const std::optional<QString> profileId = profile ? std::optional<QString>(profile->id()) : std::nullopt;
    std::optional<BookMeta> book;
    for (const BookMeta& b : _books)
        if (b.id == bookId) book = b;
    // Does nothing for an unknown book or when no profile is active.
    if (!book || !profileId) co_return;
    // Recounted before the loop and after each write, so every chapter is compared against the
    // marks as they stand then.
    _recount();
    for (int n = 1; n <= book->chapterCount; ++n) {
        if (_marks.isRead(bookId, n) == value) continue;
        co_await _profiles.setChapterRead(bookId, n, value);
        // Let the window paint this tick before the next write.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!self) co_return;
        // A switch of profile meanwhile ends the run: the rest would land in the other profile.
        const auto& active = _profiles.activeProfile();
        if (!active || active->id() != *profileId) co_return;
        _recount();
    }
}

QCoro::Task<> ReadingChart::toggle(QString bookId, int chapter) {
    const bool read = _profiles.isChapterRead(bookId, chapter);
    co_await _profiles.setChapterRead(std::move(bookId), chapter, !read);
}

}  // namespace velorin
