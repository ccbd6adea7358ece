#include "services/profile_service.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <utility>

#include "app_platform.h"
#include "platform/log.h"
#include "services/off_thread.h"

namespace velorin {

namespace {

const std::array<QString, 8>& avatarPalette() {
    static const std::array<QString, 8> palette = {
        QStringLiteral("#4CAF50"), QStringLiteral("#2196F3"), QStringLiteral("#FF9800"), QStringLiteral("#E91E63"),
        QStringLiteral("#9C27B0"), QStringLiteral("#00BCD4"), QStringLiteral("#795548"), QStringLiteral("#607D8B")};
    return palette;
}

const QString kNotes = QStringLiteral("notes");
const QString kBookmarks = QStringLiteral("bookmarks");
const QString kUnderlines = QStringLiteral("underlines");

// Stored JSON is parsed from its bytes. Bytes that are not UTF-8 were read before as text with
// replacement characters, and still are.
JsonTokens parseStored(const QByteArray& utf8) {
    try {
        return JsonTokens::parse(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    } catch (...) {
        if (utf8.isValidUtf8()) throw;
    }
    return JsonTokens::parse(QStringView(QString::fromUtf8(utf8)));
}

// A stored text, or nothing when the key is absent. A key that holds a value of another type is
// damage, never absence: read as absent, the next write would put an empty profile over it.
std::optional<QByteArray> storedText(const platform::PreferenceStore& store, const QString& key) {
    const auto type = store.typeOf(key);
    if (type && *type != platform::PreferenceStore::Type::String)
        throw RecordFormatError("\"" + key.toStdString() + "\" does not hold a text");
    return store.getUtf8String(key);
}

// The same place to read from, whenever it was taken.
bool samePlace(const std::optional<ReadingPosition>& a, const std::optional<ReadingPosition>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return a->bookId() == b->bookId() && a->chapter() == b->chapter() && a->verse() == b->verse() &&
           a->scrollOffset() == b->scrollOffset();
}

// Smaller stored profiles parse in well under a frame: no loading page for them.
constexpr qsizetype kParseOffThreadBytes = 64 * 1024;

}  // namespace

// Reports of the writer thread reach the service through this; the service clears it when it
// goes, so a late report finds nobody instead of a dead object.
struct ProfileService::WriteReports {
    std::mutex mutex;
    ProfileService* service = nullptr;
};

ProfileService::ProfileService(QObject* parent) : Observable(parent), _reports(std::make_shared<WriteReports>()) {
    _reports->service = this;
    // What editors hold and a position that waits for its write must not be lost when the
    // program ends; what the disk refused even then is named in the log.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            storeOpenWork();
            _reportKept();
        });
}

ProfileService::ProfileService(platform::PreferenceStore& store, QObject* parent) : ProfileService(parent) {
    _source = &store;
}

ProfileService::~ProfileService() {
    std::lock_guard lock(_reports->mutex);
    _reports->service = nullptr;
}

// Start

QCoro::Task<> ProfileService::initialize() {
    _store = _source ? _source : &preferences();
    storing([this] { _store->ensureOpen(); });

    QList<UserProfile> profiles;
    try {
        if (const auto text = storedText(*_store, profilesKey)) {
            const JsonTokens tokens = parseStored(*text);
            const JsonView list = tokens.root();
            if (!list.isArray()) throw RecordFormatError("\"user_profiles\" is not an array");
            for (JsonView element : list.elements())
                profiles.append(UserProfile::fromJson(json::requireObject(element, "user_profiles")));
        }
    } catch (const std::exception& e) {
        throw AppError(ErrorKind::format, std::string("profile list: ") + e.what());
    }
    _profiles = std::move(profiles);
    _selectionFailure.reset();
    _storedProfiles = _profiles;

    if (const auto activeId = _store->getString(activeProfileKey)) {
        try {
            const auto it = std::find_if(_profiles.cbegin(), _profiles.cend(),
                                         [&](const UserProfile& p) { return p.id() == *activeId; });
            if (it != _profiles.cend()) {
                // Megabytes of a large profile are parsed off this thread, so the window keeps
                // painting meanwhile.
                const UserProfile profile = *it;
                auto read = [text = storedText(*_store, dataKey(profile.id())), id = profile.id()] {
                    return _parseData(text, id);
                };
                ProfileData data = co_await runOffThread(std::move(read));
                _activeProfile = profile;
                _useData(std::move(data));
                _warmTextCache();
            }
        } catch (const std::exception& e) {
            qCWarning(velorinLog).noquote()
                << QStringLiteral("Active profile not loaded: ") + QString::fromUtf8(e.what());
            // Kept for the start's first screen to say why no profile opened.
            _selectionFailure = toAppError(e);
            _clearActive();
        } catch (...) {
            qCWarning(velorinLog).noquote() << "Active profile not loaded";
            _selectionFailure = AppError(ErrorKind::other, "active profile not loaded");
            _clearActive();
        }
    }
    notifyListeners();
    co_return;
}

