#pragma once
// The working copy of a note while it is edited, without widgets: text with spans, ink, photos,
// the tool and ink colour, whether anything differs from what was loaded or last stored, and the
// format actions. NoteEditorSession adds the full-page editor's save, photo and share rules;
// NoteCompanionSession the note beside the passage, which saves by itself a second after the
// last change. Both write what they hold on every way out (profile switch, the window losing
// focus, quitting) and as they go, and never into another profile. A failed write is logged and
// reported as SaveOutcome::failed; the edits then stay unsaved. The store writes on its own thread, so a
// write may also fail after the save returned: the draft then keeps its text, counts it as
// unsaved again and reports saveEnded(failed); the next save writes it again, and the profile is
// not left (ProfileService::keepProfile) until the disk has taken it. A draft never
// writes an older copy over a newer one in the store: while clean it follows the store; when
// both changed, its save keeps the other version as a new note titled with " (2)" (keptBoth).
// UI thread only.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "l10n/app_copy.h"
#include "models/note.h"
#include "services/clock.h"
#include "services/notes/note_ink.h"

namespace velorin {

class NoteTextController;
class ProfileService;

enum class SaveOutcome {
    saved,      // the store holds the note
    unchanged,  // nothing differed from what the store holds
    blank,      // nothing to store (blank text, no ink, no photos)
    failed,     // the write failed; the edits are kept and still count as unsaved
};

class NoteDraft : public QObject {
    Q_OBJECT
public:
    ~NoteDraft() override;

    NoteTextController& body() const { return *_body; }
    const std::optional<Handwriting>& ink() const { return _ink; }
    const QList<NotePhoto>& photos() const { return _photos; }
    NoteTool tool() const { return _tool; }
    ColorValue inkColor() const { return _inkColor; }
    // The note that the store holds for this draft: the one opened, then each one stored.
    const std::optional<Note>& note() const { return _note; }

    // Whether text, spans, ink, photos or linked verses differ from what was loaded or stored,
    // or a write of them failed.
    bool isDirty() const;
    // A save went to the store and has not reached the disk yet.
    bool writePending() const { return _writePending; }
    // Runs `then` once this draft's writes are on disk (at once when none is on its way);
    // never when one fails. Ways out wait with it, so that a failure keeps the editor open.
    void whenWritten(QObject* context, std::function<void()> then);

    // Format bar actions. A restyled range that would take the note past its size limit is
    // refused (false) and nothing changes, the typing style and the pen's colour included.
    void setTool(NoteTool tool);
    bool underlineAction();
    // A colour also becomes the pen's colour; none clears the text colour only.
    bool colorAction(std::optional<ColorValue> color);
    // From the page: the whole new ink (an empty ink is held as none), the whole photo list.
    // Either is refused (false, nothing changes) when it would take the note past its limit.
    bool setInk(const Handwriting& ink);
    bool setPhotos(QList<NotePhoto> photos);

    // Stores what differs, without a message; used on every way out.
    virtual SaveOutcome saveQuietly() = 0;
    // The last save, as the editor goes: what the draft holds goes to the store by the path
    // every save takes, with no signal (the views that hear them may be half taken down). The
    // profile service keeps a text whose write fails (saveForLeavingEditor). The draft's
    // destructor runs it; an owner that goes first runs it while it is still whole.
    void saveAsItGoes();

