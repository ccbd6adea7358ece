/*
 * Runs the reader page. A ReaderSession, created first and parented to this page, loads chapters
 * and holds the passage, the selection and the open translations. This widget lays out the side
 * passage panel, the app bar, one text column per loaded translation and the bottom bars, and
 * turns their presses into session calls. Session signals drive the view: loadStarted shows the
 * spinner, chapterShown builds the columns (put off until the page is visible), columnAdded and
 * columnRemoved patch them, and selectionChanged and passageChanged refresh marks and titles. A
 * NoteCompanion pane can sit beside the passage inside a ReadingWorkspace; it follows the passage
 * and must reach disk before the page pops, the pane closes or the book changes.
 */
#include "screens/reader_screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "l10n/languages.h"
#include "l10n/note_paste_copy.h"
#include "platform/log.h"
#include "services/bible_service.h"
#include "services/deliver.h"
#include "services/profile_service.h"
#include "theme/app_theme.h"
#include "theme/focus_ring.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"
#include "widgets/app_copy_scope.h"
#include "widgets/bible_chapter_text.h"
#include "widgets/overlay.h"
#include "widgets/page_stack.h"
#include "widgets/reader/reader_bars.h"
#include "widgets/notes/note_companion.h"
#include "widgets/notes/reading_workspace.h"
#include "services/notes/note_session.h"
#include "services/study_text.h"
#include "widgets/reader_icons.h"
#include "widgets/reader_passage_panel.h"
#include "widgets/shown_refresh.h"
#include "widgets/spinner.h"
#include "widgets/text_scale.h"

namespace velorin {

namespace {

// Window width, in pixels, at or above which the reader counts as wide. There the side passage
// panel can show, the text is set at 21 rather than 18 before scaling, and scrolling no longer
// hides the bars.
constexpr double kWideReader = 900;
// Fixed width of the side passage panel when it is shown.
constexpr int kSidePanelWidth = 300;
// Widest a text column reads. readerSidePadding centres n columns of this width once the viewport
// is more than n times it plus 16 pixels.
constexpr double kColumnWidth = 760;
// Fixed width of each column once three or more translations are open. The content then grows
// wider than the viewport, and the scroll area, which does not resize its widget, can scroll
// sideways.
constexpr int kScrollingColumnWidth = 280;
// Scroll distance between two handled scroll events that must be exceeded before the floating bars
// hide or come back, so that small movements leave them where they are.
constexpr int kAutoHideStep = 12;
// Length in milliseconds of the slide and fade of the floating bars. _setChapterBarVisible sets it
// to 0 where the platform turns UI effects off.
constexpr int kBarMotionMs = 180;

// The ring round the whole page while Tab has brought the keys to it (there the arrows turn the
// chapters). The page also takes the focus back by itself, after a load or a closed sheet: that
// shows nothing, the page being where the keys rest.
class PageKeysRing : public QWidget {
public:
    // Created as a hidden child of the key scope that takes neither mouse nor focus, so it never
    // intercepts what the page itself should get; it learns of focus and size changes by filtering
    // the page's events.
    explicit PageKeysRing(QWidget* page) : QWidget(page) {
        setObjectName(QStringLiteral("focus-ring"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
        page->installEventFilter(this);
    }

protected:
    // Always returns false, so the page still receives every focus, resize and other event it
    // watches. Only Tab and Backtab bring the ring up, while any focus loss hides it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* page = parentWidget();
        if (watched != page) return false;
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
                setGeometry(page->rect());
                // The ring is created before the app bar and body, so without raise it would be
                // painted beneath them.
                raise();
                show();
            }
        } else if (event->type() == QEvent::FocusOut) {
            hide();
        } else if (event->type() == QEvent::Resize) {
            setGeometry(page->rect());
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Paints the shared focus ring style over the whole page rectangle, with a corner radius
        // of 8.
        paintFocusRing(painter, rect(), 8);
    }
};

// Full titles for the chip tooltips of four known translation ids; any other id gets an empty
// tooltip.
QString translationTooltip(const QString& id) {
    if (id == QLatin1String("bsb")) return QStringLiteral("Berean Standard Bible");
    if (id == QLatin1String("web")) return QStringLiteral("World English Bible");
    if (id == QLatin1String("kjv")) return QStringLiteral("King James Version");
    if (id == QLatin1String("qtz")) return QStringLiteral("Velorin (QTZ 2015)");
    return QString();
}

// After a Tab, Qt's scroll area brings its focus widget into view even when the focus has just
// left it, and it centres a widget taller than the view: the middle of the chapter. The chapter
// view shows its own current verse.
class ChapterScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    // Calls QWidget's focus step directly, so QScrollArea's own scrolling to the focus widget is
    // skipped, and passes a false result straight on. Afterwards it scrolls only to a widget that
    // still holds the focus and is not a chapter text.
    bool focusNextPrevChild(bool next) override {
        if (!QWidget::focusNextPrevChild(next)) return false;
        QWidget* focused = focusWidget();
        if (focused && focused->hasFocus() && !qobject_cast<BibleChapterText*>(focused)) ensureWidgetVisible(focused);
        return true;
    }
};

// The width of each of n columns in a viewport of that width: they share it, three or more scroll.
int columnWidthFor(int n, int viewportWidth) {
    // Example: one column in a 1000-pixel viewport gets padding 120 and width (1000 - 240) / 1 =
    // 760. Two columns in the same viewport get padding 8 and width (1000 - 16) / 2 = 492. Three
    // or more always get 280.
    if (n >= 3) return kScrollingColumnWidth;
    return static_cast<int>((viewportWidth - 2 * ReaderScreen::readerSidePadding(n, viewportWidth)) / n);
}

// Marks the panel's chips of the open translations as on, the others as off.
void checkOpenChips(QWidget* panel, const QStringList& open) {
    // Only buttons that carry a "translation" property count, so the panel's other buttons are
    // left alone. A base chip is on only for the first open id, which is the base translation; a
    // compare chip is on for any open id.
    if (!panel) return;
    for (QPushButton* chip : panel->findChildren<QPushButton*>()) {
        const QString id = chip->property("translation").toString();
        if (id.isEmpty()) continue;
        chip->setChecked(chip->property("base").toBool() ? open.first() == id : open.contains(id));
    }
}

}  // namespace

// A non-finite width, or one too narrow to fit n full columns plus 16 pixels, gets the minimum
// padding of 8. Example: width 1000 and n = 1 gives (1000 - 760) / 2 = 120 on each side.
double ReaderScreen::readerSidePadding(int n, double width) {
    if (std::isfinite(width) && width > n * kColumnWidth + 16) return (width - n * kColumnWidth) / 2;
    return 8;
}