// Queries

QList<Bookmark> ProfileService::bookmarks() const {
    return _profileData ? _profileData->bookmarks() : QList<Bookmark>{};
}

QList<Underline> ProfileService::underlines() const {
    return _profileData ? _profileData->underlines() : QList<Underline>{};
}

QList<Note> ProfileService::notes() const { return _profileData ? _profileData->notes() : QList<Note>{}; }

bool ProfileService::isBookmarked(const VerseReference& reference) const { return getBookmark(reference).has_value(); }

std::optional<Bookmark> ProfileService::getBookmark(const VerseReference& reference) const {
    if (!_profileData) return std::nullopt;
    for (const Bookmark& bookmark : _profileData->bookmarks())
        if (bookmark.reference() == reference) return bookmark;
    return std::nullopt;
}

std::optional<Underline> ProfileService::getUnderline(const VerseReference& reference) const {
    if (!_profileData) return std::nullopt;
    for (const Underline& underline : _profileData->underlines())
        if (underline.reference() == reference) return underline;
    return std::nullopt;
}

bool ProfileService::isChapterRead(const QString& bookId, int chapter) const {
    if (!_profileData) return false;
    const QString id = readingMarkId(bookId, chapter);
    for (const ReadingMark& mark : _profileData->readingMarks())
        if (mark.id() == id) return mark.read();
    return false;
}

// Changes of the active profile's data

QCoro::Task<> ProfileService::addNote(Note note) {
    if (!_profileData) co_return;
    _commitData(_profileData->copyWith({.notes = _profileData->notes() + QList<Note>{std::move(note)}}));
}

QCoro::Task<> ProfileService::updateNote(Note note) {
    if (!_profileData) co_return;
    QList<Note> notes = _profileData->notes();
    const auto it = std::find_if(notes.begin(), notes.end(), [&](const Note& n) { return n.id() == note.id(); });
    if (it != notes.end()) {
        *it = std::move(note);
    } else {
        notes.append(std::move(note));
    }
    _commitData(_profileData->copyWith({.notes = std::move(notes)}));
}

QCoro::Task<> ProfileService::deleteNote(QString id) {
    if (!_profileData) co_return;
    QList<Note> notes = _profileData->notes();
    notes.removeIf([&](const Note& n) { return n.id() == id; });
    _commitData(_profileData->copyWith(
        {.notes = std::move(notes), .deletedItems = _withDeletion(_profileData->deletedItems(), kNotes, id)}));
}

QCoro::Task<> ProfileService::addBookmark(VerseReference reference) {
    if (!_profileData) co_return;
    _commitData(_profileData->copyWith(
        {.bookmarks = _profileData->bookmarks() + QList<Bookmark>{Bookmark(std::move(reference))}}));
}

QCoro::Task<> ProfileService::removeBookmark(QString id) {
    if (!_profileData) co_return;
    QList<Bookmark> bookmarks = _profileData->bookmarks();
    bookmarks.removeIf([&](const Bookmark& b) { return b.id() == id; });
    _commitData(_profileData->copyWith({.bookmarks = std::move(bookmarks),
                                        .deletedItems = _withDeletion(_profileData->deletedItems(), kBookmarks, id)}));
}

