#pragma once
// The local profiles on the device and the data of the active one. Every change builds new
// records, notifies, and hands the whole profile to the preference store, which encodes and
// writes it on its own thread, in one order with every other write; the reading position is kept
// without a notification and written seldom. Only a window close, the quit and a profile left
// while an editor's last write failed wait for the store. A write of the data or of the profile
// list that fails puts that memory back to what is stored, notifies and emits changeNotSaved; one
// that fails after its profile was left keeps that data here, and it comes back (and is written
// again) when the profile is next chosen; so does one holding the text of an editor that went.
// Failures the store reports at once reach the callers as AppError (storage kinds for the store,
// format for damaged stored JSON), except where a method says otherwise. UI thread only.
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <exception>
#include <memory>
#include <mutex>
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
    ~ProfileService() override;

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
    // event, so the write follows an interval later, only when the place differs from the one
    // written (and at quit, a switch or a logout, see flushReadingPosition).
    QCoro::Task<> updateReadingPosition(ReadingPosition position);
    // Takes merged cloud data as the active profile's data; does nothing with none active.
    QCoro::Task<> applyMergedData(ProfileData data);

    // Changes of the profile list.
    QCoro::Task<UserProfile> createProfile(QString name, std::optional<QString> avatarColor = std::nullopt);
    // On any failure it logs "Profile not found: <id>" and leaves no profile active;
    // selectionFailure() then says why (a format error when the profile's data cannot be read).
    // A large stored profile is parsed off this thread; isLoadingProfile() is true meanwhile.
    // Throws AppError (storage) and changes nothing when an editor kept the active profile (see
    // profileLeaving).
    QCoro::Task<> selectProfile(QString id);
    const std::optional<AppError>& selectionFailure() const { return _selectionFailure; }
    bool isLoadingProfile() const { return _loadingProfile; }
    QCoro::Task<> updateProfile(UserProfile profile);
    QCoro::Task<> deleteProfile(QString id);
    // Throws AppError (storage) and changes nothing when an editor kept the active profile.
    QCoro::Task<> logout();

    // From a profileLeaving handler: an editor's text could not be stored, so the active profile
    // stays (the selection, logout or close that asked does not go ahead).
    void keepProfile() { _leaveRefused = true; }
    // Waits until the store has answered every write given to it, and takes the answers in now.
    // False when a change of the data was not written.
    bool settleWrites();
    // The last save of an editor that is going away (`pending`: a write of its own is still on
    // its way). Nobody is left to hold its text, so when a write holding it fails, the data is
    // kept as a left profile's is and memory keeps it (as when kept data comes back): it is
    // written again with the next change, when the window closes and at quit.
    void saveForLeavingEditor(bool pending, const std::function<void()>& save);
    // Editors write what they hold, kept changes of other profiles are written again, and this
    // waits for the store's answers. False when some text is still not stored (an editor kept
    // the profile, or a write failed). Used when the window closes and at quit.
    bool storeOpenWork();

    // Writes a reading position that is still waiting for its turn, and waits until the store
    // has written everything given to it. A failure is logged, not thrown.
    // Returns false when a write failed.
    bool flushReadingPosition();
    // The time a new reading position waits before it is written.
    void setReadingPositionInterval(int milliseconds) { _positionInterval = milliseconds; }
    bool hasPendingReadingPosition() const { return _positionWaiting; }
    // A change of the active profile's data was handed to the store and has not landed yet.
    bool isWritingChange() const { return _changeUnconfirmed; }

signals:
    // Before the active profile's data goes (a selection, a logout, its deletion, the window
    // closing): editors write what they hold while it still belongs to that profile. One that
    // cannot store it calls keepProfile().
    void profileLeaving();
    // A change of the active profile's data could not be written: the data went back to what
    // is stored, and this comes just before listeners are told, so that editors can keep the
    // text that was not written. The failure still reaches the caller of the change.
    void changeNotSaved();
    // Every change handed to the store so far is written (isWritingChange() became false).
    void changeSaved();
    // isLoadingProfile() changed.
    void loadingChanged();
    // The chosen profile's data holds changes that could not be written after it was last left;
    // they are being written again.
    void unsavedChangesBack();