// The session is started only at the very end, after every signal connection below is in place, so
// its first loadStarted and chapterShown reach this view.
ReaderScreen::ReaderScreen(QString bookId, int chapter, ProfileService& profileService, bool admin,
                           QStringList translations, std::optional<QString> focusVerse, QWidget* parent)
    : QWidget(parent),
      _session(new ReaderSession(std::move(bookId), chapter, profileService, std::move(translations),
                                 std::move(focusVerse), nullptr, this)),
      _admin(admin) {
    setObjectName(QStringLiteral("reader-screen"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // The arrow keys go to this scope while it holds the focus itself; whoever focuses the page
    // (a page stack after a push) focuses the scope.
    _keys = new QWidget(this);
    _keys->setObjectName(QStringLiteral("reader-keys"));
    // StrongFocus lets the scope take focus by both click and Tab. The page is its focus proxy, so
    // focusing the page lands here, where the arrow-key handling in eventFilter applies.
    _keys->setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(_keys);
    outer->addWidget(_keys);
    // The ring parents itself to the key scope and filters its events, so nothing here has to keep
    // a pointer to it.
    new PageKeysRing(_keys);
    auto* column = new QVBoxLayout(_keys);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _appBar = new ReaderAppBar(_keys);
    column->addWidget(_appBar);

    _body = new QWidget(_keys);
    auto* row = new QHBoxLayout(_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Callbacks handed to child widgets hold a QPointer rather than this, so a call that arrives
    // after the page is gone does nothing.
    QPointer<ReaderScreen> self(this);
    // Made in place: moving its grid under another parent would restyle every cell again.
    _sidePanel = new ReaderPassagePanel(
        _session->bookId(), _session->chapterNumber(),
        [self](const BookMeta& book, int n) {
            if (self) self->_selectPassage(book, n);
        },
        {}, {}, _body, ReaderPassagePanel::Grid::held);  // built once the chapter is on screen
    // The panel's width is fixed, so the main column gets all of the row's stretch.
    _sidePanel->setFixedWidth(kSidePanelWidth);
    row->addWidget(_sidePanel);
    _divider = new QFrame(_body);
    _divider->setProperty("role", QStringLiteral("divider"));
    _divider->setFixedWidth(1);
    row->addWidget(_divider);
    _mainColumn = new QWidget(_body);
    _mainLayout = new QVBoxLayout(_mainColumn);
    _mainLayout->setContentsMargins(0, 0, 0, 0);
    _mainLayout->setSpacing(0);
    row->addWidget(_mainColumn, 1);
    column->addWidget(_body, 1);

    // Holds the translation chooser. It stays hidden until _buildTranslationPanel fills and shows
    // it, and takes no focus itself, so Tab goes straight to its chips.
    _translationArea = new QScrollArea(_mainColumn);
    _translationArea->setWidgetResizable(true);
    _translationArea->setFrameShape(QFrame::NoFrame);
    _translationArea->setFocusPolicy(Qt::NoFocus);
    _translationArea->hide();
    _mainLayout->addWidget(_translationArea);

    _contentStack = new QStackedWidget(_mainColumn);
    _spinnerPage = new QWidget(_contentStack);
    auto* spinnerBox = new QVBoxLayout(_spinnerPage);
    spinnerBox->addWidget(new Spinner(28, 3, _spinnerPage), 0, Qt::AlignCenter);
    _failedLabel = new QLabel(_contentStack);
    _failedLabel->setObjectName(QStringLiteral("reader-chapter-failed"));
    _failedLabel->setAlignment(Qt::AlignCenter);
    _failedLabel->setWordWrap(true);
    applyFont(_failedLabel, 16, 400);
    _scroll = new ChapterScrollArea(_contentStack);
    _scroll->setObjectName(QStringLiteral("reader-content"));
    // The scroll area does not resize its widget: _layoutContent sets every column's geometry and
    // the content size by hand.
    _scroll->setWidgetResizable(false);
    _scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area never takes focus, so keys stay with the key scope or the verse texts.
    _scroll->setFocusPolicy(Qt::NoFocus);
    // A scroll bar that comes and goes would change the width and wrap every verse again.
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The page order is spinner, failure message, chapter. loadStarted, _buildContent and its
    // failure case switch between them with setCurrentWidget.
    _contentStack->addWidget(_spinnerPage);
    _contentStack->addWidget(_failedLabel);
    _contentStack->addWidget(_scroll);
    _mainLayout->addWidget(_contentStack, 1);
    // Each scroll position goes to _onScroll, which saves the offset and slides the floating bars.
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) { _onScroll(value); });

    // Bottom bars: the verse action bar above the chapter bar.
    _bars = new QWidget(_mainColumn);
    auto* barsColumn = new QVBoxLayout(_bars);
    barsColumn->setContentsMargins(0, 0, 0, 0);
    barsColumn->setSpacing(0);
    _actionBar = new ReaderActionBar(_bars);
    barsColumn->addWidget(_actionBar);
    _actionBar->hide();
    _chapterBar = new ReaderChapterBar(profileService, _bars);
    barsColumn->addWidget(_chapterBar);

    _barOpacity = new QGraphicsOpacityEffect(_bars);
    // The opacity effect stays off while the bars stand still; _placeFloatingBars turns it on only
    // while they are partly slid away.
    _barOpacity->setEnabled(false);
    _bars->setGraphicsEffect(_barOpacity);
    // The animated value is the bar offset, from 0 (fully shown) to 1 (slid down by their whole
    // height and hidden). Each step moves and fades the bars through _placeFloatingBars.
    _barMotion = new QVariantAnimation(this);
    _barMotion->setDuration(kBarMotionMs);
    _barMotion->setEasingCurve(QEasingCurve::Linear);
    connect(_barMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _barOffset = value.toDouble();
        _placeFloatingBars();
    });

    // The bars report presses; the session acts.
    connect(_appBar, &ReaderAppBar::panelToggleClicked, this, [this] {
        // Hiding the side panel also turns the bars from docked to floating, through _applyLayout.
        _panelHidden = !_panelHidden;
        _applyLayout();
    });
    connect(_appBar, &ReaderAppBar::translationsClicked, this, [this] {
        // Each press opens or closes the chooser. _buildTranslationPanel builds it anew when
        // opening and only hides it when closing.
        _translationPanelOpen = !_translationPanelOpen;
        _buildTranslationPanel();
        _appBar->setTranslationPanelOpen(_translationPanelOpen);
    });
    connect(_appBar, &ReaderAppBar::passageClicked, this, [this] { _openPicker(); });
    connect(_appBar, &ReaderAppBar::homeClicked, this, [this] { _goHome(); });
    // The read mark is read fresh each time the menu opens, so the toggle entry reflects changes
    // made elsewhere.
    connect(_appBar, &ReaderAppBar::menuOpening, this, [this] {
        _appBar->setChapterRead(_session->profiles().isChapterRead(_session->bookId(), _session->chapterNumber()));
    });
    connect(_appBar, &ReaderAppBar::menuAction, this, &ReaderScreen::handleMenuAction);
    connect(_actionBar, &ReaderActionBar::clearClicked, _session, &ReaderSession::clearSelection);
    connect(_actionBar, &ReaderActionBar::copyClicked, this, [this] { _copySelectedVerses(); });
    connect(_actionBar, &ReaderActionBar::bookmarkClicked, this, [this] { _bookmarkSelectedVerses(); });
    connect(_actionBar, &ReaderActionBar::colourClicked, this, [this] { _showUnderlineColorPicker(); });
    connect(_actionBar, &ReaderActionBar::addToNoteClicked, this, [this] { _addSelectedToNote(); });
    connect(_appBar, &ReaderAppBar::noteClicked, this, [this] { _openNote(); });
    // The session decides whether the chapter exists. _goToChapter resets the scroll only when the
    // session agreed to move, so at the first or last chapter nothing changes.
    connect(_chapterBar, &ReaderChapterBar::previousClicked, this, [this] { _goToChapter(chapterNumber() - 1); });
    connect(_chapterBar, &ReaderChapterBar::nextClicked, this, [this] { _goToChapter(chapterNumber() + 1); });

    connect(_session, &ReaderSession::loadStarted, this, [this] {
        // A build put off for the previous chapter must not run once a new load has begun.
        _buildPending = false;
        _contentStack->setCurrentWidget(_spinnerPage);
    });
    connect(_session, &ReaderSession::chapterShown, this, &ReaderScreen::_onChapterLoaded);
    connect(_session, &ReaderSession::columnAdded, this, &ReaderScreen::_addColumn);
    connect(_session, &ReaderSession::columnRemoved, this, &ReaderScreen::_removeColumn);
    connect(_session, &ReaderSession::selectionChanged, this, &ReaderScreen::_refreshSelection);
    connect(_session, &ReaderSession::passageChanged, this, &ReaderScreen::_refreshPassage);
    // Two slots on the same signal, run in order of connection: the titles are refreshed before
    // the note pane follows, so the pane reads the new chapter title.
    connect(_session, &ReaderSession::passageChanged, this, &ReaderScreen::_followPassageWithNote);
    // Behind another tab or page the marks are brought up to date when the page shows again.
    auto* marks = new ShownRefresh(this, [this] { _refreshMarks(); });
    // The page's marks (underlines, bookmarks) are refreshed on every profile change, either at
    // once or later by ShownRefresh.
    connect(&profileService, &ProfileService::changed, marks, &ShownRefresh::runOrDefer);

    // Applies a language change: failure text, titles, column chips and, when open, the whole
    // translation chooser.
    AppCopyScope::follow(this, [this](const AppCopy& copy) {
        _failedLabel->setText(copy.chapterFailed());
        _refreshPassage();
        _updateChips();
        if (_translationPanelOpen) _buildTranslationPanel();
    });

    // Filters go on last: they run for the children added while the page is being built.
    _keys->installEventFilter(this);
    // The main column is watched for resizes, the bars for layout requests and the viewport for
    // presses and resizes; see eventFilter.
    _mainColumn->installEventFilter(this);
    _bars->installEventFilter(this);
    _scroll->viewport()->installEventFilter(this);
    // The side-panel and floating-bar state is settled before the first load, so the first build
    // already keeps the right room below the chapter.
    _applyLayout();
    _refreshPassage();
    _session->start();
}

