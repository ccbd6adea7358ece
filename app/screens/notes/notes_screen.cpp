/*
 * Lists the profile's notes as swipeable cards, with a floating create button laid over the page.
 * A stacked widget holds the list at index 0 and an empty state at index 1, and _refresh chooses
 * between them. Deleting goes through a confirmation: confirming slides the card out, and the
 * view's dismissed signal then deletes the note through the profile, putting the card back on
 * failure. _placeCreate sizes and places the create button by hand and keeps the delegate's room
 * below the last card equal to the button's height plus 32. Profile and Bible changes refresh the
 * list at once when shown, or once the page is shown again.
 */
#include "screens/notes/notes_screen.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/app_copy.h"
#include "screens/notes/note_editor_screen.h"
#include "screens/notes/note_rows.h"
#include "services/bible_service.h"
#include "services/guarded_task.h"
#include "services/profile_service.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"
#include "widgets/app_bar.h"
#include "widgets/page_frame.h"
#include "widgets/app_copy_scope.h"
#include "widgets/app_drawer.h"
#include "widgets/notes/note_dialogs.h"
#include "widgets/notes/note_icons.h"
#include "widgets/page_stack.h"
#include "widgets/shown_refresh.h"
#include "widgets/swipe_list_view.h"

namespace velorin {

namespace {

// Labels are plain text, so note titles are never read as rich text; an optional role property is
// set for styling.
QLabel* label(const QString& text, double size, int weight, QWidget* parent, const char* role = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    applyFont(l, size, weight);
    if (role) l->setProperty("role", QString::fromLatin1(role));
    return l;
}

}  // namespace

// Year, then month and day padded to two digits with zeros, separated by dots.
QString noteDateLabel(const DateTime& time) {
    return QStringLiteral("%1.%2.%3")
        .arg(time.year())
        .arg(time.month(), 2, 10, QLatin1Char('0'))
        .arg(time.day(), 2, 10, QLatin1Char('0'));
}

NotesScreen::NotesScreen(ProfileService& profiles, QWidget* parent) : QWidget(parent), _profiles(profiles) {
    const PageFrame frame = buildPageFrame(this, QStringLiteral("notes-screen"), PageLead::menu);
    auto* column = frame.column;
    auto* bar = frame.bar;

    _pages = new QStackedWidget(this);
    _model = new NoteListModel(this);
    _view = new SwipeListView(_pages);
    _view->setObjectName(QStringLiteral("notes-list"));
    _view->setModel(_model);
    _view->setItemDelegate(new NoteDelegate(_view));
    // Every card can be swiped. A finished swipe asks before dismissing, because swipeFinished
    // leads to _askDelete.
    _view->setSwipeable([](const QModelIndex&) { return true; });
    _view->setConfirmSwipe(true);
    _view->setSwipeThreshold(1.0 / 3.0, 96);
    _pages->addWidget(_view);
    column->addWidget(_pages, 1);

    connect(_view, &SwipeListView::tapped, this,
            [this](const QModelIndex& index, QPoint) { _showNoteEditor(_model->note(index.row())); });
    connect(_view, &SwipeListView::swipeFinished, this, [this](const QModelIndex& index) { _askDelete(index); });
    connect(_view, &SwipeListView::deleteRequested, this, [this](const QModelIndex& index) { _askDelete(index); });
    // Fires after a confirmed card has slid out. The id is read now, before the row can change. On
    // failure the card is restored and the list reloaded, and the exception is rethrown so that
    // runGuarded sees it.
    connect(_view, &SwipeListView::dismissed, this, [this](const QModelIndex& index) {
        QPointer<NotesScreen> self(this);
        runGuarded("Deleting the note", [self, id = _model->note(index.row()).id()]() -> QCoro::Task<> {
            try {
                co_await self->_profiles.deleteNote(id);
            } catch (...) {
                // The card shows what the profile holds after the failure.
                if (self) {
                    self->_view->restoreDismissed();
                    self->_refresh();
                }
                throw;
            }
        });
    });

    // The floating button: the add icon and the label, which is cut at its end when the window
    // is too narrow for it at the text size in force.
    _create = new QPushButton(this);
    _create->setObjectName(QStringLiteral("notes-create"));
    _create->setProperty("kind", QStringLiteral("fab"));
    _create->setCursor(Qt::PointingHandCursor);
    auto* createRow = new QHBoxLayout(_create);
    // These margins and the spacing are the chrome that _placeCreate takes off the label's room.
    createRow->setContentsMargins(16, 14, 20, 14);
    createRow->setSpacing(8);
    _createIcon = iconLabel(note_icon::add, 24, _create);
    _createIcon->setObjectName(QStringLiteral("notes-create-icon"));
    _createLabel = new QLabel(_create);
    _createLabel->setObjectName(QStringLiteral("notes-create-label"));
    _createLabel->setTextFormat(Qt::PlainText);
    applyFont(_createLabel, 14, 500);
    for (QLabel* part : {_createIcon, _createLabel}) {
        // The icon and label let clicks through to the button underneath.
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        createRow->addWidget(part);
    }
    // A new text size reaches the label as a font change: the button is sized and placed again.
    _createLabel->installEventFilter(this);
    connect(_create, &QPushButton::clicked, this, [this] { _showNoteEditor(std::nullopt); });

    // The empty state is rebuilt because its texts are set into its widgets, and the button is
    // placed again because the new label can change its width.
    AppCopyScope::follow(this, [this, bar](const AppCopy& copy) {
        bar->setTitle(copy.notes());
        _create->setAccessibleName(copy.newNote());
        _createText = copy.newNote();
        _model->setCopy(copy);
        _buildEmptyState();
        _placeCreate();
    });
    // While hidden, notifications are only remembered; the list catches up when shown.
    auto* list = new ShownRefresh(this, [this] { _refresh(); });
    connect(&_profiles, &Observable::changed, list, &ShownRefresh::runOrDefer);
    // Chip labels follow the translation.
    auto* texts = new ShownRefresh(this, [this] { _model->refreshTexts(); });
    connect(&BibleService::instance(), &Observable::changed, texts, &ShownRefresh::runOrDefer);
    // The first load runs directly, so the right page shows from the start.
    _refresh();
}

void NotesScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeCreate();
}

