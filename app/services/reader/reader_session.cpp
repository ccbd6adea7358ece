/*
 * Holds one reader page's state: the asked passage, the open translations with the base first, the
 * shown columns, the verse selection and the actions on it. Any change of passage or base goes
 * through _startLoad, which runs _load as a guarded task. _load tags itself with an incremented
 * _loadSerial and applies its columns only if no newer load began while it awaited. A single added
 * parallel column is fetched by _addColumn beside the loaded base and counted in _pendingColumns,
 * tied to the serial current when it was asked for. The actions copy the selection, passage and
 * profile store before awaiting, so their writes target the passage as it was when they began.
 */
#include "services/reader/reader_session.h"

#include <QPointer>
#include <algorithm>

#include "models/app_error.h"
#include "models/date_time.h"
#include "platform/log.h"
#include "services/bible_service.h"
#include "services/guarded_task.h"
#include "services/parallel_chapter_loader.h"
#include "services/profile_service.h"
#include "services/study_text.h"

namespace velorin {

// The list is built once, on the first call, and the same instance is returned after that.
const QStringList& ReaderSession::textTranslations() {
    static const QStringList ids{QStringLiteral("qtz"), QStringLiteral("bsb"), QStringLiteral("web"),
                                 QStringLiteral("kjv")};
    return ids;
}

// With ids given, the first one that has text becomes the base and the rest follow in their given
// order, with duplicates dropped: {"abc","web","kjv","web"} gives {"web","abc","kjv"}, and {"abc"}
// gives {"qtz","abc"}. With none given, the text service's current translation is used if it has
// text, else "qtz".
QStringList ReaderSession::startingTranslations(const QStringList& given, const QString& current) {
    if (!given.isEmpty()) {
        QString base = QStringLiteral("qtz");
        for (const QString& id : given)
            if (textTranslations().contains(id)) {
                base = id;
                break;
            }
        QStringList result{base};
        for (const QString& id : given)
            if (!result.contains(id)) result << id;
        return result;
    }
    return {textTranslations().contains(current) ? current : QStringLiteral("qtz")};
}

// _translations is built from _bible's current translation, which works because _bible is declared
// before _translations in the class and so is bound first.
ReaderSession::ReaderSession(QString bookId, int chapter, ProfileService& profiles, QStringList translations,
                             std::optional<QString> focusVerse, BibleService* bible, QObject* parent)
    : QObject(parent),
      _bookId(std::move(bookId)),
      _chapterNumber(chapter),
      _profiles(profiles),
      _bible(bible ? *bible : BibleService::instance()),
      _translations(startingTranslations(translations, _bible.translationId())),
      _focusVerse(std::move(focusVerse)) {}

ReaderSession::~ReaderSession() = default;

// Null both before the first load and when the base column failed; parallel columns never stand in
// for it.
std::shared_ptr<const Chapter> ReaderSession::baseChapter() const {
    if (_columns.isEmpty() || _columns.first().state != ReaderColumn::State::text) return nullptr;
    return _columns.first().chapter;
}

VerseReference ReaderSession::_ref(const QString& number) const {
    return VerseReference(_bookId, _chapterNumber, number);
}

// ----- Loading -----

void ReaderSession::start() { _startLoad(); }

// The QPointer lets a task that runs after the session is destroyed skip the load instead of
// touching freed memory.
void ReaderSession::_startLoad() {
    QPointer<ReaderSession> self(this);
    runGuarded("Loading the chapter", [self]() -> QCoro::Task<> {
        if (self) co_await self->_load();
    });
}

QCoro::Task<ReaderColumn> ReaderSession::_loadColumn(std::optional<QString> code, QString bookId, int chapter,
                                                     QString id) {
    // The column starts as failed, so an exception leaves it failed. A null chapter without an
    // exception means the translation lacks it (missing).
    ReaderColumn column{id, ReaderColumn::State::failed, nullptr};
    try {
        // Arguments are named first: GCC 12 destroys temporaries of a co_await expression twice.
        auto loading = ParallelChapterLoader::load(code, bookId, chapter, id);
        column.chapter = co_await std::move(loading);
        column.state = column.chapter ? ReaderColumn::State::text : ReaderColumn::State::missing;
    } catch (const std::exception& e) {
        // A damaged or unreadable text is a failure, not a translation that is absent.
        qCWarning(velorinLog) << "Parallel chapter" << id << "could not be opened:" << e.what();
        column.chapter.reset();
        column.state = ReaderColumn::State::failed;
    }
    co_return column;
}

QCoro::Task<> ReaderSession::_load() {
    QPointer<ReaderSession> self(this);
    // Any later _load or _addColumn compares against this number; once a newer load increments
    // _loadSerial, this one's results are dropped.
    const quint64 serial = ++_loadSerial;
    _loading = true;
    emit loadStarted();
    // The passage and translations are copied because the members can change while this coroutine
    // awaits.
    const QString bookId = _bookId;
    const int chapter = _chapterNumber;
    const QStringList translations = _translations;
    BibleService& bible = _bible;
    std::shared_ptr<const Chapter> base;
    std::optional<BookMeta> book;
    try {
        // The text service is switched to the base translation before its index and chapter are
        // read, so both come from that translation.
        if (bible.translationId() != translations.first()) co_await bible.useTranslation(translations.first());
        if (!bible.index()) co_await bible.loadIndex();
        book = bible.getBookById(bookId);
        // A chapter the book does not have (a stale link or saved position) is a failure.
        if (!book) throw AppError(ErrorKind::notFound, "no such book: " + bookId.toStdString());
        // Chapter 0, or chapter 51 of a 50-chapter book, fails here instead of asking the text
        // service for it.
        if (chapter < 1 || chapter > book->chapterCount)
            throw AppError(ErrorKind::notFound, bookId.toStdString() + " has no chapter " + std::to_string(chapter));
        base = co_await bible.loadChapter(bookId, chapter);
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Chapter" << bookId << chapter << "could not be opened:" << e.what();
        base.reset();
    }
    // The session may have been destroyed during the awaits above; nothing after this may touch it
    // then.
    if (!self) co_return;
    QList<ReaderColumn> columns;
    // The base column is always present, as failed when the base did not load, so columns() is
    // never empty after a load.
    columns << ReaderColumn{translations.first(), base ? ReaderColumn::State::text : ReaderColumn::State::failed, base};
    if (base) {
        // Parallel columns are fetched only beside a loaded base and one after another. The loop
        // stops early once a newer load has started, and the check below then drops the partial
        // list.
        for (qsizetype i = 1; i < translations.size() && serial == _loadSerial; ++i) {
            std::optional<QString> code;
            if (book) code = book->code;
            auto loading = _loadColumn(code, bookId, chapter, translations[i]);
            ReaderColumn column = co_await std::move(loading);
            if (!self) co_return;
            columns << column;
        }
    }
    // Only the newest load is applied, so nothing is shown or saved under another chapter.
    if (serial != _loadSerial) co_return;
    _columns = std::move(columns);
    // The selection stays across a change of translation, less the verses the new text lacks.
    if (base) {
        const qsizetype before = _selected.size();
        // Example: with {"16","17","40"} selected and a new base of 36 verses, "40" is dropped and
        // selectionChanged is emitted.
        _selected.removeIf([&base](const QString& number) {
            return std::none_of(base->verses.begin(), base->verses.end(),
                                [&number](const Verse& verse) { return verse.number == number; });
        });
        if (_selected.size() != before) emit selectionChanged();
    }
    // If the lookup failed, _book is kept when it already describes this book; otherwise it is
    // looked up again and may stay empty.
    if (book)
        _book = book;
    else if (!_book || _book->id != bookId)
        _book = bible.getBookById(bookId);
    _shownBookId = bookId;
    _shownChapter = chapter;
    _loading = false;
    // Columns requested under an earlier serial will be discarded by _addColumn without
    // decrementing, so the count restarts at zero here.
    _pendingColumns = 0;
    emit passageChanged();
    emit chapterShown();
    // Only a loaded chapter is saved as the reading position, with scroll offset 0.
    if (!self || !base) co_return;
    ReadingPosition position(bookId, chapter, std::nullopt, 0, DateTime::now());
    co_await _profiles.updateReadingPosition(std::move(position));
}

QCoro::Task<> ReaderSession::_addColumn(QString id, quint64 serial) {
    QPointer<ReaderSession> self(this);
    std::optional<QString> code;
    // The book code is passed only when _book describes the shown book, since the column is loaded
    // for the shown passage, not the asked one.
    if (_book && _book->id == _shownBookId) code = _book->code;
    auto loading = _loadColumn(code, _shownBookId, _shownChapter, id);
    ReaderColumn column = co_await std::move(loading);
    if (!self) co_return;
    // A newer whole load replaces this column with its own.
    if (serial != _loadSerial) co_return;
    // Decremented only for the current serial, which matches _load resetting the counter when it
    // applies.
    --_pendingColumns;
    // If the translation was closed while it loaded, the column is discarded, but the last pending
    // column still emits passageChanged.
    if (!_translations.contains(id)) {
        if (_pendingColumns == 0) emit passageChanged();
        co_return;
    }
    // The column's place among those shown follows the order of the open translations.
    int index = 0;
    for (const QString& open : _translations) {
        if (open == id) break;
        if (std::any_of(_columns.begin(), _columns.end(),
                        [&](const ReaderColumn& shown) { return shown.translationId == open; }))
            ++index;
    }
    _columns.insert(index, column);
    emit columnAdded(index);
    if (_pendingColumns == 0) emit passageChanged();
}

bool ReaderSession::goToChapter(int chapter) {
    if (chapter < 1) return false;
    // _book is looked up again when it belongs to another book, so the bound check uses this
    // book's chapter count.
    if (!_book || _book->id != _bookId) _book = _bible.getBookById(_bookId);
    if (!_book || chapter > _book->chapterCount) return false;
    _chapterNumber = chapter;
    // The selection is cleared but _focusVerse is kept, unlike in selectPassage.
    _selected.clear();
    emit selectionChanged();
    emit passageChanged();
    _startLoad();
    return true;
}

void ReaderSession::selectPassage(const BookMeta& book, int chapter) {
    // Asking for the passage already asked for does nothing: no signal and no reload.
    if (book.id == _bookId && chapter == _chapterNumber) return;
    _bookId = book.id;
    _book = book;
    _chapterNumber = chapter;
    _selected.clear();
    _focusVerse.reset();
    emit selectionChanged();
    emit passageChanged();
    _startLoad();
}

void ReaderSession::toggleTranslation(const QString& id) {
    QStringList next = _translations;
    const bool adding = !next.contains(id);
    if (adding)
        next << id;
    else
        next.removeAll(id);
    // Passing an empty current re-picks the base from what remains. Removing "web" from
    // {"web","kjv"} gives {"kjv"}, from {"web","abc"} gives {"qtz","abc"}, and emptying the list
    // gives {"qtz"}.
    next = startingTranslations(next, QString());
    const bool baseChanged = next.first() != _translations.first();
    _translations = next;
    // A column can only be added or removed beside a loaded base of the same load, so a base
    // change, a load in progress or a failed base reloads everything.
    if (baseChanged || _loading || !baseChapter()) {
        emit passageChanged();
        _startLoad();
        return;
    }
    if (!adding) {
        // The search starts at 1, so the base column is never removed here.
        for (qsizetype i = 1; i < _columns.size(); ++i)
            if (_columns[i].translationId == id) {
                _columns.removeAt(i);
                emit columnRemoved(id);
                break;
            }
        emit passageChanged();
        return;
    }
    // Counted before the task starts, so isLoading() is already true when passageChanged is
    // emitted.
    ++_pendingColumns;
    emit passageChanged();
    QPointer<ReaderSession> self(this);
    // The serial is captured now, so a full load started before the column arrives makes
    // _addColumn drop it.
    const quint64 serial = _loadSerial;
    runGuarded("Adding a column", [self, id, serial]() -> QCoro::Task<> {
        if (self) co_await self->_addColumn(id, serial);
    });
}

void ReaderSession::setBase(const QString& id) {
    if (_translations.first() == id) return;
    // Only entries after the old base are kept: {"web","kjv","abc"} with id "kjv" gives
    // {"kjv","abc"}.
    QStringList next{id};
    for (qsizetype i = 1; i < _translations.size(); ++i)
        if (_translations[i] != id) next << _translations[i];
    _translations = next;
    emit passageChanged();
    _startLoad();
}

// ----- Selection and actions -----

void ReaderSession::toggleVerse(const QString& number) {
    // New labels go to the end, so the selection keeps click order, which selectedText follows.
    if (_selected.contains(number))
        _selected.removeAll(number);
    else
        _selected << number;
    emit selectionChanged();
}

void ReaderSession::clearSelection() {
    if (_selected.isEmpty()) return;
    _selected.clear();
    emit selectionChanged();
}

const ReaderSession::ChapterMarks& ReaderSession::_chapterMarks() const {
    const auto& data = _profiles.profileData();
    const QList<Bookmark> bookmarks = data ? data->bookmarks() : QList<Bookmark>();
    const QList<Underline> underlines = data ? data->underlines() : QList<Underline>();
    // The cached marks are reused when the passage, the presence of profile data and the storage
    // of both lists are unchanged.
    if (_marks.valid && _marks.bookId == _bookId && _marks.chapter == _chapterNumber &&
        _marks.hadData == data.has_value() && _marks.bookmarksFrom.isSharedWith(bookmarks) &&
        _marks.underlinesFrom.isSharedWith(underlines))
        return _marks;
    ChapterMarks marks;
    marks.valid = true;
    marks.bookId = _bookId;
    marks.chapter = _chapterNumber;
    marks.hadData = data.has_value();
    marks.bookmarksFrom = bookmarks;
    marks.underlinesFrom = underlines;
    for (const Bookmark& bookmark : bookmarks) {
        const VerseReference& ref = bookmark.reference();
        if (ref.chapter() == _chapterNumber && ref.bookId() == _bookId) marks.bookmarked.insert(ref.verse(), true);
    }
    for (const Underline& underline : underlines) {
        const VerseReference& ref = underline.reference();
        // Only the first underline of a verse in list order is kept.
        if (ref.chapter() == _chapterNumber && ref.bookId() == _bookId && !marks.colours.contains(ref.verse()))
            marks.colours.insert(ref.verse(), underline.color());
    }
    _marks = std::move(marks);
    return _marks;
}

bool ReaderSession::isBookmarked(const QString& number) const { return _chapterMarks().bookmarked.contains(number); }

std::optional<HighlightColor> ReaderSession::underline(const QString& number) const {
    const ChapterMarks& marks = _chapterMarks();
    const auto it = marks.colours.constFind(number);
    if (it == marks.colours.cend()) return std::nullopt;
    return *it;
}

bool ReaderSession::allSelectedBookmarked() const {
    // An empty selection counts as not bookmarked, so bookmarkSelected adds rather than removes.
    if (_selected.isEmpty()) return false;
    return std::all_of(_selected.begin(), _selected.end(),
                       [this](const QString& number) { return isBookmarked(number); });
}

QString ReaderSession::shownBookName() const {
    // Falls back to the id when _book describes another book than the shown one.
    if (_book && _book->id == _shownBookId) return _book->shortName;
    return _shownBookId;
}

QString ReaderSession::takeSelectedText() {
    const QString block = selectedText();
    if (!block.isEmpty()) clearSelection();
    return block;
}

QString ReaderSession::selectedText() const {
    const auto chapter = baseChapter();
    // Empty while loading, because the base column may still belong to the previous passage. A
    // selected label that the chapter lacks yields an empty text for that record.
    if (_selected.isEmpty() || !chapter || _loading) return {};
    QList<study_text::VerseText> records;
    for (const QString& number : _selected) {
        QString text;
        for (const Verse& verse : chapter->verses)
            if (verse.number == number) text = verse.plainText();
        records << study_text::VerseText{number, text};
    }
    return study_text::copyVerseBlock(shownBookName(), _shownChapter, records);
}

QString ReaderSession::chapterText() const {
    const auto chapter = baseChapter();
    if (!chapter) return {};
    QList<study_text::VerseText> records;
    for (const Verse& verse : chapter->verses) records << study_text::VerseText{verse.number, verse.plainText()};
    return study_text::copyVerseBlock(shownBookName(), _shownChapter, records);
}

QCoro::Task<ReaderSession::BookmarkOutcome> ReaderSession::bookmarkSelected() {
    BookmarkOutcome outcome;
    if (_selected.isEmpty() || !baseChapter()) co_return outcome;
    QPointer<ReaderSession> self(this);
    // Removal is chosen only when every selected verse is bookmarked; a mixed selection adds
    // bookmarks to those that lack one.
    outcome.removed = allSelectedBookmarked();
    const QStringList selected = _selected;
    const QString bookId = _bookId;
    const int chapter = _chapterNumber;
    ProfileService& profiles = _profiles;
    for (const QString& number : selected) {
        const VerseReference reference(bookId, chapter, number);
        if (outcome.removed) {
            // Every bookmark of the verse goes: copies can arrive through a cloud merge.
            QStringList ids;
            // The ids are gathered first, so the profile's list is not walked while removals
            // change it.
            for (const Bookmark& bookmark : profiles.bookmarks())
                if (bookmark.reference() == reference) ids << bookmark.id();
            for (const QString& id : ids) co_await profiles.removeBookmark(id);
        } else if (!profiles.isBookmarked(reference)) {
            co_await profiles.addBookmark(reference);
        }
    }
    // The count is the number of selected verses, not the number of writes made.
    outcome.count = static_cast<int>(selected.size());
    // The selection is cleared only if the session outlived the awaited writes.
    if (self) self->clearSelection();
    co_return outcome;
}

QCoro::Task<int> ReaderSession::colourSelected(HighlightColor color) {
    if (_selected.isEmpty()) co_return 0;
    QPointer<ReaderSession> self(this);
    const QStringList selected = _selected;
    const QString bookId = _bookId;
    const int chapter = _chapterNumber;
    ProfileService& profiles = _profiles;
    for (const QString& number : selected) {
        VerseReference reference(bookId, chapter, number);
        co_await profiles.addUnderline(std::move(reference), color);
    }
    if (self) self->clearSelection();
    co_return static_cast<int>(selected.size());
}

QCoro::Task<> ReaderSession::removeColours() {
    if (_selected.isEmpty()) co_return;
    QPointer<ReaderSession> self(this);
    const QStringList selected = _selected;
    const QString bookId = _bookId;
    const int chapter = _chapterNumber;
    ProfileService& profiles = _profiles;
    for (const QString& number : selected) {
        VerseReference reference(bookId, chapter, number);
        co_await profiles.removeUnderline(std::move(reference));
    }
    if (self) self->clearSelection();
}

QCoro::Task<bool> ReaderSession::toggleChapterRead() {
    const QString bookId = _bookId;
    const int chapter = _chapterNumber;
    // Uses the asked passage, which during a load may differ from the shown one.
    const bool read = !_profiles.isChapterRead(bookId, chapter);
    co_await _profiles.setChapterRead(bookId, chapter, read);
    co_return read;
}

void ReaderSession::saveScrollOffset(int offset) {
    // Nothing is saved during a load or without a shown base. The task captures the shown passage
    // by value and the profile store by pointer, so it does not depend on the session staying
    // alive.
    if (_loading || !baseChapter()) return;
    runGuarded("Saving the reading position",
               [profiles = &_profiles, bookId = _shownBookId, chapter = _shownChapter, offset]() -> QCoro::Task<> {
                   ReadingPosition position(bookId, chapter, std::nullopt, offset, DateTime::now());
                   co_await profiles->updateReadingPosition(std::move(position));
               });
}

}  // namespace velorin