ReaderScreen::~ReaderScreen() {
    // The pane's note is stored while this page is whole; the pane is told nothing, as its
    // window may be going too.
    if (_companion) _companion->session().saveAsItGoes();
}

// Returning false keeps the page on its stack. An open translation chooser only closes on this
// attempt, and a failed save keeps the page and its pane. A save still being written keeps the
// page for now and, once written, asks again and removes the page from its stack itself.
bool ReaderScreen::willPop() {
    if (_translationPanelOpen) {
        _closeTranslationPanel();
        return false;
    }
    if (!_companion) return true;
    if (_companion->persist() == SaveOutcome::failed) return false;
    if (_companion->session().writePending()) {
        // Runs once the pending write is done. If the pane still cannot be let go (for example the
        // save then failed), the page stays.
        _companion->session().whenWritten(this, [this] {
            if (!willPop()) return;
            if (PageStack* stack = PageStack::of(this)) stack->remove(this);
        });
        return false;
    }
    return true;
}

// The note beside the passage

NoteCompanion* ReaderScreen::companion() const { return _companion.data(); }

// The book metadata can still belong to the previous book while a new one loads; then only the
// chapter number is used. Example: the matching book at chapter 3 gives the localised title with
// the short name, otherwise the text "3".
QString ReaderScreen::_chapterTitle() const {
    const auto& book = _session->book();
    const AppCopy copy = AppCopyScope::of(this);
    return book && book->id == bookId() ? copy.chapterTitle(book->shortName, chapterNumber())
                                        : QString::number(chapterNumber());
}

// An open pane is dropped without saving; a caller that needs its text kept, such as
// _followPassageWithNote, persists it first. The main column is lifted out of the body row into a
// new ReadingWorkspace beside the new companion, and _companionBook records the book the pane was
// made for.
void ReaderScreen::openNote(std::optional<Note> note) {
    auto* row = static_cast<QHBoxLayout*>(_body->layout());
    if (_noteOpen) _dropNote();
    _note = std::move(note);
    _noteOpen = true;
    _showBible = true;
    QPointer<ReaderScreen> self(this);
    _companion = new NoteCompanion(_session->profiles(), bookId(), chapterNumber(), _chapterTitle(), _note,
                                   [self](const VerseReference& reference) {
                                       if (self) self->_goToReference(reference);
                                   });
    _companion->setObjectName(QStringLiteral("study-note"));
    _companionBook = bookId();
    // The main column must leave the row's layout before the workspace takes it as its Bible side.
    row->removeWidget(_mainColumn);
    _workspace = new ReadingWorkspace(_mainColumn, _companion, _body);
    row->addWidget(_workspace, 1);
    _mainColumn->show();
    _workspace->show();
    connect(_workspace, &ReadingWorkspace::toggleBible, this, [this] { _toggleBible(); });
    // The close button is a child of the workspace that _dropNote deletes, so closing is put off
    // to the next turn instead of running inside its click.
    connect(_workspace, &ReadingWorkspace::closeRequested, this, [this] {
        // The close button belongs to the workspace that goes.
        QTimer::singleShot(0, this, [this] { _closeNote(); });
    });
    _appBar->setNoteOpen(true);
    _applyLayout();
}

// One app bar button both opens and closes the pane. Opening finds the note for this passage, if
// any, through noteForPassage.
void ReaderScreen::_openNote() {
    if (_noteOpen) {
        _closeNote();
        return;
    }
    openNote(noteForPassage(_session->profiles(), bookId(), chapterNumber()));
}

void ReaderScreen::_closeNote() {
    if (!_noteOpen) return;
    // Saved before the pane goes; opening again finds the note through its verses. The pane
    // goes once the note is on disk: a write that fails keeps it open with its text.
    if (_companion) {
        if (_companion->persist() == SaveOutcome::failed) return;
        if (_companion->session().writePending()) {
            _companion->session().whenWritten(this, [this] { _closeNote(); });
            return;
        }
        // The pane's latest note is kept, so a later openNote without an argument would not lose
        // it.
        _note = _companion->note();
    }
    _dropNote();
}

// Undoes openNote: the Bible side is taken back from the workspace, parented to the body and put
// back in the row with stretch 1. The workspace is deleted later because this can run inside one
// of its own signals. The focus returns to the key scope, as the pane that held it goes.
void ReaderScreen::_dropNote() {
    if (!_noteOpen) return;
    auto* row = static_cast<QHBoxLayout*>(_body->layout());
    QWidget* bible = _workspace->takeBible();
    bible->setParent(_body);
    row->removeWidget(_workspace);
    row->addWidget(bible, 1);
    bible->show();
    _workspace->hide();
    // Only the workspace is scheduled for deletion; the companion pointer is merely cleared, as
    // the companion lives inside the workspace.
    _workspace->deleteLater();
    _workspace = nullptr;
    _companion = nullptr;
    _noteOpen = false;
    _showBible = true;
    _appBar->setNoteOpen(false);
    _applyLayout();
    _keys->setFocus();
}

// _showBible is kept even without a workspace, so the next pane opens with it (openNote and
// _dropNote set it back to true).
void ReaderScreen::_toggleBible() {
    _showBible = !_showBible;
    if (_workspace) _workspace->setShowBible(_showBible);
}

// A change of chapter within the pane's book only retitles the pane. A change of book waits until
// the pane's note is on disk, retrying through whenWritten, and then opens that book's note, or
// carries the current note over when the new passage has none.
void ReaderScreen::_followPassageWithNote() {
    if (!_companion) return;
    if (bookId() == _companionBook) {
        _companion->setPassage(bookId(), chapterNumber(), _chapterTitle());
        return;
    }
    // Another book: the pane is saved, then shows that book's note or carries this one over,
    // once the note is on disk (a write that fails keeps the pane as it is).
    if (_companion->persist() == SaveOutcome::failed) return;
    if (_companion->session().writePending()) {
        _companion->session().whenWritten(this, [this] { _followPassageWithNote(); });
        return;
    }
    std::optional<Note> next = noteForPassage(_session->profiles(), bookId(), chapterNumber());
    if (!next) next = _companion->note();
    openNote(std::move(next));
}

// Brings a verse from a note chip into view. The Bible side is shown first if the workspace hid
// it. For the same book the focus verse is set before any chapter change, so the load scrolls to
// it; in the chapter already shown, _focusDone is reset so the scroll happens again. A book not
// found in BibleService is ignored.
void ReaderScreen::_goToReference(const VerseReference& reference) {
    if (_workspace && !_showBible) _toggleBible();
    // The chip's verse comes into view every time, also in the chapter already shown.
    if (reference.bookId() == bookId()) {
        _session->setFocusVerse(reference.verse());
        if (reference.chapter() != chapterNumber()) {
            _goToChapter(reference.chapter());
            return;
        }
        _focusDone = false;
        _focusVerseIntoView();
        return;
    }
    if (const auto book = BibleService::instance().getBookById(reference.bookId())) {
        // The pane is saved before the book changes, but the result is not checked here;
        // _followPassageWithNote handles a failed or pending save when passageChanged arrives.
        if (_companion) _companion->persist();
        _selectPassage(*book, reference.chapter());
        _session->setFocusVerse(reference.verse());
    }
}