QCoro::Task<> ProfileService::addUnderline(VerseReference reference, HighlightColor color) {
    if (!_profileData) co_return;
    QList<Underline> underlines = _profileData->underlines();
    QList<DeletionRecord> deleted = _profileData->deletedItems();
    const auto it = std::find_if(underlines.begin(), underlines.end(),
                                 [&](const Underline& u) { return u.reference() == reference; });
    if (it != underlines.end()) {
        deleted = _withDeletion(deleted, kUnderlines, it->id());
        *it = Underline(std::move(reference), color);
    } else {
        underlines.append(Underline(std::move(reference), color));
    }
    _commitData(_profileData->copyWith({.underlines = std::move(underlines), .deletedItems = std::move(deleted)}));
}

QCoro::Task<> ProfileService::removeUnderline(VerseReference reference) {
    if (!_profileData) co_return;
    QList<Underline> kept;
    QList<DeletionRecord> deleted = _profileData->deletedItems();
    for (const Underline& underline : _profileData->underlines()) {
        if (underline.reference() == reference) {
            deleted = _withDeletion(deleted, kUnderlines, underline.id());
        } else {
            kept.append(underline);
        }
    }
    _commitData(_profileData->copyWith({.underlines = std::move(kept), .deletedItems = std::move(deleted)}));
}

QCoro::Task<> ProfileService::setChapterRead(QString bookId, int chapter, bool read) {
    if (!_profileData) co_return;
    const QString id = readingMarkId(bookId, chapter);
    QList<ReadingMark> marks = _profileData->readingMarks();
    marks.removeIf([&](const ReadingMark& m) { return m.id() == id; });
    marks.append(ReadingMark(std::move(bookId), chapter, read, DateTime::now()));
    _commitData(_profileData->copyWith({.readingMarks = std::move(marks)}));
}

QCoro::Task<> ProfileService::setChaptersRead(QString bookId, QList<int> chapters, bool read) {
    if (!_profileData || chapters.isEmpty()) co_return;
    QSet<int> replaced(chapters.cbegin(), chapters.cend());
    QList<ReadingMark> marks = _profileData->readingMarks();
    marks.removeIf([&](const ReadingMark& m) { return m.bookId() == bookId && replaced.contains(m.chapter()); });
    const DateTime now = DateTime::now();
    for (int chapter : chapters) {
        if (!replaced.remove(chapter)) continue;  // a chapter given twice gets one mark
        marks.append(ReadingMark(bookId, chapter, read, now));
    }
    _commitData(_profileData->copyWith({.readingMarks = std::move(marks)}));
}

QCoro::Task<> ProfileService::updateFontSize(double size) {
    if (!_profileData) co_return;
    _commitData(_profileData->copyWith({.fontSize = size}));
}

QCoro::Task<> ProfileService::updateReadingPosition(ReadingPosition position) {
    if (!_profileData) co_return;
    _profileData = _profileData->copyWith({.lastPosition = std::move(position)});
    // A write already waiting takes the newest position with it. Each write is the whole
    // profile (megabytes for a large one), so a reader who scrolls on writes seldom.
    if (_positionWaiting) co_return;
    _positionWaiting = true;
    _positionTimer = Clock::instance().schedule(std::chrono::milliseconds(_positionInterval), [this] {
        try {
            _writeWaitingPosition();
        } catch (const std::exception& e) {
            qCWarning(velorinLog).noquote()
                << QStringLiteral("Reading position not saved: ") + QString::fromUtf8(e.what());
        }
    });
}

QCoro::Task<> ProfileService::applyMergedData(ProfileData data) {
    if (!_activeProfile) co_return;
    auto migrated = migrateMemosToNotes(data, _formatReference);
    _commitData(migrated ? std::move(*migrated) : std::move(data));
}

