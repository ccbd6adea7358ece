#pragma once
// The full-page editor of one note ("note-editor"): the format bar above the note page, and in
// the app bar share, copy, show the Bible, delete and save. Its state and rules live in a
// NoteEditorSession; this page shows it and carries out what needs the window (clipboard,
// dialogs, navigation). What is unsaved is saved quietly on every way out.
#include <QWidget>
#include <optional>

#include "models/note.h"
#include "widgets/page_stack.h"

class QPushButton;
class QToolButton;

namespace velorin {

class AppBar;
class NoteEditorSession;
class NoteFormatBar;
class NotePage;
class ProfileService;

class NoteEditorScreen : public QWidget, public PageWillPop {
    Q_OBJECT
public:
    NoteEditorScreen(ProfileService& profiles, std::optional<Note> note, QWidget* parent = nullptr);

    NoteEditorSession& session() const { return *_session; }
    NotePage* page() const { return _page; }

    bool willPop() override;

    void _saveNote();
    void _addPhoto();
    void _copyNote();
    void _shareNote();
    void _openWithBible();
    void _deleteNote();

private:
    void _applyCopy();
    void _failed();
    // Back, once what the editor holds is on disk.
    void _leave();

    ProfileService& _profiles;
    NoteEditorSession* _session;
    AppBar* _bar;
    NoteFormatBar* _formatBar;
    NotePage* _page;
    QToolButton* _share;
    QToolButton* _copy;
    QToolButton* _bible;
    QToolButton* _delete = nullptr;
    QPushButton* _save;
    bool _left = false;
};

}  // namespace velorin