void ReaderScreen::_addSelectedToNote() {
    const QStringList selected = _session->selected();
    if (selected.isEmpty()) return;
    // The reference points at the selected verse with the smallest study_text::verseSortKey, so
    // the order of selection does not matter.
    const QString lowest = *std::min_element(selected.begin(), selected.end(), [](const QString& a, const QString& b) {
        return study_text::verseSortKey(a) < study_text::verseSortKey(b);
    });
    // Uses the shown book and chapter, which name the verses actually on screen, rather than the
    // passage being loaded.
    const VerseReference reference(_session->shownBookId(), _session->shownChapter(), lowest);
    // The selection goes only once the verses are in the note: a refusal changes nothing.
    const QString block = _session->selectedText();
    if (block.isEmpty()) return;
    // The pane is opened for the current passage if none is open; the insert then waits one turn,
    // as the comment below says.
    if (!_noteOpen) openNote(noteForPassage(_session->profiles(), bookId(), chapterNumber()));
    QPointer<ReaderScreen> self(this);
    // After the frame in which the pane was built.
    QTimer::singleShot(0, this, [self, block, reference, selected] {
        if (!self || !self->_companion) return;
        const AppCopy copy = AppCopyScope::of(self);
        switch (self->_companion->insertBlock(block, reference)) {
            case NoteDraft::InsertFit::fits:
                // The selection is cleared only if it is still the one that was inserted; a
                // selection changed in the meantime stays.
                if (self->_session->selected() == selected) self->_session->clearSelection();
                self->_snack(copy.versesInserted());
                break;
            case NoteDraft::InsertFit::noteFull:
                self->_snack(copy.noteFull());
                break;
            case NoteDraft::InsertFit::tooLong:
                self->_snack(NotePasteCopy(copy.language()).tooLong());
                break;
        }
    });
}

// Uses the window's width, so the side panel's presence does not change the answer; a page shown
// as its own window uses its own width. Example: a 1024-pixel window is wide, an 899-pixel one is
// not.
bool ReaderScreen::_wideReader() const {
    const QWidget* win = window();
    const int width = win && win != this ? win->width() : this->width();
    return width >= kWideReader;
}

// Example: a wide window at text scale 1.25 gives 21 × 1.25 = 26.25.
double ReaderScreen::_fontSize() const { return (_wideReader() ? 21 : 18) * TextScaleService::scaleAt(this); }

// ----- Moving -----

void ReaderScreen::_goToChapter(int chapter) {
    // The session refuses chapters outside the book, and then the scroll position is left as it
    // is.
    if (!_session->goToChapter(chapter)) return;
    _scroll->verticalScrollBar()->setValue(0);
}

void ReaderScreen::_selectPassage(const BookMeta& book, int chapter) {
    // Choosing the passage already open does nothing, so the scroll position is kept.
    if (book.id == bookId() && chapter == chapterNumber()) return;
    _scroll->verticalScrollBar()->setValue(0);
    _session->selectPassage(book, chapter);
}

void ReaderScreen::_openPicker() {
    // Without metadata for the book, from the session or from BibleService, there is nothing to
    // pick from.
    if (!_session->book() && !BibleService::instance().getBookById(bookId())) return;
    // On a wide window the picker is the side panel, so it is only revealed.
    if (_wideReader()) {
        _panelHidden = false;
        _applyLayout();
        return;
    }
    QPointer<ReaderScreen> self(this);
    // On a narrow window a sheet opens instead. _refocusAfter gives the keys back to the page when
    // it closes.
    _refocusAfter(openReaderPassageSheet(this, bookId(), chapterNumber(), [self](const BookMeta& book, int n) {
        if (self) self->_selectPassage(book, n);
    }));
}

void ReaderScreen::_goHome() {
    // popToFirst runs only when the stack can pop, so a page already at the bottom stays.
    if (PageStack* stack = PageStack::of(this); stack && stack->canPop()) stack->popToFirst();
}

// Every handled offset is saved through the session. The floating bars slide only on narrow
// windows and with no verse selected. Example: going from offset 100 to 120 gives delta 20, above
// 12, and hides the bars; any scroll back to offset 0 shows them again.
void ReaderScreen::_onScroll(int offset) {
    // Scroll changes while a chapter loads, or with none shown, are neither saved nor used for the
    // bars.
    if (_session->isLoading() || !hasChapter()) return;
    _session->saveScrollOffset(offset);
    if (!_floating || _wideReader() || !selected().isEmpty()) return;
    // _lastScrollOffset moves only on this path, so the delta is measured from the last offset
    // that reached the auto-hide logic.
    const double delta = offset - _lastScrollOffset;
    _lastScrollOffset = offset;
    if (offset > 0) {
        if (delta > kAutoHideStep && _chapterBarVisible)
            _setChapterBarVisible(false);
        else if (delta < -kAutoHideStep && !_chapterBarVisible)
            _setChapterBarVisible(true);
    } else if (!_chapterBarVisible) {
        _setChapterBarVisible(true);
    }
}

// ----- Verse actions -----

void ReaderScreen::_snack(const QString& text) { SnackBar::show(this, text); }

// Logs the failure with its operation name and shows a generic snack, so the message stays the
// same whatever the cause.
void ReaderScreen::_failed(const char* what, const std::exception& error) {
    qCWarning(velorinLog) << what << "failed:" << error.what();
    _snack(AppCopyScope::of(this).verseActionFailed());
}

// Nothing is copied and no snack shows when the session gives an empty block.
void ReaderScreen::_copySelectedVerses() {
    const QString block = _session->takeSelectedText();
    if (block.isEmpty()) return;
    QApplication::clipboard()->setText(block);
    // The snack names the block's last line, the text after the final newline.
    _snack(AppCopyScope::of(this).copiedReference(block.section(QLatin1Char('\n'), -1)));
}

// The session's work is asynchronous; deliver calls back on this page with the outcome or the
// exception. A count of 0 shows nothing, and the removed flag chooses between the "removed" and
// "bookmarked" messages.
void ReaderScreen::_bookmarkSelectedVerses() {
    deliver(
        _session->bookmarkSelected(), this,
        [this](ReaderSession::BookmarkOutcome outcome) {
            if (outcome.count == 0) return;
            const AppCopy copy = AppCopyScope::of(this);
            _snack(outcome.removed ? copy.bookmarksRemoved(outcome.count) : copy.bookmarked(outcome.count));
        },
        [this](const std::exception& e) { _failed("Bookmarking", e); });
}

// Builds the underline colour sheet: one round swatch for each of five colours, tinted for the
// current theme brightness, plus a remove button. The sheet is opened with content that has no
// parent, which Sheet::open receives.
void ReaderScreen::_showUnderlineColorPicker() {
    if (selected().isEmpty() || !hasChapter()) return;
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("verse-color-sheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(16);
    const AppCopy copy = AppCopyScope::of(this);
    auto* title = new QLabel(copy.verseColor(), content);
    title->setTextFormat(Qt::PlainText);
    applyFont(title, 18, 600);
    column->addWidget(title);
    auto* swatches = new QHBoxLayout();
    const HighlightColor colors[] = {HighlightColor::yellow, HighlightColor::green, HighlightColor::blue,
                                     HighlightColor::pink, HighlightColor::orange};
    QList<QPushButton*> buttons;
    for (HighlightColor color : colors) {
        const QString name = highlightColorName(color);
        auto* swatch = new QPushButton(content);
        swatch->setObjectName(QStringLiteral("verse-color-") + name);
        swatch->setFixedSize(48, 48);
        swatch->setToolTip(copy.highlightName(name));
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 24px; }")
                .arg(cssColor(AppTheme::getHighlightColor(name, currentTheme().brightness)),
                     cssColor(currentTheme().colors.outline)));
        // The colour is stored on the button as an int and captured into its click handler, where
        // it is cast back to HighlightColor.
        swatch->setProperty("color", static_cast<int>(color));
        swatches->addStretch(1);
        swatches->addWidget(swatch);
        buttons << swatch;
    }
    swatches->addStretch(1);
    column->addLayout(swatches);
    auto* remove = new QPushButton(copy.clearColor(), content);
    remove->setObjectName(QStringLiteral("verse-color-remove"));
    remove->setProperty("kind", QStringLiteral("text"));
    column->addWidget(remove, 0, Qt::AlignCenter);
    QPointer<Sheet> sheet = Sheet::open(this, content, QStringLiteral("verse-color-picker"));
    _refocusAfter(sheet);
    for (QPushButton* swatch : buttons) {
        // The sheet is held through a QPointer, as it may already be closed when a swatch is
        // clicked. It is dismissed before the asynchronous colouring starts, and a count of 0
        // shows no snack.
        connect(swatch, &QPushButton::clicked, this, [this, sheet, color = swatch->property("color").toInt()] {
            if (sheet) sheet->dismiss();
            deliver(
                _session->colourSelected(static_cast<HighlightColor>(color)), this,
                [this](int count) {
                    if (count > 0) _snack(AppCopyScope::of(this).colored(count));
                },
                [this](const std::exception& e) { _failed("Colouring verses", e); });
        });
    }
    // Removing colours reports only failures; success shows no snack.
    connect(remove, &QPushButton::clicked, this, [this, sheet] {
        if (sheet) sheet->dismiss();
        deliver(
            _session->removeColours(), this, [] {},
            [this](const std::exception& e) { _failed("Removing colours", e); });
    });
}