// Changes of the profile list

QCoro::Task<UserProfile> ProfileService::createProfile(QString name, std::optional<QString> avatarColor) {
    if (!avatarColor)
        avatarColor = avatarPalette()[static_cast<std::size_t>(_profiles.size()) % avatarPalette().size()];
    UserProfile profile(std::move(name), std::move(avatarColor));
    _commitProfiles([&] { _profiles.append(profile); });
    co_return profile;
}

QCoro::Task<> ProfileService::selectProfile(QString id) {
    const auto index =
        std::find_if(_profiles.cbegin(), _profiles.cend(), [&](const UserProfile& p) { return p.id() == id; }) -
        _profiles.cbegin();
    if (index == _profiles.size()) {
        qCWarning(velorinLog).noquote() << "Profile not found: " + id;
        co_return;
    }
    if (!_mayLeave()) throw AppError(ErrorKind::storage, "an editor's text could not be stored");
    _selectionFailure.reset();
    _keptCameBack = false;
    const quint64 selection = ++_selectionSerial;
    // Failures are noted in the handlers and acted on after them (no co_await there).
    std::optional<AppError> failure;
    try {
        // The previous profile's last position belongs under its own key (the store writes it
        // before anything else of that key).
        _handOverPosition();
        // No data is loaded while the selection runs, so nothing is saved under the new key.
        _activeProfile = _profiles[index];
        _profileData.reset();
        _newDataSession(std::nullopt);
        if (_store) storing([&] { _store->setString(activeProfileKey, id); });

        UserProfile used = _profiles[index].copyWith({.lastUsedAt = DateTime::now()});
        _profiles[index] = used;
        _activeProfile = used;
        _writeProfiles();
        // A change made just before a switch away is there when the profile comes back: while
        // its write is on its way the data comes from that write (on a failure the store puts
        // the file's text back before the answer arrives), else from the store.
        const auto unanswered = _unanswered.constFind(used.id());
        const bool held = unanswered != _unanswered.cend();
        std::optional<QByteArray> text = _store && !held ? storedText(*_store, dataKey(used.id())) : std::nullopt;
        ProfileData data;
        if (held) {
            data = unanswered->data;
        } else if (text && text->size() >= kParseOffThreadBytes) {
            // Megabytes are parsed off this thread; the loading page shows meanwhile.
            QPointer<ProfileService> self(this);
            _setLoading(true);
            auto read = [text = std::move(text), profileId = used.id()] { return _parseData(text, profileId); };
            data = co_await runOffThread(std::move(read));
            if (!self) co_return;
            // A newer selection, a logout or a deletion came meanwhile: theirs is the state now.
            if (selection != _selectionSerial) co_return;
            _setLoading(false);
        } else {
            data = _parseData(text, used.id());
        }
        _useData(std::move(data));
    } catch (const std::exception& e) {
        qCWarning(velorinLog).noquote() << "Profile not found: " + id;
        qCInfo(velorinLog).noquote() << "Selection failed:" << e.what();
        failure = toAppError(e);
    } catch (...) {
        qCWarning(velorinLog).noquote() << "Profile not found: " + id;
        failure = AppError(ErrorKind::other, "selection failed");
    }
    if (selection != _selectionSerial) co_return;
    _setLoading(false);
    if (failure) {
        _selectionFailure = failure;
        _clearActive();
    } else {
        _warmTextCache();
    }
    notifyListeners();
    if (std::exchange(_keptCameBack, false) && _profileData) emit unsavedChangesBack();
}

QCoro::Task<> ProfileService::updateProfile(UserProfile profile) {
    const auto it =
        std::find_if(_profiles.begin(), _profiles.end(), [&](const UserProfile& p) { return p.id() == profile.id(); });
    if (it == _profiles.end()) co_return;
    _commitProfiles([&] {
        *it = profile;
        if (_activeProfile && _activeProfile->id() == profile.id()) _activeProfile = std::move(profile);
    });
}

