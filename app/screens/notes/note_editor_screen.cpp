/*
 * Shows one note for editing and carries out the app bar's actions against a NoteEditorSession,
 * which holds the note and does the saving, writing and deleting. The constructor wires each
 * button to a private slot, and the session's saveEnded and keptBoth signals to snack bar
 * messages. Every way out (back, save, open with the Bible, delete) sets _left before the page is
 * removed. If a write is still pending, the path first waits on whenWritten and then runs its own
 * method again. A failed save or delete keeps the page open with its text and shows a message.
 */
#include "screens/notes/note_editor_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/app_copy.h"
#include "platform/log.h"
#include "screens/reader_route.h"
#include "services/notes/note_files.h"
#include "services/notes/note_session.h"
#include "services/notes/note_text_controller.h"
#include "services/profile_service.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"
#include "widgets/app_bar.h"
#include "widgets/app_copy_scope.h"
#include "widgets/notes/note_dialogs.h"
#include "widgets/notes/note_format_bar.h"
#include "widgets/notes/note_icons.h"
#include "widgets/notes/note_page.h"
#include "widgets/notes/note_photo_action.h"
#include "widgets/overlay.h"
#include "widgets/page_frame.h"

namespace velorin {

// The session is parented to the screen, so it lives exactly as long as the page, and it takes
// ownership of the note passed in; std::nullopt starts a new note.
NoteEditorScreen::NoteEditorScreen(ProfileService& profiles, std::optional<Note> note, QWidget* parent)
    : QWidget(parent), _profiles(profiles), _session(new NoteEditorSession(profiles, std::move(note), this)) {
    const PageFrame frame = buildPageFrame(this, QStringLiteral("note-editor"), PageLead::back);
    auto* column = frame.column;
    _bar = frame.bar;
    _share = iconButton(note_icon::share, QString(), QStringLiteral("note-share"), _bar);
    _copy = iconButton(note_icon::contentCopy, QString(), QStringLiteral("note-copy"), _bar);
    _bible = iconButton(note_icon::menuBook, QString(), QStringLiteral("noteBibleToggle"), _bar);
    _bar->addAction(_share);
    _bar->addAction(_copy);
    _bar->addAction(_bible);
    // A note that was never stored has nothing to delete, so _delete stays null; _applyCopy and
    // the delete connection both check for that.
    if (!_session->isNew()) {
        _delete = iconButton(note_icon::deleteIcon, QString(), QStringLiteral("note-delete"), _bar);
        _bar->addAction(_delete);
    }
    _save = new QPushButton(_bar);
    _save->setObjectName(QStringLiteral("note-save"));
    _save->setProperty("kind", QStringLiteral("text"));
    _save->setCursor(Qt::PointingHandCursor);
    applyFont(_save, 14, 500);
    _bar->addAction(_save);

    // The undo lambda reads _page only when it is called, and by then the constructor has created
    // the page below.
    _formatBar = new NoteFormatBar(
        *_session, [this] { _page->undo(); }, [this] { _addPhoto(); }, this);
    column->addWidget(_formatBar);
    _page = new NotePage(*_session, true, this);
    column->addWidget(_page, 1);
    // Formatting commands act on the page's body editor, so the bar is pointed at it once the page
    // exists.
    _formatBar->setTextFocus(_page->body());

    connect(_share, &QToolButton::clicked, this, &NoteEditorScreen::_shareNote);
    connect(_copy, &QToolButton::clicked, this, &NoteEditorScreen::_copyNote);
    connect(_bible, &QToolButton::clicked, this, &NoteEditorScreen::_openWithBible);
    if (_delete) connect(_delete, &QToolButton::clicked, this, &NoteEditorScreen::_deleteNote);
    connect(_save, &QPushButton::clicked, this, &NoteEditorScreen::_saveNote);
    // Quiet saves on the way out (focus lost, profile switch, quit) that fail still say so.
    connect(_session, &NoteDraft::saveEnded, this, [this](SaveOutcome outcome) {
        if (outcome == SaveOutcome::failed) _failed();
    });
    connect(_session, &NoteDraft::keptBoth, this,
            [this] { SnackBar::show(this, AppCopyScope::of(this).noteKeptBoth()); });
    // Titles, tooltips and the save label are set in _applyCopy, each time the scope's copy is
    // applied.
    AppCopyScope::follow(this, [this](const AppCopy&) { _applyCopy(); });
    // Writing starts at once, at the end of the text.
    QTimer::singleShot(0, _page->body(), [body = _page->body()] { body->setFocus(Qt::OtherFocusReason); });
}

void NoteEditorScreen::_applyCopy() {
    const AppCopy copy = AppCopyScope::of(this);
    // The title tells a new note from an edited one; isNew does not change for the life of the
    // page.
    _bar->setTitle(_session->isNew() ? copy.newNote() : copy.editNote());
    // For a new note _delete is null, so the loop skips its tooltip and accessible name.
    const std::pair<QToolButton*, QString> tips[] = {
        {_share, copy.shareNote()}, {_copy, copy.copyNote()}, {_bible, copy.showBible()}, {_delete, copy.deleteNote()}};
    for (const auto& [button, tip] : tips) {
        if (!button) continue;
        button->setToolTip(tip);
        button->setAccessibleName(tip);
    }
    _save->setText(copy.save());
}

void NoteEditorScreen::_failed() {
    // The page stack is preferred as the message host, and the editor itself is used only when it
    // sits on no stack.
    if (QWidget* host = PageStack::of(this) ? static_cast<QWidget*>(PageStack::of(this)) : this)
        SnackBar::show(host, AppCopyScope::of(this).noteSaveFailed());
}

// Called by the page stack before going back. Once _left is set, every later call returns false,
// so the page is left only once.
bool NoteEditorScreen::willPop() {
    // The editor is left once what it holds is on disk. A write that fails keeps the page open
    // with the message, the text still there to be saved again.
    if (_left || _session->saveQuietly() == SaveOutcome::failed) return false;
    // Leaving waits for the write on disk; _leave then runs willPop again, which saves anything
    // typed in the meantime before it decides.
    if (_session->writePending()) {
        _session->whenWritten(this, [this] { _leave(); });
        return false;
    }
    _left = true;
    return true;
}

void NoteEditorScreen::_leave() {
    if (!willPop()) return;
    // Removal happens only when willPop has agreed, so a failed quiet save keeps the page open.
    if (PageStack* stack = PageStack::of(this)) stack->remove(this);
}

void NoteEditorScreen::_saveNote() {
    if (_left) return;
    // blank keeps the page open with a hint, failed keeps it with the saveEnded message, and saved
    // or unchanged go on to leave.
    switch (_session->save(false)) {
        case SaveOutcome::blank:
            SnackBar::show(this, AppCopyScope::of(this).needNoteContent());
            return;
        case SaveOutcome::failed:
            return;  // the message came with saveEnded
        case SaveOutcome::saved:
        case SaveOutcome::unchanged:
            break;
    }
    if (_session->writePending()) {
        // Saved again when more was typed meanwhile.
        _session->whenWritten(this, [this] { _saveNote(); });
        return;
    }
    // Marking the page as left first makes later presses and willPop calls do nothing while it is
    // being removed.
    _left = true;
    if (PageStack* stack = PageStack::of(this)) {
        QPointer<NoteEditorScreen> self(this);
        stack->remove(this);
    }
}

// The photo is picked and placed into the session's note by placePickedPhoto.
void NoteEditorScreen::_addPhoto() { placePickedPhoto(this, *_session); }

void NoteEditorScreen::_copyNote() {
    const AppCopy copy = AppCopyScope::of(this);
    // The text that is copied comes from the session and is built with the current translation.
    QApplication::clipboard()->setText(_session->sheetText(copy));
    SnackBar::show(this, copy.noteCopied());
}

void NoteEditorScreen::_shareNote() {
    // No share sheet here: the text goes to the clipboard, the ink image can be saved.
    _copyNote();
    // Without ink, sharing stops after copying the text.
    if (!_session->hasInk()) return;
    const AppCopy copy = AppCopyScope::of(this);
    // An empty PNG means there is no image to offer; the text has already been copied.
    const QByteArray png = inkPng(*_session->ink());
    if (png.isEmpty()) return;
    // The image is first written to a file of its own, and its path is then copied to wherever the
    // user picks.
    const std::optional<QString> shared = writeSharedInkImage(png);
    if (!shared) {
        SnackBar::show(this, copy.inkImageNotSaved());
        return;
    }
    // The save picker can run its own event loop, and the page may be deleted meanwhile; the guard
    // is checked before this is used again.
    QPointer<NoteEditorScreen> self(this);
    // An empty target means the picker was cancelled, and nothing more happens.
    const QString target = noteSavePicker()(this, copy.saveInkImage(), QStringLiteral("note-ink.png"));
    if (!self || target.isEmpty()) return;
    // QFile::copy does not overwrite, so a file already at the chosen path is removed first.
    if (QFile::exists(target)) QFile::remove(target);
    if (QFile::copy(*shared, target)) {
        SnackBar::show(this, copy.inkImageSaved());
    } else {
        qCWarning(velorinLog).noquote() << "Ink image not copied to" << target;
        SnackBar::show(this, copy.inkImageNotSaved());
    }
}

// The note is saved first so the reader opens on its stored form; saveForBible returns the place
// to open, or nothing when the save failed.
void NoteEditorScreen::_openWithBible() {
    if (_left) return;
    const auto place = _session->saveForBible();
    if (!place) return;  // the message came with saveEnded
    // Like leaving, this waits for the write and then runs again, saving anything typed in the
    // meantime.
    if (_session->writePending()) {
        _session->whenWritten(this, [this] { _openWithBible(); });
        return;
    }
    PageStack* stack = PageStack::of(this);
    // Without a page stack nothing happens, and _left stays false.
    if (!stack) return;
    _left = true;
    // The reader opens at the note's book and chapter with the note panel open on this note, and
    // not in admin mode.
    ReaderRoute route;
    route.bookId = place->bookId;
    route.chapter = place->chapter;
    route.profiles = &_profiles;
    route.admin = false;
    route.noteOpen = true;
    route.note = place->note;
    // The reader is pushed before the editor is removed, so the stack goes straight from one page
    // to the other.
    stack->push(createReaderPage(route));
    stack->remove(this);
}

void NoteEditorScreen::_deleteNote() {
    const AppCopy copy = AppCopyScope::of(this);
    // The confirmation can run after the dialog closes, so the callback holds a guarded pointer
    // and does nothing if the editor is gone.
    QPointer<NoteEditorScreen> self(this);
    askToDelete(this, QStringLiteral("note-delete-dialog"), copy.deleteNote(), copy.deleteThisNote(),
                QStringLiteral("note-delete-confirm"), [self] {
                    if (!self) return;
                    // A failed delete shows the save failure message and leaves the page open on
                    // the note.
                    if (!self->_session->deleteNote()) {
                        self->_failed();
                        return;
                    }
                    self->_left = true;
                    if (PageStack* stack = PageStack::of(self)) stack->remove(self);
                });
}

}  // namespace velorin