// An empty chapter text copies nothing and shows no snack.
void ReaderScreen::_copyChapter() {
    const QString text = _session->chapterText();
    if (text.isEmpty()) return;
    QApplication::clipboard()->setText(text);
    _snack(AppCopyScope::of(this).chapterCopied());
}

// Copies the text selection of the first column that has a non-empty one. The textSelected handler
// clears the other columns, so normally at most one has a selection. Returns false when there is
// none, so the Copy key is not consumed.
bool ReaderScreen::_copyTextSelection() {
    for (const Column& column : _columns) {
        if (!column.text || !column.text->hasSelectedText()) continue;
        const QString text = column.text->selectedText();
        if (text.isEmpty()) continue;
        QApplication::clipboard()->setText(text);
        return true;
    }
    return false;
}

// Both "chapter" and "book" open the same picker. Toggling the read mark reports only failures, as
// the menu reads the mark again each time it opens.
void ReaderScreen::handleMenuAction(const QString& value) {
    if (value == QLatin1String("chapter") || value == QLatin1String("book")) {
        _openPicker();
    } else if (value == QLatin1String("copy-chapter")) {
        _copyChapter();
    } else if (value == QLatin1String("toggle-read")) {
        deliver(
            _session->toggleChapterRead(), this, [](bool) {},
            [this](const std::exception& e) { _failed("Marking the chapter", e); });
    }
}

// Builds a sheet with a title, a close button and the footnote text in italics; the text stays
// plain rather than markup.
void ReaderScreen::_showFootnote(const Footnote& footnote) {
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("footnote-sheet"));
    auto* column = new QVBoxLayout(content);
    auto* titleRow = new QHBoxLayout();
    auto* title = new QLabel(AppCopyScope::of(this).footnote(), content);
    title->setTextFormat(Qt::PlainText);
    applyFont(title, 18, 600);
    titleRow->addWidget(title, 1);
    auto* close = iconButton(icon::close, AppCopyScope::of(this).close(), QStringLiteral("footnote-close"), content);
    titleRow->addWidget(close);
    column->addLayout(titleRow);
    auto* text = new QLabel(footnote.text, content);
    text->setObjectName(QStringLiteral("footnote-text"));
    text->setTextFormat(Qt::PlainText);  // asset text never goes in as markup
    text->setWordWrap(true);
    applyFont(text, TextStyle{15, 400, 1.5, {}, 0});
    // Italics are set after applyFont, which sets the label's font, so they are not overwritten.
    QFont italic = text->font();
    italic.setItalic(true);
    text->setFont(italic);
    column->addWidget(text);
    column->setContentsMargins(16, 0, 16, 16);
    QPointer<Sheet> sheet = Sheet::open(this, content, QStringLiteral("footnote"));
    _refocusAfter(sheet);
    // The content widget is the connection's context, so the connection ends with the sheet
    // content.
    connect(close, &QToolButton::clicked, content, [sheet] {
        if (sheet) sheet->dismiss();
    });
}

// The selection colour wins over an underline colour. nullopt means the verse gets no background.
std::optional<QColor> ReaderScreen::_highlight(const QString& number) const {
    if (_session->isSelected(number)) return AppTheme::verseSelection(currentTheme().brightness);
    if (const auto color = _session->underline(number))
        return AppTheme::getHighlightColor(highlightColorName(*color), currentTheme().brightness);
    return std::nullopt;
}

// Only when the page is still visible and the focus went to nothing, or to something outside this
// page, does the key scope take it; focus restored elsewhere in the page is left alone.
void ReaderScreen::_refocusAfter(Sheet* sheet) {
    if (!sheet) return;
    // The sheet gives the focus back to where it was; when that is gone, the page takes it.
    connect(sheet, &Overlay::closed, this, [this] {
        const QWidget* focus = QApplication::focusWidget();
        if (isVisible() && (!focus || !isAncestorOf(focus))) _keys->setFocus();
    });
}

void ReaderScreen::_takeFocus() {
    // A field of another page or a sheet may hold the focus: the page takes it once shown.
    if (isVisible()) _keys->setFocus(Qt::OtherFocusReason);
}

// ----- Content -----

void ReaderScreen::_onChapterLoaded() {
    // Each new chapter may scroll to the focus verse once more.
    _focusDone = false;
    // The side panel follows the passage on screen even when building is put off.
    _sidePanel->setPassage(_session->shownBookId(), _session->shownChapter());
    // Built once, at the size and font size it is shown with: a page that is not shown yet
    // builds when it is.
    if (!isVisible()) {
        // showEvent picks this up and builds once the page is visible.
        _buildPending = true;
        return;
    }
    _buildContent();
    emit chapterShown();
}

// The first column (base) puts its text inside a holder widget named after the chapter number and
// gets the verse-tap and footnote callbacks. Other columns get a text without those callbacks,
// their own holder being the text itself. A column without text shows a message instead and has no
// text widget.
ReaderScreen::Column ReaderScreen::_buildColumn(const ReaderColumn& loaded, bool base) {
    const AppCopy copy = AppCopyScope::of(this);
    Column column;
    column.translationId = loaded.translationId;
    column.box = new QWidget(_content);
    column.box->setObjectName(QStringLiteral("parallel-column-") + loaded.translationId);
    QPointer<ReaderScreen> self(this);
    // These lambdas hold a QPointer to the page: after the page is gone they answer "no colour"
    // and "not bookmarked".
    auto highlight = [self](const QString& number) -> std::optional<QColor> {
        return self ? self->_highlight(number) : std::nullopt;
    };
    auto bookmarked = [self](const QString& number) { return self && self->_session->isBookmarked(number); };
    if (loaded.state != ReaderColumn::State::text) {
        // A text that is not on the device, and one that could not be read, say different things.
        const bool missing = loaded.state == ReaderColumn::State::missing;
        column.message = new QLabel(missing ? copy.translationMissing() : copy.chapterFailed(), column.box);
        column.message->setObjectName(missing ? QStringLiteral("translation-missing")
                                              : QStringLiteral("translation-failed"));
        column.message->setTextFormat(Qt::PlainText);
        column.message->setWordWrap(true);
        column.message->setProperty("role", QStringLiteral("muted"));
        applyFont(column.message, 15, 400);
    } else if (base) {
        auto* focusHolder = new QWidget(column.box);
        focusHolder->setObjectName(QStringLiteral("focus-%1").arg(_session->shownChapter()));
        column.holder = focusHolder;
        column.text = new BibleChapterText(
            loaded.chapter->verses, _fontSize(), highlight, bookmarked,
            [self](const QString& number) {
                if (self) self->_session->toggleVerse(number);
            },
            [self](const Footnote& footnote) {
                if (self) self->_showFootnote(footnote);
            },
            true, _wideReader(), focusHolder);
    } else {
        column.text = new BibleChapterText(loaded.chapter->verses, _fontSize(), highlight, bookmarked, {}, {}, false,
                                           _wideReader(), column.box);
        column.holder = column.text;
    }
    _nameText(column);
    if (BibleChapterText* text = column.text) {
        connect(text, &BibleChapterText::pressed, this, [this] {
            if (_floating && !_chapterBarVisible) _setChapterBarVisible(true);
            _keys->setFocus();  // the arrow keys work again after a field or a sheet had the focus
        });
        // Selecting text in one column clears the text selection in every other column, so Copy
        // finds at most one.
        connect(text, &BibleChapterText::textSelected, this, [this, text] {
            for (const Column& other : _columns)
                if (other.text && other.text != text) other.text->clearTextSelection();
        });
    }
    return column;
}