    // The stored form of a note is kept below this, so that one cloud document holds it.
    static constexpr qsizetype kMaxNoteBytes = 900 * 1000;
    static constexpr qsizetype kMaxPhotoBytes = 120000;
    // Whether text may replace `replaced` in the note: it fits, the note is too full for it, or
    // it would not fit even into this note with no text at all. Costs as much as the two texts,
    // whatever the note's size, so every key may ask. `at` is where the text goes when that is
    // not the selection (a selection dragged elsewhere: `replaced` leaves, `inserted` comes in
    // at `at`). A note past the limit (stored so by an older version) still takes what does not
    // make it larger.
    enum class InsertFit { fits, noteFull, tooLong };
    InsertFit checkInsert(const QString& inserted, const QString& replaced, qsizetype moreBytes = 0,
                          int at = -1) const;
    // The stored size, counted from above: text and title byte for byte, each span with its
    // positions at their widest, so a note within it is within the limit.
    qsizetype storedBytesBound() const;
    // Whether the text's [start, end) may move to `to`: the moved text keeps its spans (text put
    // inside a span splits it) and takes no typing style.
    InsertFit checkMove(int start, int end, int to) const;
    // Whether a text undo or redo that takes the note from `before` to `after` bytes may stay.
    // Taking back a deletion may return the note to the size it was opened with, even past the
    // limit; anything else may grow it only up to the limit.
    bool keepsHistoryStep(qsizetype before, qsizetype after, bool undo) const;

    enum class PhotoOutcome { added, tooBig, noteFull };
    // Appends a photo (already reduced) below the ones on the page.
    PhotoOutcome addPhoto(const QByteArray& bytes);

signals:
    // Something the view shows changed (tool, ink colour, typing style, ink, photos).
    void changed();
    // The note's content changed (text, spans, ink, photos, linked verses).
    void edited();
    // A save ended; `outcome` says how.
    void saveEnded(velorin::SaveOutcome outcome);
    // The note had changed elsewhere as well: this draft's text was saved and the other version
    // kept as a new note.
    void keptBoth();

protected:
    NoteDraft(ProfileService& profiles, std::optional<Note> note, QObject* parent);

    struct Snapshot {
        QString text;
        QList<NoteSpan> spans;
        std::optional<Handwriting> ink;
        QList<NotePhoto> photos;
        QList<VerseReference> linked;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() const;
    void markStored(std::optional<Note> note);
    virtual QList<VerseReference> linkedNow() const { return {}; }
    // Bytes the stored content may take beyond the text itself.
    virtual qsizetype contentReserve() const { return 0; }
    // Ink, photos, linked verses or the note itself changed: the stored size is counted anew.
    void frameChanged() { _frameBytes = -1; }
    // Notes the size the draft holds as the one it was opened with (after the draft is built,
    // and when it takes another version from the store).
    void noteOpenedSize() { _openedBytes = storedBytesBound(); }
    // The note as a save would store it now.
    virtual Note composed() const = 0;
    // Whether writes may go to the store: the profile that was active when the draft opened.
    bool profileStillActive() const;
    // Runs one store change; false (and a log line) when it failed. An update of a note that
    // changed in the store since this draft loaded it first keeps that version as a new note.
    bool write(bool add, const Note& note);
    // The note as the store holds it now, by id.
    std::optional<Note> storedNote(const QString& id) const;
    // A clean draft takes a newer stored version of its note.
    void _followStore();
    // The store put back what the disk holds: the text stays, unsaved.
    void _writeUndone();
    void _writeLanded();
    // The profile is about to be left: writes what the draft holds, and keeps the profile when
    // that fails.
    void _leaving();
    void _reportNotStored() const;
    virtual void reloaded() {}