QCoro::Task<> ProfileService::deleteProfile(QString id) {
    const bool active = _activeProfile && _activeProfile->id() == id;
    if (active && _profileData) emit profileLeaving();
    // A waiting position write would bring the removed data back.
    if (active) {
        _positionTimer.reset();
        _positionWaiting = false;
        ++_selectionSerial;
        _setLoading(false);
    }
    _profiles.removeIf([&](const UserProfile& p) { return p.id() == id; });
    _kept.remove(id);
    _unanswered.remove(id);
    if (active) _clearActive();
    if (_store) storing([&] { _store->remove(dataKey(id)); });
    _writeProfiles();
    if (active && _store) storing([&] { _store->remove(activeProfileKey); });
    notifyListeners();
    co_return;
}

QCoro::Task<> ProfileService::logout() {
    if (!_mayLeave()) throw AppError(ErrorKind::storage, "an editor's text could not be stored");
    _handOverPosition();
    ++_selectionSerial;
    _setLoading(false);
    _clearActive();
    if (_store) storing([&] { _store->remove(activeProfileKey); });
    notifyListeners();
    co_return;
}

bool ProfileService::_handOverPosition() {
    if (!_positionWaiting) return true;
    try {
        _writeWaitingPosition();
        return true;
    } catch (const std::exception& e) {
        qCWarning(velorinLog).noquote() << QStringLiteral("Reading position not saved: ") + QString::fromUtf8(e.what());
    } catch (...) {
        qCWarning(velorinLog).noquote() << "Reading position not saved";
    }
    return false;
}

bool ProfileService::_mayLeave() {
    if (!_profileData) return true;
    _leaveRefused = false;
    emit profileLeaving();
    if (!std::exchange(_leaveRefused, false)) return true;
    qCWarning(velorinLog) << "Profile kept: a note could not be stored";
    return false;
}