// Rebuilds every column from the session's columns, replacing the old content widget. Without a
// chapter the failure message shows, the old content is deleted and the side panel's grid is
// released at once, since no chapter paint will come to trigger it.
void ReaderScreen::_buildContent() {
    _buildPending = false;
    _columns.clear();
    if (!hasChapter()) {
        _contentStack->setCurrentWidget(_failedLabel);
        delete _scroll->takeWidget();
        _content = nullptr;
        _sidePanel->releaseGridLater();
        return;
    }
    // The content widget has no parent until setWidget, so the columns are laid out before it
    // joins the scroll area.
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("reader-columns"));
    content->setProperty("transparent", true);
    delete _scroll->takeWidget();
    _content = content;
    const QList<ReaderColumn>& loaded = _session->columns();
    for (qsizetype i = 0; i < loaded.size(); ++i) _columns.push_back(_buildColumn(loaded[i], i == 0));
    _updateChips();
    // The content is laid out before it goes into the scroll area: one text layout per verse.
    _contentStack->setCurrentWidget(_scroll);
    _layoutContent();
    _scroll->setWidget(content);
    // While the side panel's grid is held back, the content's first paint is watched so the grid
    // is built after the chapter is on screen.
    if (_sidePanel->gridHeld()) content->installEventFilter(this);
    _orderTabs();
    _lastScrollOffset = 0;
    QPointer<ReaderScreen> guard(this);
    // The focus verse is scrolled to one turn later, once the scroll area has taken the content.
    QTimer::singleShot(0, this, [guard] {
        if (guard) guard->_focusVerseIntoView();
    });
}

// Only an index from 1 up to the current column count (appending included) is patched in place.
// Index 0 replaces the base column, and any index arrives with no content shown, so both rebuild
// everything. Example: with two columns, index 2 appends, while index 0 rebuilds.
void ReaderScreen::_addColumn(int index) {
    if (!_content || index < 1 || index > static_cast<int>(_columns.size())) {
        _buildContent();
        return;
    }
    // Only the new column is built; the others stay and take their new widths. It shows once
    // placed, so its text is laid out at its own width only.
    Column column = _buildColumn(_session->columns()[index], false);
    // The column is inserted at the session's index, so _columns keeps the session's order.
    _columns.insert(_columns.begin() + index, column);
    _updateChips();
    _layoutContent();
    column.box->show();
    _orderTabs();
}

void ReaderScreen::_removeColumn(const QString& id) {
    // Starts at the second column, so the base column is never removed here; an id not found only
    // refreshes the chips and the layout.
    for (auto it = _columns.begin() + 1; it < _columns.end(); ++it) {
        if (it->translationId != id) continue;
        delete it->box;
        _columns.erase(it);
        break;
    }
    _updateChips();
    _layoutContent();
}

void ReaderScreen::_updateChips() {
    const AppCopy copy = AppCopyScope::of(this);
    // Chips show only when two or more columns are open: removing the second column deletes the
    // base column's chip, and adding it creates one.
    const bool chips = _columns.size() >= 2;
    for (Column& column : _columns) {
        if (chips && !column.chip) {
            column.chip = new QLabel(column.box);
            column.chip->setObjectName(QStringLiteral("column-label"));
            column.chip->setTextFormat(Qt::PlainText);
            column.chip->setProperty("role", QStringLiteral("primary"));
            applyFont(column.chip, 13, 700);
            column.chip->show();
        } else if (!chips && column.chip) {
            delete column.chip;
            column.chip = nullptr;
        }
        if (column.chip) column.chip->setText(copy.chipLabel(column.translationId));
        // A message label is identified by its object name, so a language change retranslates both
        // kinds of message without storing their state.
        if (column.message)
            column.message->setText(column.message->objectName() == QLatin1String("translation-missing")
                                        ? copy.translationMissing()
                                        : copy.chapterFailed());
    }
}

// Tab goes from the app bar through the open translation panel to the chapter columns and then
// to the bars below. Both the panel and the columns are made after the bars, so they would
// otherwise come last.
void ReaderScreen::_orderTabs() {
    // The chain starts at the app bar's last control, so Tab goes from the bar into the chooser's
    // chips, when the chooser is open, and then through the column texts.
    QList<QWidget*> chain{_appBar->lastControl()};
    if (QWidget* panel = _translationPanelOpen ? _translationArea->widget() : nullptr)
        for (QAbstractButton* button : panel->findChildren<QAbstractButton*>())
            if (button->focusPolicy() & Qt::TabFocus) chain << button;
    for (const Column& column : _columns)
        if (column.text) chain << column.text;
    // Each setTabOrder links one widget to the next, so the chain is set in pairs.
    for (qsizetype i = 0; i + 1 < chain.size(); ++i) QWidget::setTabOrder(chain[i], chain[i + 1]);
}

// Places every column by hand. Example: three columns in a 700-pixel viewport get padding 8 and
// width 280 each, at x = 8, 288 and 568, and the content is max(700, 16 + 840) = 856 wide, so it
// scrolls sideways.
void ReaderScreen::_layoutContent() {
    if (!_content) return;
    const int viewportWidth = _scroll->viewport()->width();
    const int n = static_cast<int>(_columns.size());
    // Nothing is placed before the viewport has a width, or when there are no columns.
    if (n == 0 || viewportWidth <= 0) return;
    const double pad = readerSidePadding(n, viewportWidth);
    const int columnWidth = columnWidthFor(n, viewportWidth);
    int contentWidth = viewportWidth;
    if (n >= 3) contentWidth = std::max(viewportWidth, static_cast<int>(2 * pad) + n * kScrollingColumnWidth);
    // One number cell for every column, so that their verses start at the same place.
    int cell = 0;
    for (const Column& column : _columns)
        if (column.text) cell = std::max(cell, column.text->numberCellWidthNeeded());
    for (const Column& column : _columns)
        if (column.text) column.text->setMinimumNumberCell(cell);
    // Every column box starts 4 pixels below the top of the content.
    const int top = 4;
    int tallest = 0;
    for (int i = 0; i < n; ++i) {
        const Column& column = _columns[static_cast<size_t>(i)];
        // Each column keeps 4 pixels of margin on both sides: its parts are 8 narrower than the
        // column and start at x = 4.
        const int inner = columnWidth - 8;
        int y = 0;
        if (column.chip) {
            const int height = column.chip->sizeHint().height();
            column.chip->setGeometry(4, 0, inner, height);
            y += height + 4;
        }
        if (column.message) {
            // A message sits 12 pixels below the chip, or below the top of the box when there is
            // no chip.
            y += 12;
            const int height = column.message->heightForWidth(inner);
            column.message->setGeometry(4, y, inner, height);
            y += height;
        }
        if (column.text) {
            const int height = column.text->heightForWidth(inner);
            column.holder->setGeometry(4, y, inner, height);
            // In the base column the holder carries the geometry and the text fills it from its
            // corner; in other columns the holder is the text, so one call is enough.
            if (column.holder != column.text) column.text->setGeometry(0, 0, inner, height);
            y += height;
        }
        column.box->setGeometry(static_cast<int>(pad) + i * columnWidth, top, columnWidth, y);
        tallest = std::max(tallest, y);
    }
    // Floating bars must never hide the end of the chapter: the last verse can always scroll
    // above them.
    const int bottom = _floating ? std::max(68, _bars->sizeHint().height() + 16) : 4;
    _content->resize(contentWidth, top + tallest + bottom);
}

// Redraws the marks of every text, lays the content out again and updates the action bar with the
// number of selected verses and whether they are all bookmarked.
void ReaderScreen::_refreshMarks() {
    for (const Column& column : _columns)
        if (column.text) column.text->refreshMarks();
    _layoutContent();
    _actionBar->setSelection(static_cast<int>(selected().size()), _session->allSelectedBookmarked());
}

