#pragma once
// The note pane of the reader ("study-note"): one note written beside the passage, with its
// linked verses as chips, the format bar and the note page. It saves by itself a second after
// the last change, at once when the window loses focus, and when it closes (see
// NoteCompanionSession, which holds its state).
#include <QWidget>
#include <functional>
#include <optional>

#include "models/note.h"
#include "services/notes/note_session.h"

class QHBoxLayout;
class QScrollArea;

namespace velorin {

class NoteFormatBar;
class NotePage;
class ProfileService;

class NoteCompanion : public QWidget {
    Q_OBJECT
public:
    NoteCompanion(ProfileService& profiles, QString bookId, int chapter, QString chapterTitle, std::optional<Note> note,
                  std::function<void(const VerseReference&)> onOpenReference, QWidget* parent = nullptr);

    // Another chapter of the same book: the note stays.
    void setPassage(QString bookId, int chapter, QString chapterTitle);

    NoteCompanionSession& session() const { return *_session; }
    NotePage* page() const { return _page; }

    // Saves now; the store holds the note when this returns.
    SaveOutcome persist() { return _session->persist(); }
    const std::optional<Note>& note() const { return _session->note(); }
    // Nothing goes in when the block does not fit into the note; the answer says why.
    NoteDraft::InsertFit insertBlock(const QString& block, const VerseReference& reference);

private:
    void _refreshChips();

    NoteCompanionSession* _session;
    std::function<void(const VerseReference&)> _onOpenReference;
    QScrollArea* _chipScroll;
    QWidget* _chips = nullptr;
    QList<VerseReference> _shownLinks;
    NoteFormatBar* _formatBar;
    NotePage* _page;
};

}  // namespace velorin
