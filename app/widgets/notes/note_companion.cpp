/*
 * Lays out the note pane as a column: a fixed-height, horizontally scrolling row of linked-verse
 * chips, then the format bar, then the note page, which takes the remaining height. All note state
 * lives in the NoteCompanionSession, which is owned as a child. The pane listens to the session's
 * change and save signals to rebuild the chips, and shows snackbars for a failed save or for both
 * versions kept. Chip clicks go out through the onOpenReference callback, which may be empty.
 */
#include "widgets/notes/note_companion.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "services/bible_service.h"
#include "services/notes/note_text_controller.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"
#include "widgets/notes/note_format_bar.h"
#include "widgets/notes/note_icons.h"
#include "widgets/notes/note_page.h"
#include "widgets/notes/note_photo_action.h"
#include "widgets/app_copy_scope.h"
#include "widgets/overlay.h"
#include "widgets/text_scale.h"

namespace velorin {

NoteCompanion::NoteCompanion(ProfileService& profiles, QString bookId, int chapter, QString chapterTitle,
                             std::optional<Note> note, std::function<void(const VerseReference&)> onOpenReference,
                             QWidget* parent)
    : QWidget(parent),
      _session(new NoteCompanionSession(profiles, std::move(bookId), chapter, std::move(chapterTitle), std::move(note),
                                        this)),
      _onOpenReference(std::move(onOpenReference)) {
    setObjectName(QStringLiteral("study-note"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _chipScroll = new QScrollArea(this);
    _chipScroll->setObjectName(QStringLiteral("note-linked"));
    _chipScroll->setFrameShape(QFrame::NoFrame);
    _chipScroll->setFixedHeight(40);
    _chipScroll->setWidgetResizable(true);
    _chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _chipScroll->setFocusPolicy(Qt::NoFocus);
    column->addWidget(_chipScroll);

    // The undo lambda reads _page only when clicked. _page is assigned right after this, before
    // any click can happen.
    _formatBar = new NoteFormatBar(
        *_session, [this] { _page->undo(); }, [this] { placePickedPhoto(this, *_session); }, this);
    column->addWidget(_formatBar);
    _page = new NotePage(*_session, true, this);
    column->addWidget(_page, 1);
    // The bar hands the click focus it takes on to the note body.
    _formatBar->setTextFocus(_page->body());

    connect(_session, &NoteDraft::changed, this, &NoteCompanion::_refreshChips);
    // The first save links the passage: its chip shows with that save.
    connect(_session, &NoteDraft::saveEnded, this, [this](SaveOutcome outcome) {
        _refreshChips();
        if (outcome == SaveOutcome::failed) SnackBar::show(this, AppCopyScope::of(this).noteSaveFailed());
    });
    connect(_session, &NoteDraft::keptBoth, this,
            [this] { SnackBar::show(this, AppCopyScope::of(this).noteKeptBoth()); });
    // Builds the first chip row. _chips is still null here, so this runs even when no verses are
    // linked.
    _refreshChips();
}

void NoteCompanion::setPassage(QString bookId, int chapter, QString chapterTitle) {
    _session->setPassage(std::move(bookId), chapter, std::move(chapterTitle));
}

NoteDraft::InsertFit NoteCompanion::insertBlock(const QString& block, const VerseReference& reference) {
    const NoteDraft::InsertFit fit = _session->insertBlock(block, reference);
    // The body gets the focus whether or not the block went in, so typing continues there.
    _page->body()->setFocus(Qt::OtherFocusReason);
    return fit;
}

void NoteCompanion::_refreshChips() {
    const QList<VerseReference>& linked = _session->linked();
    // Chips are hidden while an on-screen keyboard is up (never on the desktop). The row keeps
    // its place while empty: the chip that the first save links must not push the text down.
    _chipScroll->setVisible(!keyboardUp(this));
    // Rebuilds only when the linked list changed or no row exists yet; an equal list keeps the
    // existing chips.
    if (_chips && linked == _shownLinks) return;
    _shownLinks = linked;
    auto* row = new QWidget();
    row->setProperty("transparent", true);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(6);
    for (qsizetype n = 0; n < linked.size(); ++n) {
        // Copied so that each chip's lambda holds its own reference after the loop ends.
        const VerseReference ref = linked[n];
        auto* chip =
            new QPushButton(BibleService::instance().formatReference(ref.bookId(), ref.chapter(), ref.verse()), row);
        // Chips are named by position: note-linked-0, note-linked-1, and so on.
        chip->setObjectName(QStringLiteral("note-linked-%1").arg(n));
        chip->setProperty("role", QStringLiteral("verse-chip"));
        chip->setCursor(Qt::PointingHandCursor);
        applyFont(chip, 12, 500);
        connect(chip, &QPushButton::clicked, this, [this, ref] {
            if (_onOpenReference) _onOpenReference(ref);
        });
        layout->addWidget(chip);
    }
    layout->addStretch(1);
    // The whole row is replaced. The new row goes in first, and only then is the old one scheduled
    // for deletion through the event loop.
    QWidget* old = _chipScroll->takeWidget();
    _chipScroll->setWidget(row);
    _chips = row;
    if (old) old->deleteLater();
}

}  // namespace velorin