void ReaderScreen::_refreshSelection() {
    _refreshMarks();
    const bool show = !selected().isEmpty();
    // The action bar is shown or hidden only when the selection goes from empty to non-empty or
    // back; its changed height then moves the floating bars and the room kept below the chapter.
    if (show != _actionBar->isVisibleTo(_bars)) {
        _actionBar->setVisible(show);
        // A selection made while the bars are partly or fully slid away brings them back, so the
        // action bar is reachable.
        if (show && _barOffset > 0) _setChapterBarVisible(true);
        _placeFloatingBars();
        _layoutContent();
    }
}

// A text's accessible name is the passage title and the translation label, joined by a space.
void ReaderScreen::_nameText(const Column& column) const {
    if (column.text)
        column.text->setAccessibleName(_keys->accessibleName() + QLatin1Char(' ') +
                                       AppCopyScope::of(this).chipLabel(column.translationId));
}

void ReaderScreen::_refreshPassage() {
    const AppCopy copy = AppCopyScope::of(this);
    QStringList labels;
    for (const QString& id : openTranslations()) labels << copy.chipLabel(id);
    _appBar->setTranslations(labels);
    const auto& book = _session->book();
    const QString title = book && book->id == bookId() ? copy.chapterTitle(book->shortName, chapterNumber())
                                                       : QString::number(chapterNumber());
    _appBar->setPassageTitle(title);
    // A screen reader names the page's key scope and each text by the passage.
    _keys->setAccessibleName(title);
    for (const Column& column : _columns) _nameText(column);
    // The chapter bar's back and forward buttons follow what the session allows.
    _chapterBar->setSteps(_session->canGoBack(), _session->canGoForward());
}

// Closing only hides the area. Opening builds the whole chooser anew each time, with chip colours
// taken from the current theme, which is why a theme change rebuilds it.
void ReaderScreen::_buildTranslationPanel() {
    if (!_translationPanelOpen) {
        _translationArea->hide();
        return;
    }
    const AppCopy copy = AppCopyScope::of(this);
    auto* panel = new QWidget();
    panel->setObjectName(QStringLiteral("translation-panel"));
    panel->setProperty("transparent", true);
    const ThemeData& theme = currentTheme();
    panel->setStyleSheet(QStringLiteral("QPushButton[role=\"chip\"] { background: transparent; color: %1; border: 1px "
                                        "solid %2; border-radius: 8px; padding: 4px 12px; }"
                                        "QPushButton[role=\"chip\"]:checked { background: %3; color: %4; border: 1px "
                                        "solid %3; }")
                             .arg(cssColor(theme.colors.onSurface), cssColor(theme.colors.outline),
                                  cssColor(theme.colors.secondaryContainer),
                                  cssColor(theme.colors.onSecondaryContainer)));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 4, 8, 4);
    column->setSpacing(0);
    // The chips on offer depend on whether the reader is opened as admin.
    const QStringList chips = readerTranslationChips(_admin);
    const QStringList open = openTranslations();
    QPointer<ReaderScreen> self(this);
    // Captures by reference, so it is used only while this function runs; the chip handlers
    // themselves capture copies.
    auto addRow = [&](const QString& label, const QStringList& ids, bool base) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        auto* title = new QLabel(label, panel);
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        title->setMaximumWidth(96);
        title->setFixedHeight(40);
        applyFont(title, 13, 500, 1.2);
        row->addWidget(title);
        auto* strip = new QScrollArea(panel);
        strip->setFrameShape(QFrame::NoFrame);
        strip->setWidgetResizable(true);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setFixedHeight(40);
        strip->setFocusPolicy(Qt::NoFocus);
        auto* chipsBox = new QWidget();
        chipsBox->setProperty("transparent", true);
        auto* chipsRow = new QHBoxLayout(chipsBox);
        chipsRow->setContentsMargins(0, 0, 0, 0);
        chipsRow->setSpacing(6);
        for (const QString& id : ids) {
            auto* chip = new QPushButton(copy.chipLabel(id), chipsBox);
            chip->setObjectName((base ? QStringLiteral("translation-base-") : QStringLiteral("translation-chip-")) +
                                id);
            chip->setProperty("role", QStringLiteral("chip"));
            chip->setCheckable(true);
            // In the base row exactly one chip is on, the current base; in the compare row every
            // open translation is on.
            chip->setChecked(base ? open.first() == id : open.contains(id));
            chip->setToolTip(translationTooltip(id));
            // TabFocus only, so clicking a chip does not take the keys away from the page.
            chip->setFocusPolicy(Qt::TabFocus);
            addFocusRing(chip, 8);
            chip->setCursor(Qt::PointingHandCursor);
            applyFont(chip, 13, 500, 1.2);
            chipsRow->addWidget(chip);
            chip->setProperty("translation", id);
            chip->setProperty("base", base);
            connect(chip, &QPushButton::clicked, this, [self, id, base] {
                if (!self) return;
                // Rebuilding the panel deletes this chip: do it after the click has finished.
                QTimer::singleShot(0, self, [self, id, base] {
                    if (!self) return;
                    if (base) {
                        // The chooser is rebuilt after a base change, as the compare row must
                        // leave out the new base.
                        self->_session->setBase(id);
                        if (self) self->_buildTranslationPanel();
                        return;
                    }
                    // The same chips stay: only which of them are on changes.
                    const bool adding = !self->openTranslations().contains(id);
                    // While a load runs or no chapter is shown the whole content will be rebuilt,
                    // so the early layout below is skipped.
                    const bool wholeLoad = self->_session->isLoading() || !self->hasChapter();
                    self->_session->toggleTranslation(id);
                    if (!self) return;
                    checkOpenChips(self->_translationArea->widget(), self->openTranslations());
                    if (adding && !wholeLoad && self->_content) {
                        // While the new column's text is read, the shown ones are laid out at the
                        // width they take beside it.
                        const int n = static_cast<int>(self->openTranslations().size());
                        // Example: opening a second translation lays the shown column out at its
                        // two-column inner width now, so that when the new column arrives only its
                        // own text needs laying out.
                        const int inner = columnWidthFor(n, self->_scroll->viewport()->width()) - 8;
                        for (const Column& column : self->_columns)
                            if (column.text) column.text->heightForWidth(inner);
                    }
                });
            });
        }
        chipsRow->addStretch(1);
        strip->setWidget(chipsBox);
        row->addWidget(strip, 1);
        // Only the base row gets the button that closes the chooser.
        if (base) {
            auto* done =
                iconButton(reader_icon::expandLess, copy.done(), QStringLiteral("translation-panel-done"), panel);
            done->setFocusPolicy(Qt::TabFocus);
            connect(done, &QToolButton::clicked, this, [self] {
                if (self) self->_closeTranslationPanel();
            });
            row->addWidget(done);
        }
        column->addLayout(row);
    };
    QStringList baseIds, compareIds;
    // The base row offers only translations the session lists as text translations.
    for (const QString& id : chips)
        if (ReaderSession::textTranslations().contains(id)) baseIds << id;
    // The compare row offers every chip except the current base.
    for (const QString& id : chips)
        if (id != open.first()) compareIds << id;
    addRow(copy.readerMainTranslation(), baseIds, true);
    addRow(copy.readerCompareWith(), compareIds, false);
    // Replacing the area's widget deletes the previous chooser, with the chips whose handlers run
    // from a timer for that reason.
    _translationArea->setWidget(panel);  // deletes the previous panel
    _translationArea->setMaximumHeight(static_cast<int>(0.6 * _mainColumn->height()));
    // The area is as tall as the chooser plus 2 pixels, but no taller than 60% of the main column,
    // with 60 pixels as the lowest cap. Example: a 500-pixel column caps it at 300, so a chooser
    // hint of 120 gives 122.
    _translationArea->setFixedHeight(
        std::min(panel->sizeHint().height() + 2, std::max(60, _translationArea->maximumHeight())));
    _translationArea->show();
    _orderTabs();
}

void ReaderScreen::_closeTranslationPanel() {
    // The keys that were in the panel go back to the button that opens it.
    QWidget* focus = QApplication::focusWidget();
    // Checked before the rebuild hides the area; afterwards the focused widget is no longer in it.
    const bool keysInPanel = focus && _translationArea->isAncestorOf(focus);
    _translationPanelOpen = false;
    _buildTranslationPanel();
    _appBar->setTranslationPanelOpen(false);
    // The keys go to the app bar's translations button only when they were inside the chooser;
    // focus elsewhere stays where it is.
    if (keysInPanel) _appBar->translationButton()->setFocus(Qt::OtherFocusReason);
}

