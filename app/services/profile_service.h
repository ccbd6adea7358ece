#pragma once
// The local profiles on the device and the data of the active one. Every change builds new
// records, writes the whole affected JSON, then notifies; the reading position is written
// without a notification. Failures reach the callers as AppError (storage kinds for the store,
// format for damaged stored JSON), except where a method says otherwise.
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "models/app_error.h"
#include "models/profile_records.h"
#include "platform/preference_store.h"
#include "services/memo_migration.h"
#include "services/clock.h"
#include "services/observable.h"

namespace velorin {

class ProfileService : public Observable {
    Q_OBJECT
public:
    static inline const QString profilesKey = QStringLiteral("user_profiles");
    static inline const QString activeProfileKey = QStringLiteral("active_profile_id");
    static QString dataKey(const QString& profileId) { return QStringLiteral("profile_data_") + profileId; }

    // Uses the registry's preference store, opened by initialize.
    explicit ProfileService(QObject* parent = nullptr);
    explicit ProfileService(platform::PreferenceStore& store, QObject* parent = nullptr);

    // Titles of notes made from memos; without one, the book id stands for the book name.
    void setReferenceFormatter(ReferenceFormatter formatter) { _formatReference = std::move(formatter); }

    // Loads the profile list and the active profile. An unreadable profile list fails; a
    // failure to load the active profile leaves none active. Notifies once at the end.
    QCoro::Task<> initialize();

    QList<UserProfile> profiles() const { return _profiles; }
    const std::optional<UserProfile>& activeProfile() const { return _activeProfile; }
    const std::optional<ProfileData>& profileData() const { return _profileData; }

    QList<Bookmark> bookmarks() const;
    QList<Underline> underlines() const;
    QList<Note> notes() const;
    bool isBookmarked(const VerseReference& reference) const;
    std::optional<Bookmark> getBookmark(const VerseReference& reference) const;
    std::optional<Underline> getUnderline(const VerseReference& reference) const;
    bool isChapterRead(const QString& bookId, int chapter) const;

    // Changes of the active profile's data; each does nothing without loaded data.
    QCoro::Task<> addNote(Note note);
    // Replaces the note with the same id; a note that is gone is added back, so an edit is
    // never dropped while the editor believes it saved.
    QCoro::Task<> updateNote(Note note);
    QCoro::Task<> deleteNote(QString id);
    QCoro::Task<> addBookmark(VerseReference reference);
    QCoro::Task<> removeBookmark(QString id);
    QCoro::Task<> addUnderline(VerseReference reference, HighlightColor color);
    QCoro::Task<> removeUnderline(VerseReference reference);
    QCoro::Task<> setChapterRead(QString bookId, int chapter, bool read);
    // The same for several chapters of one book as one change: one write, one notification.
    // The new marks follow in the order given, as a run of setChapterRead would leave them.
    QCoro::Task<> setChaptersRead(QString bookId, QList<int> chapters, bool read);
    QCoro::Task<> updateFontSize(double size);
    // Takes the position at once without notifying. The reader calls this on every scroll
    // event, so the write follows at most once per interval (and at quit, see flush).
    QCoro::Task<> updateReadingPosition(ReadingPosition position);
    // Takes merged cloud data as the active profile's data; does nothing with none active.
    QCoro::Task<> applyMergedData(ProfileData data);

    // Changes of the profile list.
    QCoro::Task<UserProfile> createProfile(QString name, std::optional<QString> avatarColor = std::nullopt);
    // Never fails: on any failure it logs "Profile not found: <id>" and leaves no profile active;
    // selectionFailure() then says why (a format error when the profile's data cannot be read).
    QCoro::Task<> selectProfile(QString id);
    const std::optional<AppError>& selectionFailure() const { return _selectionFailure; }
    QCoro::Task<> updateProfile(UserProfile profile);
    QCoro::Task<> deleteProfile(QString id);
    QCoro::Task<> logout();

    // Writes a reading position that is still waiting for its turn, and waits for one the store
    // is still writing. Called at quit; a failure is logged, not thrown. Returns false when that
    // write failed.
    bool flushReadingPosition();
    // The least time between two writes caused by reading positions.
    void setReadingPositionInterval(int milliseconds) { _positionInterval = milliseconds; }
    bool hasPendingReadingPosition() const { return _positionWaiting; }

signals:
    // Before the active profile's data goes (a selection, a logout, its deletion): editors
    // write what they hold while it still belongs to that profile.
    void profileLeaving();
    // A change of the active profile's data could not be written: the data went back to what
    // is stored and listeners were told, so screens show the truth again. The failure still
    // reaches the caller of the change.
    void changeNotSaved();

private:
    // Stored data to records; none stored is empty data. Throws AppError (format). Runs on any
    // thread.
    static ProfileData _parseData(const std::optional<QByteArray>& text, const QString& profileId);
    void _loadData(const UserProfile& profile);
    // Takes loaded data as the active profile's, moving old memos into notes.
    void _useData(ProfileData data);
    // Replaces the data, writes it, then notifies. When the write fails the data goes back to
    // what it was, listeners are told, changeNotSaved is emitted and the failure is thrown.
    void _commitData(ProfileData data);
    // What every write of the data does first (the waiting position goes with it); false when
    // there is nothing to write or nowhere to write it.
    bool _startDataWrite();
    void _writeData();
    // The same for a reading position: the store may make and write the text later, off this
    // thread (setUtf8StringLater).
    void _writeDataLater();
    // Changes the profile list, writes it, then notifies; a failed write undoes the change as
    // _commitData does.
    void _commitProfiles(const std::function<void()>& change);
    void _writeProfiles();
    QList<DeletionRecord> _withDeletion(const QList<DeletionRecord>& records, const QString& collection,
                                        const QString& itemId) const;
    void _clearActive();

    platform::PreferenceStore* _source = nullptr;
    platform::PreferenceStore* _store = nullptr;
    QList<UserProfile> _profiles;
    std::optional<UserProfile> _activeProfile;
    std::optional<ProfileData> _profileData;
    std::optional<AppError> _selectionFailure;
    ReferenceFormatter _formatReference;
    // Most changes touch one list; the others are written from the text kept here.
    ProfileTextCache _textCache;
    // The texts of the writes made later: those run on the store's writer thread.
    std::shared_ptr<ProfileTextCache> _laterTextCache = std::make_shared<ProfileTextCache>();

    std::unique_ptr<ClockTimer> _positionTimer;
    bool _positionWaiting = false;
    std::optional<std::int64_t> _lastDataWriteMicros;
    int _positionInterval = 1000;
};

}  // namespace velorin