private:
    // Stored data to records; none stored is empty data. Throws AppError (format). Runs on any
    // thread.
    static ProfileData _parseData(const std::optional<QByteArray>& text, const QString& profileId);
    // Takes loaded data as the active profile's, moving old memos into notes.
    void _useData(ProfileData data);
    // Replaces the data, notifies and hands it to the store; a failure the store reports at once
    // undoes the change (see _dataWritten) and is thrown.
    void _commitData(ProfileData data);
    // What every write of the data does first (the waiting position goes with it); false when
    // there is nothing to write or nowhere to write it.
    bool _startDataWrite();
    enum class WriteKind { change, position };
    // Hands the whole data to the store's writer thread. Throws what the store reports at once.
    void _writeData(WriteKind kind);
    // Gives a write to the store; its outcome reaches `answered` on this thread, later or, when
    // the store answers inside the call, at once (and then a failure is thrown too).
    using Answer = std::function<void(ProfileService&, std::exception_ptr)>;
    void _issueWrite(const QString& key, std::function<QByteArray()> make, Answer answered);
    void _writeWaitingPosition();
    // Gives a waiting position to the store without waiting for it; false when that failed (logged).
    bool _handOverPosition();
    // The outcome of a data write, on this thread.
    void _dataWritten(quint64 session, quint64 serial, const QString& profileId, const ProfileData& data,
                      std::exception_ptr error);
    // The same for a profile that was left meanwhile: a failure keeps its data.
    void _leftDataWritten(quint64 serial, const QString& profileId, const ProfileData& data, std::exception_ptr error);
    // The write `serial` of the profile's data was answered.
    void _answered(const QString& profileId, quint64 serial);
    // Editors of the active profile write what they hold; false when one kept it.
    bool _mayLeave();
    // Writes the kept data of profiles that are not active again.
    void _writeKept();
    // At quit: says which profiles' changes are not stored.
    void _reportKept() const;
    // Changes the profile list, writes it, then notifies; a failed write undoes the change as
    // _commitData does.
    void _commitProfiles(const std::function<void()>& change);
    void _writeProfiles();
    // The outcome of a write of the profile list, on this thread.
    void _profilesWritten(quint64 serial, const QList<UserProfile>& profiles, std::exception_ptr error);
    QList<DeletionRecord> _withDeletion(const QList<DeletionRecord>& records, const QString& collection,
                                        const QString& itemId) const;
    void _clearActive();
    // A new profile's data (or none): writes still on their way belong to the one before.
    void _newDataSession(const std::optional<ProfileData>& stored);
    void _setLoading(bool loading);
    // Encodes the data once on a worker, after the load, so the first change finds its text.
    void _warmTextCache();

    platform::PreferenceStore* _source = nullptr;
    platform::PreferenceStore* _store = nullptr;
    QList<UserProfile> _profiles;
    std::optional<UserProfile> _activeProfile;
    std::optional<ProfileData> _profileData;
    std::optional<AppError> _selectionFailure;
    ReferenceFormatter _formatReference;

    // The texts of the lists last written, used by the writer thread and by the warm-up.
    struct SharedTextCache {
        std::mutex mutex;
        ProfileTextCache cache;
    };
    std::shared_ptr<SharedTextCache> _textCache = std::make_shared<SharedTextCache>();
    // Where the writer thread sends its reports; cleared when this service goes.
    struct WriteReports;
    std::shared_ptr<WriteReports> _reports;

    // Data writes: the session changes with the profile's data, serials count the writes issued.
    quint64 _dataSession = 0;
    quint64 _writeSerial = 0;
    // The newest write of the active profile's data (kept data of others is written too).
    quint64 _sessionNewest = 0;
    // What is known to be on disk, what memory goes back to when a write fails.
    std::optional<ProfileData> _storedData;
    // A change (not only a position) was issued and the newest write has not answered yet.
    bool _changeUnconfirmed = false;
    // The first write holding the text of an editor that went, until a write holding it answers
    // (0: none).
    quint64 _unheldFrom = 0;
    // saveForLeavingEditor's save is running.
    bool _editorLeaving = false;
    // While a write is handed to the store on this thread, an answer given at once lands here.
    bool _issuingWrite = false;
    std::optional<std::exception_ptr> _answerAtOnce;
    // The place last handed to the store, so an unmoved reader writes nothing.
    std::optional<ReadingPosition> _writtenPosition;

    // Profile list writes: the newest issued, and the list known to be stored.
    quint64 _profilesSerial = 0;
    QList<UserProfile> _storedProfiles;

    quint64 _selectionSerial = 0;
    bool _loadingProfile = false;

    // Data of profiles whose newest write failed after they were left, or while it held the text
    // of an editor that went, by profile id, with the serial of that write.
    struct Kept {
        quint64 serial = 0;
        ProfileData data;
    };
    QHash<QString, Kept> _kept;
    // The newest write of each profile's data not answered yet. A profile chosen again meanwhile
    // starts from it: on a failure the store puts the file's text back before the answer arrives.
    QHash<QString, Kept> _unanswered;
    // Failed changes of the data so far; an editor kept the active profile.
    quint64 _dataFailures = 0;
    bool _leaveRefused = false;
    bool _keptCameBack = false;

    std::unique_ptr<ClockTimer> _positionTimer;
    bool _positionWaiting = false;
    int _positionInterval = 20'000;
};

}  // namespace velorin