// ----- Layout -----

void ReaderScreen::_applyLayout() {
    // The side panel shows only on a wide window and when not hidden; in every other case the bars
    // float over the chapter.
    const bool wide = _wideReader();
    const bool side = wide && !_panelHidden;
    _sidePanel->setVisible(side);
    _divider->setVisible(side);
    const bool floating = !side;
    if (floating != _floating) {
        _floating = floating;
        // Floating bars leave the main layout but stay children of the main column;
        // _placeFloatingBars positions them by hand over its bottom edge.
        if (floating) {
            _mainLayout->removeWidget(_bars);
            _bars->setParent(_mainColumn);
            _bars->show();
            _bars->raise();
        } else {
            // Going back to docked stops any slide and resets offset, fade and visibility before
            // the bars rejoin the layout at the bottom.
            _barMotion->stop();
            _barOffset = 0;
            _barOpacity->setEnabled(false);
            _chapterBarVisible = true;
            _bars->show();
            _mainLayout->addWidget(_bars);
        }
    }
    // The app bar shows the panel toggle only on wide windows, with its state taken from
    // _panelHidden.
    _appBar->setPanelToggle(wide, _panelHidden);
    _placeFloatingBars();
    _layoutContent();
}

// Docked bars are placed by the layout, so nothing is done for them. Example: a main column 800
// pixels tall, bars 120 tall and offset 0.5 give y = 800 - 120 + 60 = 740 and opacity 0.5.
void ReaderScreen::_placeFloatingBars() {
    if (!_floating) return;
    const int height = _bars->sizeHint().height();
    const int y = _mainColumn->height() - height + static_cast<int>(std::lround(_barOffset * height));
    _bars->setGeometry(0, y, _mainColumn->width(), height);
    _barOpacity->setOpacity(1 - _barOffset);
    _barOpacity->setEnabled(_barOffset > 0);  // no offscreen drawing while the bars stand still
    _bars->setVisible(_barOffset < 1);        // hidden bars take no pointer
    _bars->raise();
}

// A repeated request is ignored. The motion starts from the current offset, so a reversal in
// mid-slide continues smoothly rather than jumping.
void ReaderScreen::_setChapterBarVisible(bool visible) {
    if (_chapterBarVisible == visible) return;
    _chapterBarVisible = visible;
    _barMotion->stop();
    // No motion where the platform turns animations off.
    _barMotion->setDuration(QApplication::isEffectEnabled(Qt::UI_General) ? kBarMotionMs : 0);
    _barMotion->setStartValue(_barOffset);
    _barMotion->setEndValue(visible ? 0.0 : 1.0);
    _barMotion->start();
}

// Scrolls at most once per chapter or reference jump, guarded by _focusDone. It places the focus
// verse of the base column 15% below the top of the viewport. Example: a verse at y 2000 in a
// 600-pixel viewport gives offset 2000 - 90 = 1910.
void ReaderScreen::_focusVerseIntoView() {
    const auto& focus = _session->focusVerse();
    if (_focusDone || !focus || _columns.empty() || !_columns.front().text || !_content) return;
    BibleChapterText* base = _columns.front().text;
    const int index = base->indexOfNumber(*focus);
    // A verse not found in the base column leaves _focusDone false, so a later call can still try.
    if (index < 0) return;
    _focusDone = true;
    const int y = base->mapTo(_content, base->rowRect(index).topLeft()).y();
    const int viewport = _scroll->viewport()->height();
    _scroll->verticalScrollBar()->setValue(std::max(0, y - static_cast<int>(0.15 * viewport)));
}

bool ReaderScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _keys && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A Copy key that reaches the key scope is consumed only when some column had a text
        // selection to copy.
        if (key->matches(QKeySequence::Copy) && _copyTextSelection()) return true;
        // Arrows turn chapters only when the scope itself holds the focus, without modifiers and
        // not on auto-repeat, so holding a key turns one chapter.
        if (_keys->hasFocus() && !key->isAutoRepeat() && key->modifiers() == Qt::NoModifier) {
            if (key->key() == Qt::Key_Left) {
                _goToChapter(chapterNumber() - 1);
                return true;
            }
            if (key->key() == Qt::Key_Right) {
                _goToChapter(chapterNumber() + 1);
                return true;
            }
        }
    } else if (watched == _scroll->viewport() && event->type() == QEvent::MouseButtonPress) {
        // A press on the content outside the verses (they report their own presses).
        if (_floating && !_chapterBarVisible) _setChapterBarVisible(true);
        // Any press on the viewport also brings the keys back to the page.
        _keys->setFocus();
    } else if (watched == _content && event->type() == QEvent::Paint) {
        // The chapter is being painted: the side panel's grid follows in a turn of its own.
        _content->removeEventFilter(this);
        _sidePanel->releaseGridLater();
    } else if (watched == _scroll->viewport() && event->type() == QEvent::Resize) {
        // A new viewport width changes the padding and column widths, so the content is placed
        // again.
        _layoutContent();
    } else if (watched == _bars && event->type() == QEvent::LayoutRequest && _floating &&
               _bars->sizeHint().height() != _bars->height()) {
        // The floating bars are in no layout: when the action labels take another line (a new
        // text size while verses are selected), the bars take their new height here, and so does
        // the room kept for them below the chapter.
        _placeFloatingBars();
        _layoutContent();
    } else if (watched == _mainColumn && event->type() == QEvent::Resize) {
        _placeFloatingBars();
        // While the chooser is open its cap follows 60% of the main column's new height.
        if (_translationPanelOpen) _translationArea->setMaximumHeight(static_cast<int>(0.6 * _mainColumn->height()));
    }
    // Handled arrow and Copy keys have already returned true; every other event goes on to
    // QWidget's handling.
    return QWidget::eventFilter(watched, event);
}

// The font size depends on the window width, so each resize re-sizes the text and settles the side
// panel and bars again.
void ReaderScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (const Column& column : _columns)
        if (column.text) column.text->setFontSize(_fontSize());
    _applyLayout();
}

void ReaderScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The page is built before it is placed under the window's text scale.
    if (auto* scale = TextScaleService::of(this); scale && !_scaleWatched) {
        // Connected only once, however often the page is shown again.
        _scaleWatched = true;
        connect(scale, &TextScaleService::changed, this, [this] {
            for (const Column& column : _columns)
                if (column.text) column.text->setFontSize(_fontSize());
            _layoutContent();
        });
    }
    // The text scale may have changed while the page was hidden, so font sizes are applied on
    // every show.
    for (const Column& column : _columns)
        if (column.text) column.text->setFontSize(_fontSize());
    _takeFocus();
    _applyLayout();
    // WA_Mapped tells that the window is already on screen, so the layouts have placed the page
    // during this show and the viewport already has its real width.
    if (_buildPending && window()->testAttribute(Qt::WA_Mapped) && _scroll->viewport()->width() > 0) {
        // Shown into a window already on screen: showing the page placed it through the
        // layouts above it, so the text is laid out at its real width in this very frame.
        _buildContent();
        emit chapterShown();
    } else if (_buildPending) {
        // After the layouts placed the page: the text is laid out once at its real width.
        QPointer<ReaderScreen> self(this);
        // The timer may fire after a new load started, or after the page was hidden again; either
        // case leaves the build to a later chapterShown or show.
        QTimer::singleShot(0, this, [self] {
            if (!self || !self->_buildPending || !self->isVisible()) return;
            self->_buildContent();
            emit self->chapterShown();
        });
    }
}

void ReaderScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Only palette and style changes count, and while a refresh is already queued further ones are
    // ignored, so a burst of changes gives one refresh.
    if ((event->type() != QEvent::PaletteChange && event->type() != QEvent::StyleChange) || _themePending) return;
    // Colours that are not in the root style sheet follow a new look, once per burst of changes.
    _themePending = true;
    QPointer<ReaderScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->_themePending = false;
        if (self->_translationPanelOpen) self->_buildTranslationPanel();
        // The verse marks take their colours from the theme, so they are drawn again too.
        self->_refreshMarks();
    });
}

}  // namespace velorin