    ProfileService& _profiles;
    NoteTextController* _body;
    std::optional<Note> _note;
    std::optional<Handwriting> _ink;
    QList<NotePhoto> _photos;
    NoteTool _tool = NoteTool::text;
    ColorValue _inkColor = kStartInkColor;
    Snapshot _stored;
    std::optional<QString> _profileId;
    bool _saving = false;
    // A write of this draft is on its way to the disk.
    bool _writePending = false;
    // A write of this draft failed: unsaved whatever the snapshot says.
    bool _writeFailed = false;
    // The note as the disk holds it while writes of this draft are on their way (none for a
    // note not yet written).
    std::optional<Note> _writtenOver;
    struct Waiter {
        QPointer<QObject> context;
        std::function<void()> then;
    };
    QList<Waiter> _waiters;
    // The other version kept as a note of its own by a save that has not yet gone through.
    struct KeptCopy {
        Note original;
        Note copy;
    };
    std::optional<KeptCopy> _keptCopy;
    // The stored size of everything but the title, the text and the spans; -1 when unknown.
    mutable qsizetype _frameBytes = -1;
    qsizetype _openedBytes = 0;

private:
    // Whether a change from the current stored size to `after` may go in: it stays within the
    // limit, or it makes the note no larger.
    bool _admits(qsizetype after) const;
    // The stored size with another ink and photo list in place of the draft's.
    qsizetype _boundWith(std::optional<Handwriting> ink, QList<NotePhoto> photos);
    // Admits the spans a restyled range would get when they keep the note within its limit.
    std::function<bool(const QList<NoteSpan>&)> _spansAdmitted() const;
    // What `spans` in place of the text's spans add to the stored-size bound (negative: less).
    qsizetype _spanBytesChange(const QList<NoteSpan>& spans) const;
};

class NoteEditorSession : public NoteDraft {
    Q_OBJECT
public:
    // Unsaved edits are stored quietly this long after the last one.
    static constexpr std::chrono::milliseconds kSaveDelay{1000};

    // `note` none starts a new note.
    NoteEditorSession(ProfileService& profiles, std::optional<Note> note, QObject* parent = nullptr);
    ~NoteEditorSession() override;

    bool isNew() const { return !_opened; }
    const std::optional<Note>& openedNote() const { return _opened; }

    // Stores the note; `quiet` stops silently on a blank note. Unchanged text stores nothing.
    SaveOutcome save(bool quiet = false);
    SaveOutcome saveQuietly() override { return save(true); }
    bool savePending() const { return _timer.isPending(); }

    // The text shared and copied: the trimmed text, else "Handwriting" with ink, else "Notes".
    QString sheetText(const AppCopy& copy) const;
    bool hasInk() const { return _ink && !_ink->isEmpty(); }

    // Stores the note without the blank check and returns it with the passage to open beside
    // it; none when the write failed.
    struct BiblePlace {
        Note note;
        QString bookId;
        int chapter = 1;
    };
    std::optional<BiblePlace> saveForBible();

    // Deletes the opened note; false when the write failed.
    bool deleteNote();

protected:
    Note composed() const override;

private:
    Note build(const QString& text, const QList<NoteSpan>& spans) const;
    SaveOutcome store(const Note& note, bool add);

    std::optional<Note> _opened;
    bool _deleted = false;
    Debounce _timer{kSaveDelay};
};

// The latest note linked to a chapter (the first met among equal update times), or none.
std::optional<Note> noteForPassage(const ProfileService& profiles, const QString& bookId, int chapter);

class NoteCompanionSession : public NoteDraft {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSaveDelay{1000};

    NoteCompanionSession(ProfileService& profiles, QString bookId, int chapter, QString chapterTitle,
                         std::optional<Note> note, QObject* parent = nullptr);
    ~NoteCompanionSession() override;

    // Another chapter of the same book: only the blank-text title and the default verse follow.
    void setPassage(QString bookId, int chapter, QString chapterTitle);
    const QList<VerseReference>& linked() const { return _linked; }

    // Saves now (the store holds the note when this returns).
    SaveOutcome persist();
    SaveOutcome saveQuietly() override { return persist(); }
    bool savePending() const { return _timer.isPending(); }

    // Puts a verse block on lines of its own at the caret and links the verse once; nothing
    // when the block does not fit into the note (the answer says why).
    InsertFit insertBlock(const QString& block, const VerseReference& reference);

protected:
    QList<VerseReference> linkedNow() const override { return _linked; }
    qsizetype contentReserve() const override;
    Note composed() const override;
    void reloaded() override;

private:
    void _scheduleSave();

    QString _bookId;
    int _chapter;
    QString _chapterTitle;
    QList<VerseReference> _linked;
    Debounce _timer{kSaveDelay};
};

}  // namespace velorin