bool NotesScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _createLabel && event->type() == QEvent::FontChange)
        QMetaObject::invokeMethod(this, &NotesScreen::_placeCreate, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void NotesScreen::_placeCreate() {
    // The flag stops a nested call from starting another placement while one is under way.
    if (_placing) return;
    _placing = true;
    const QMargins margins = _create->layout()->contentsMargins();
    const int chrome = margins.left() + margins.right() + _createIcon->sizeHint().width() + _create->layout()->spacing();
    // The whole label when it fits beside the icon in the screen's width less the margins.
    const int room = std::max(0, width() - 32 - chrome);
    const QFontMetrics metrics(_createLabel->font());
    const QString shown = metrics.horizontalAdvance(_createText) <= room
                              ? _createText
                              : metrics.elidedText(_createText, Qt::ElideRight, room);
    _createLabel->setText(shown);
    // The label's width is fixed to its text, but never more than the room.
    _createLabel->setFixedWidth(std::min(room, metrics.horizontalAdvance(shown) + 1));
    _create->setFixedSize(_create->layout()->sizeHint());
    // Bottom end corner, 16 pixels in from each edge, and raised above the list.
    _create->move(width() - _create->width() - 16, height() - _create->height() - 16);
    _create->raise();
    // The last card can always be scrolled clear of the button.
    auto* delegate = static_cast<NoteDelegate*>(_view->itemDelegate());
    // The list is laid out again only when the reserved room actually changes.
    if (delegate->roomBelow() != _create->height() + 32) {
        delegate->setRoomBelow(_create->height() + 32);
        _view->doItemsLayout();
    }
    _placing = false;
}

void NotesScreen::_refresh() {
    const int before = _model->rowCount();
    _model->setNotes(_profiles.notes());
    // The first and last cards carry the list's outer margins.
    if (_model->rowCount() != before || before > 0) _view->doItemsLayout();
    // An empty list shows the empty state at index 1.
    _pages->setCurrentIndex(_model->rowCount() == 0 ? 1 : 0);
}

void NotesScreen::_buildEmptyState() {
    const AppCopy copy = AppCopyScope::of(this);
    // Whether the empty state is showing is remembered, because removing it moves the stack to
    // another page.
    const bool showing = _pages->currentIndex() == 1;
    if (_pages->count() > 1) {
        QWidget* old = _pages->widget(1);
        _pages->removeWidget(old);
        // deleteLater, since this can run during events still going to the old page.
        old->deleteLater();
    }
    auto* scroll = new QScrollArea(_pages);
    scroll->setObjectName(QStringLiteral("notes-empty"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    content->setProperty("transparent", true);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    auto* mark = iconLabel(note_icon::note, 64, content);
    mark->setProperty("role", QStringLiteral("muted"));
    column->addWidget(mark, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* title = label(copy.noNotes(), 18, 500, content);
    title->setObjectName(QStringLiteral("notes-empty-title"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(8);
    auto* body = label(copy.notesEmpty(), 14, 400, content, "muted");
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    column->addWidget(body);
    column->addSpacing(24);
    // The empty state's button opens a new note, just like the floating button.
    auto* start = new QPushButton(QStringLiteral("+  ") + copy.newNote(), content);
    start->setObjectName(QStringLiteral("notes-empty-create"));
    start->setProperty("kind", QStringLiteral("filled"));
    start->setCursor(Qt::PointingHandCursor);
    applyFont(start, 14, 500);
    connect(start, &QPushButton::clicked, this, [this] { _showNoteEditor(std::nullopt); });
    column->addWidget(start, 0, Qt::AlignHCenter);
    column->addStretch(2);
    scroll->setWidget(content);
    _pages->addWidget(scroll);
    if (showing) _pages->setCurrentIndex(1);
}

// A persistent index follows the row while the dialog is open. The note is copied for the same
// reason.
void NotesScreen::_askDelete(const QPersistentModelIndex& index) {
    if (!index.isValid()) return;
    const AppCopy copy = AppCopyScope::of(this);
    const Note note = _model->note(index.row());
    QPointer<NotesScreen> self(this);
    askToDelete(this, QStringLiteral("note-delete-dialog"), copy.deleteNote(), copy.deleteNoteAsk(note.title()),
                QStringLiteral("note-delete-confirm"), [self, index, id = note.id()] {
                    if (!self) return;
                    // The card slides out and collapses first; the note goes when it has.
                    if (index.isValid()) {
                        self->_view->dismiss(index);
                        return;
                    }
                    runGuarded("Deleting the note", [self, id]() -> QCoro::Task<> {
                        if (self) co_await self->_profiles.deleteNote(id);
                    });
                });
    // Any answer but Delete slides the card back.
    if (auto* dialog = findChild<QDialog*>(QStringLiteral("note-delete-dialog")))
        connect(dialog, &QDialog::rejected, _view, &SwipeListView::settle);
}

// std::nullopt opens the editor on a new note. Without a page stack nothing opens.
void NotesScreen::_showNoteEditor(const std::optional<Note>& note) {
    PageStack* stack = PageStack::of(this);
    if (!stack) return;
    stack->push(new NoteEditorScreen(_profiles, note));
}

}  // namespace velorin
