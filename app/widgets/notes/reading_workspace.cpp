/*
 * Lays out a passage pane and a note pane, with a bar (toggle, title, close) above the note,
 * either side by side or stacked. The choice depends on size and on whether the on-screen keyboard
 * is up. _arrange sets every geometry by hand and runs on resize, on keyboard changes, and when
 * the passage is shown or hidden. The size rules are static functions of width, height and
 * keyboard state; _arrange only applies them.
 */
#include "widgets/notes/reading_workspace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "l10n/app_copy.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"
#include "widgets/app_copy_scope.h"
#include "widgets/notes/note_icons.h"
#include "widgets/text_scale.h"

namespace velorin {

namespace {

// Wraps a child in a margin-free pane with the given object name; a null child leaves the pane
// empty.
QWidget* paneHolder(const QString& key, QWidget* child, QWidget* parent) {
    auto* pane = new QWidget(parent);
    pane->setObjectName(key);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
    return pane;
}

}  // namespace

ReadingWorkspace::ReadingWorkspace(QWidget* bible, QWidget* note, QWidget* parent)
    : QWidget(parent), _bible(bible), _note(note) {
    setObjectName(QStringLiteral("readingWorkspace"));
    _biblePane = paneHolder(QStringLiteral("readingBiblePane"), bible, this);
    _notesPane = paneHolder(QStringLiteral("readingNotesPane"), note, this);
    _divider = new QWidget(this);
    _divider->setProperty("role", QStringLiteral("divider"));
    _divider->setAttribute(Qt::WA_StyledBackground);
    _divider->setStyleSheet(QString());

    _bar = new QWidget(this);
    _bar->setObjectName(QStringLiteral("readingNoteBar"));
    _bar->setProperty("role", QStringLiteral("note-bar"));
    _bar->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(_bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _toggle = iconButton(note_icon::expandLess, QString(), QStringLiteral("readingBibleToggle"), _bar, 20);
    _toggle->setFixedSize(44, kBarHeight);
    _title = new QLabel(_bar);
    _title->setTextFormat(Qt::PlainText);
    applyFixedFont(_title, 13, 500);
    _close = iconButton(note_icon::close, QString(), QStringLiteral("readingNoteClose"), _bar, 20);
    _close->setFixedSize(44, kBarHeight);
    row->addWidget(_toggle);
    row->addWidget(_title, 1);
    row->addWidget(_close);
    connect(_toggle, &QToolButton::clicked, this, &ReadingWorkspace::toggleBible);
    connect(_close, &QToolButton::clicked, this, &ReadingWorkspace::closeRequested);
    AppCopyScope::follow(this, [this](const AppCopy&) { _applyCopy(); });
    // Without a KeyboardScope nothing relays out on keyboard changes, though _arrange still reads
    // keyboardUp on each resize.
    if (auto* keyboard = KeyboardScope::of(this))
        connect(keyboard, &KeyboardScope::changed, this, &ReadingWorkspace::_arrange);
}

void ReadingWorkspace::setShowBible(bool show) {
    _showBible = show;
    _applyCopy();
    _arrange();
}

// Hands the passage widget out without a parent, so the caller owns it. From then on _arrange
// treats the passage as absent, and the note takes the whole width or height.
QWidget* ReadingWorkspace::takeBible() {
    QWidget* bible = _bible;
    _bible = nullptr;
    if (bible) {
        _biblePane->layout()->removeWidget(bible);
        bible->setParent(nullptr);
    }
    return bible;
}

void ReadingWorkspace::_applyCopy() {
    const AppCopy copy = AppCopyScope::of(this);
    const QString tip = _showBible ? copy.hideBible() : copy.showBible();
    _toggle->setToolTip(tip);
    _toggle->setAccessibleName(tip);
    setIconGlyph(_toggle, _showBible ? note_icon::expandLess : note_icon::book, 20);
    _close->setToolTip(copy.closeNote());
    _close->setAccessibleName(copy.closeNote());
    _title->setText(copy.notes());
}

bool ReadingWorkspace::useSideBySide(int width, int height, bool keyboard) {
    return width >= kSideBySideWidth && height >= (keyboard ? kSideBySideHeightKeyboard : kSideBySideHeight);
}

int ReadingWorkspace::stackedBibleHeight(int height, bool showBible, bool keyboard) {
    if (!showBible) return 0;
    // The passage gets 5/11 of the height below the bar: 660 pixels there give 300. With the
    // keyboard up it must also leave kNoteRoomKeyboard pixels to the note. A result below
    // kMinBible becomes 0.
    double b = 5.0 * (height - kBarHeight) / 11.0;
    if (keyboard) b = std::min(b, static_cast<double>(height - kBarHeight - kNoteRoomKeyboard));
    if (b < kMinBible) return 0;
    return static_cast<int>(b);
}

bool ReadingWorkspace::stackedBarShown(int height, int bibleHeight, bool keyboard) {
    // The bar is hidden only when all three hold: the keyboard is up, no passage is shown, and the
    // height is below kSideBySideHeight.
    return !(keyboard && bibleHeight == 0 && height < kSideBySideHeight);
}

void ReadingWorkspace::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _arrange();
}

void ReadingWorkspace::_arrange() {
    const int w = width();
    const int h = height();
    const bool keyboard = keyboardUp(this);
    _sideBySide = useSideBySide(w, h, keyboard);
    const bool bible = _showBible && _bible;
    if (_sideBySide) {
        // The passage takes 5/11 of the width: at 1100 wide it is 500 pixels, the one-pixel
        // divider sits at x = 500, and the note starts at 501.
        const int bibleWidth = bible ? w * 5 / 11 : 0;
        _biblePane->setVisible(bible);
        _divider->setVisible(bible);
        if (bible) {
            _biblePane->setGeometry(0, 0, bibleWidth, h);
            _divider->setGeometry(bibleWidth, 0, 1, h);
        }
        const int x = bible ? bibleWidth + 1 : 0;
        // Side by side, the bar is hidden whenever the keyboard is up, and the note then starts at
        // the top.
        const bool bar = !keyboard;
        _bar->setVisible(bar);
        if (bar) _bar->setGeometry(x, 0, w - x, kBarHeight);
        const int top = bar ? kBarHeight : 0;
        _notesPane->setGeometry(x, top, w - x, h - top);
        return;
    }
    _divider->hide();
    // Stacked from the top: passage, bar, note. A passage that stackedBibleHeight drops to 0 is
    // hidden.
    const int b = bible ? stackedBibleHeight(h, true, keyboard) : 0;
    _biblePane->setVisible(b > 0);
    if (b > 0) _biblePane->setGeometry(0, 0, w, b);
    const bool bar = stackedBarShown(h, b, keyboard);
    _bar->setVisible(bar);
    if (bar) _bar->setGeometry(0, b, w, kBarHeight);
    const int top = b + (bar ? kBarHeight : 0);
    // max keeps the note's height from going negative when the workspace is shorter than what sits
    // above the note.
    _notesPane->setGeometry(0, top, w, std::max(0, h - top));
}

}  // namespace velorin