bool ProfileService::settleWrites() {
    const quint64 failures = _dataFailures;
    if (_store) {
        try {
            (void)_store->flushLater();
        } catch (const std::exception& e) {
            qCWarning(velorinLog) << "Waiting for the store failed:" << e.what();
        }
        // The store's answers were posted to this thread; they are taken in, in their order.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    return _dataFailures == failures;
}

void ProfileService::saveForLeavingEditor(bool pending, const std::function<void()>& save) {
    // The newest write on its way holds the editor's earlier change too.
    if (pending && _changeUnconfirmed && !_unheldFrom) _unheldFrom = _sessionNewest;
    const bool outer = std::exchange(_editorLeaving, true);
    const auto restore = qScopeGuard([&] { _editorLeaving = outer; });
    save();
}

bool ProfileService::storeOpenWork() {
    const quint64 failures = _dataFailures;
    const bool left = _mayLeave();
    _handOverPosition();
    _writeKept();
    settleWrites();
    return left && _dataFailures == failures && _kept.isEmpty();
}

void ProfileService::_writeKept() {
    if (!_store) return;
    // A store that answers at once changes the list while it is walked.
    const QList<QString> ids = _kept.keys();
    for (const QString& id : ids) {
        const auto kept = _kept.constFind(id);
        if (kept == _kept.cend()) continue;
        try {
            if (_activeProfile && _activeProfile->id() == id) {
                // Memory holds it: a write of the data takes it along.
                if (!_changeUnconfirmed) _writeData(WriteKind::change);
                continue;
            }
            const quint64 serial = ++_writeSerial;
            auto make = [data = kept->data] { return data.toJsonUtf8(); };
            _unanswered.insert(id, Kept{serial, kept->data});
            _issueWrite(dataKey(id), std::move(make),
                        [serial, id, data = kept->data](ProfileService& self, std::exception_ptr error) {
                            self._leftDataWritten(serial, id, data, error);
                        });
        } catch (const std::exception& e) {
            qCWarning(velorinLog) << "Kept changes not written:" << e.what();
        }
    }
}

void ProfileService::_reportKept() const {
    for (auto it = _kept.cbegin(); it != _kept.cend(); ++it) {
        // The notes whose text differs from what the disk holds, by title and id, never their text.
        std::optional<ProfileData> stored;
        try {
            if (_store) stored = _parseData(storedText(*_store, dataKey(it.key())), it.key());
        } catch (const std::exception&) {
            // Then every note of the kept data is named.
        }
        QStringList notes;
        for (const Note& note : it->data.notes()) {
            const bool same = stored && std::any_of(stored->notes().cbegin(), stored->notes().cend(),
                                                    [&](const Note& was) { return was == note; });
            if (!same) notes << QStringLiteral("\"%1\" (%2)").arg(note.title(), note.id());
        }
        const QString line =
            notes.isEmpty()
                ? QStringLiteral("Changes of profile %1 were not stored: the disk refused them").arg(it.key())
                : QStringLiteral("Changes of profile %1 were not stored, the text of the notes %2 among them: the "
                                 "disk refused them")
                      .arg(it.key(), notes.join(QStringLiteral(", ")));
        qCCritical(velorinLog).noquote() << line;
        std::fprintf(stderr, "velorin: %s\n", qPrintable(line));
    }
}

bool ProfileService::flushReadingPosition() {
    if (!_handOverPosition()) return false;
    // A position already handed to the store is written by the time this returns, too.
    return !_store || _store->flushLater();
}

// Helpers

ProfileData ProfileService::_parseData(const std::optional<QByteArray>& text, const QString& profileId) {
    if (!text) return ProfileData();
    try {
        const JsonTokens tokens = parseStored(*text);
        if (!tokens.root().isObject()) throw RecordFormatError("stored profile data is not an object");
        return ProfileData::fromJson(tokens.root());
    } catch (const std::exception& e) {
        throw AppError(ErrorKind::format, "profile data " + profileId.toStdString() + ": " + e.what());
    }
}

void ProfileService::_useData(ProfileData data) {
    _profileData = std::move(data);
    _newDataSession(_profileData);
    const auto kept = _kept.constFind(_activeProfile->id());
    const auto unanswered = _unanswered.constFind(_activeProfile->id());
    // A write issued after the failed one holds its changes already.
    if (kept != _kept.cend() && (unanswered == _unanswered.cend() || unanswered->serial < kept->serial)) {
        // Newer than what the disk holds; a write that fails again goes back to it, not to the disk.
        _profileData = kept->data;
        _storedData = kept->data;
        _keptCameBack = true;
        try {
            _writeData(WriteKind::change);
        } catch (const std::exception& e) {
            qCWarning(velorinLog) << "Kept changes not written:" << e.what();
        }
    }
    if (auto migrated = migrateMemosToNotes(*_profileData, _formatReference)) {
        _profileData = std::move(migrated);
        _writeData(WriteKind::change);
    }
}

void ProfileService::_commitData(ProfileData data) {
    _profileData = std::move(data);
    // Screens show the change at once; the store encodes and writes it on its own thread.
    _writeData(WriteKind::change);
    notifyListeners();
}

void ProfileService::_commitProfiles(const std::function<void()>& change) {
    change();
    // A failure the store reports at once has put the list back and said so already.
    _writeProfiles();
    notifyListeners();
}

bool ProfileService::_startDataWrite() {
    if (!_activeProfile || !_profileData) return false;
    // This write holds the newest position too.
    _positionTimer.reset();
    _positionWaiting = false;
    return _store != nullptr;
}

void ProfileService::_writeWaitingPosition() {
    _positionTimer.reset();
    _positionWaiting = false;
    // Nothing moved since the last write: the time alone is not worth megabytes.
    if (!_profileData || samePlace(_profileData->lastPosition(), _writtenPosition)) return;
    _writeData(WriteKind::position);
}

void ProfileService::_writeData(WriteKind kind) {
    if (!_startDataWrite()) return;
    const quint64 session = _dataSession;
    const quint64 serial = ++_writeSerial;
    _sessionNewest = serial;
    const ProfileData data = *_profileData;
    _writtenPosition = data.lastPosition();
    if (kind == WriteKind::change) _changeUnconfirmed = true;
    if (kind == WriteKind::change && _editorLeaving && !_unheldFrom) _unheldFrom = serial;
    // The records are immutable, so the text is made on the store's writer thread; the cache is
    // shared with the warm-up only, under its lock.
    auto make = [data, cache = _textCache] {
        std::lock_guard lock(cache->mutex);
        return data.toJsonUtf8(&cache->cache);
    };
    _unanswered.insert(_activeProfile->id(), Kept{serial, data});
    _issueWrite(dataKey(_activeProfile->id()), std::move(make),
                [session, serial, id = _activeProfile->id(), data](ProfileService& self, std::exception_ptr error) {
                    self._dataWritten(session, serial, id, data, error);
                });
}

void ProfileService::_issueWrite(const QString& key, std::function<QByteArray()> make, Answer answered) {
    auto done = [reports = _reports, owner = thread(), answered](std::exception_ptr error) {
        std::lock_guard lock(reports->mutex);
        ProfileService* service = reports->service;
        if (!service) return;
        if (QThread::currentThread() == owner && service->_issuingWrite) {
            // Answered inside the call (a store without a writer thread).
            service->_answerAtOnce = error;
            return;
        }
        QMetaObject::invokeMethod(
            service, [service, answered, error] { answered(*service, error); }, Qt::QueuedConnection);
    };
    _issuingWrite = true;
    _answerAtOnce.reset();
    try {
        _store->setUtf8StringLater(key, std::move(make), std::move(done));
    } catch (...) {
        _answerAtOnce = std::current_exception();
    }
    _issuingWrite = false;
    if (const auto answer = std::exchange(_answerAtOnce, std::nullopt)) {
        answered(*this, *answer);
        if (*answer) storing([&] { std::rethrow_exception(*answer); });
    }
}

void ProfileService::_dataWritten(quint64 session, quint64 serial, const QString& profileId, const ProfileData& data,
                                  std::exception_ptr error) {
    _answered(profileId, serial);
    // A write of the profile before a switch: its data is not in memory any more.
    if (session != _dataSession) {
        _leftDataWritten(serial, profileId, data, error);
        return;
    }
    const bool newest = serial == _sessionNewest;
    if (!error) {
        // Writes finish in the order they were issued, so this is the newest on disk.
        _storedData = data;
        if (const auto kept = _kept.find(profileId); kept != _kept.end() && kept->serial < serial) _kept.erase(kept);
        if (_unheldFrom && serial >= _unheldFrom) _unheldFrom = 0;
        if (newest && std::exchange(_changeUnconfirmed, false)) emit changeSaved();
        return;
    }
    // A newer write holds this change too; its outcome decides.
    if (!newest) return;
    _writtenPosition = _storedData ? _storedData->lastPosition() : std::nullopt;
    if (!std::exchange(_changeUnconfirmed, false)) return;  // only a position: logged by the store
    ++_dataFailures;
    if (_unheldFrom && serial >= _unheldFrom) {
        // It holds the text of an editor that went, and nobody else does: the data waits here as
        // a left profile's does, and memory keeps it, as when kept data comes back (_useData).
        _unheldFrom = 0;
        _kept.insert(profileId, Kept{serial, data});
        _storedData = data;
        qCWarning(velorinLog).noquote() << "Changes kept until they can be written:" << profileId;
    }
    // Memory must not hold what the store does not keep: the next action would start from it.
    _profileData = _storedData;
    emit changeNotSaved();
    notifyListeners();
}

void ProfileService::_leftDataWritten(quint64 serial, const QString& profileId, const ProfileData& data,
                                      std::exception_ptr error) {
    _answered(profileId, serial);
    const auto kept = _kept.find(profileId);
    if (!error) {
        // Issued after the failed one, from memory that still held its changes.
        if (kept != _kept.end() && kept->serial < serial) _kept.erase(kept);
        return;
    }
    if (kept != _kept.end() && kept->serial > serial) return;
    // The store went back to the disk, and the profile's editors are gone: its data waits here.
    _kept.insert(profileId, Kept{serial, data});
    ++_dataFailures;
    qCWarning(velorinLog).noquote() << "Changes kept until the profile is chosen again:" << profileId;
    // Chosen again meanwhile: memory was read from the store's newest text, the one that failed.
    if (_activeProfile && _activeProfile->id() == profileId && _profileData) {
        _storedData = _profileData;
        try {
            _writeData(WriteKind::change);
        } catch (const std::exception& e) {
            qCWarning(velorinLog) << "Kept changes not written:" << e.what();
        }
    }
}

void ProfileService::_answered(const QString& profileId, quint64 serial) {
    if (const auto it = _unanswered.find(profileId); it != _unanswered.end() && it->serial == serial)
        _unanswered.erase(it);
}

void ProfileService::_newDataSession(const std::optional<ProfileData>& stored) {
    ++_dataSession;
    _storedData = stored;
    _changeUnconfirmed = false;
    _unheldFrom = 0;
    _writtenPosition = stored ? stored->lastPosition() : std::nullopt;
}

void ProfileService::_setLoading(bool loading) {
    if (std::exchange(_loadingProfile, loading) != loading) emit loadingChanged();
}

void ProfileService::_warmTextCache() {
    if (!_profileData || !_store) return;
    // After the first frames of the loaded profile, not in their way.
    QTimer::singleShot(500, this, [this, session = _dataSession] {
        if (session != _dataSession || !_profileData) return;
        (void)QtConcurrent::run([data = *_profileData, cache = _textCache] {
            std::lock_guard lock(cache->mutex);
            (void)data.toJsonUtf8(&cache->cache);
        });
    });
}

void ProfileService::_writeProfiles() {
    if (!_store) return;
    JsonWriter writer;
    writer.array(_profiles);
    const std::string text = writer.take();
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    const quint64 serial = ++_profilesSerial;
    // Made already: it goes to the writer only to keep its place among the other writes.
    _issueWrite(profilesKey, [bytes] { return bytes; },
                [serial, profiles = _profiles](ProfileService& self, std::exception_ptr error) {
                    self._profilesWritten(serial, profiles, error);
                });
}

void ProfileService::_profilesWritten(quint64 serial, const QList<UserProfile>& profiles, std::exception_ptr error) {
    if (!error) {
        // Writes finish in the order they were issued, so this is the newest list on disk.
        _storedProfiles = profiles;
        return;
    }
    // A newer write holds this change too; its outcome decides.
    if (serial != _profilesSerial) return;
    _profiles = _storedProfiles;
    if (_activeProfile) {
        const auto stored = std::find_if(_profiles.cbegin(), _profiles.cend(),
                                         [&](const UserProfile& p) { return p.id() == _activeProfile->id(); });
        if (stored != _profiles.cend()) _activeProfile = *stored;
    }
    notifyListeners();
    emit changeNotSaved();
}

QList<DeletionRecord> ProfileService::_withDeletion(const QList<DeletionRecord>& records, const QString& collection,
                                                    const QString& itemId) const {
    DeletionRecord record(collection, itemId, DateTime::now());
    QList<DeletionRecord> out;
    out.reserve(records.size() + 1);
    for (const DeletionRecord& old : records)
        if (old.key() != record.key()) out.append(old);
    out.append(std::move(record));
    return out;
}

void ProfileService::_clearActive() {
    _activeProfile.reset();
    _profileData.reset();
    _newDataSession(std::nullopt);
    // Let go of the last profile's texts; a write still on its way keeps the old cache. The
    // cache may hold the last copies of a large profile's lists: freeing them is left to a
    // pool thread, so a profile switch does not wait for it (the lists share nothing mutable).
    QThreadPool::globalInstance()->start(
        [old = std::exchange(_textCache, std::make_shared<SharedTextCache>())]() mutable { old.reset(); });
}

}  // namespace velorin
