/*
 * Builds the reader's three bars: the top app bar, the floating verse action bar and the chapter
 * bar. The bars only turn clicks into signals. The reader pushes state back in through setters
 * such as setTranslations, setNoteOpen, setSelection and setSteps, which update texts and glyphs.
 * Texts come from AppCopyScope and are applied again whenever the copy changes. Colours taken from
 * the theme are written as per-widget style sheets and written again on each palette or style
 * change.
 */
#include "widgets/reader/reader_bars.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "theme/app_theme.h"
#include "theme/focus_ring.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"
#include "widgets/app_copy_scope.h"
#include "widgets/cell_keys.h"
#include "widgets/elided_text.h"
#include "widgets/reader_icons.h"
#include "widgets/text_scale.h"

namespace velorin {

namespace {

// The translation accordion never grows wider than this. setTranslations elides its label and
// sizes it against this width.
constexpr int kTranslationButtonWidth = 150;

// Either kind of change may bring a new theme, so either one makes the bars write their colour
// sheets again.
bool isThemeChange(const QEvent* event) {
    return event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange;
}

// Setting a style sheet sends a style change itself: only a real difference is applied.
void setSheet(QWidget* widget, const QString& sheet) {
    // Without the comparison, writing the sheet from changeEvent would raise another style change
    // and write it again without end.
    if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

// A button showing an icon glyph above a short label (the verse action bar). A label too long
// for the button's share of the bar (Mongolian at large text) takes a second line, and is cut
// with an ellipsis only beyond that: never clipped at its sides.
class ActionButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // Tells layouts that the height depends on the width, so they call heightForWidth instead of
    // taking a fixed hint.
    bool hasHeightForWidth() const override { return true; }
    // The height is the inner column's height at this width, never under 56. A label that wraps to
    // a second line makes the column, and so the button, taller.
    int heightForWidth(int width) const override { return std::max(56, layout()->totalHeightForWidth(width)); }
    QSize sizeHint() const override {
        // Before the first layout the width can be tiny. Measuring at no less than 64 px keeps the
        // first hint from assuming a narrow, very tall button.
        const int width = std::max(64, this->width());
        return {64, heightForWidth(width)};
    }
    // A zero minimum width lets the four buttons shrink to equal shares of a narrow bar. The
    // minimum height still follows the wrap at the current width.
    QSize minimumSizeHint() const override { return {0, heightForWidth(std::max(64, width()))}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QPushButton::resizeEvent(event);
        // The height follows the width: the floating bars read the size hint.
        if (event->oldSize().width() != width()) updateGeometry();
    }
};

// Builds one action button with an icon over a label of at most two lines. It hands the label back
// through labelOut, which must be given, and the icon only when iconOut is given, so the caller
// can change them later.
QPushButton* actionButton(char16_t glyph, const QString& key, QLabel** iconOut, ElidedText** labelOut,
                          QWidget* parent) {
    auto* button = new ActionButton(parent);
    button->setObjectName(key);
    button->setProperty("role", QStringLiteral("list-row"));
    // Tab reaches it; a press leaves the focus (and the arrow keys) with the reader.
    button->setFocusPolicy(Qt::TabFocus);
    addFocusRing(button, 8);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // This flag and the heightForWidth override are both needed before layouts will ask the button
    // for its height at a width.
    policy.setHeightForWidth(true);
    button->setSizePolicy(policy);
    auto* column = new QVBoxLayout(button);
    column->setContentsMargins(2, 6, 2, 6);
    column->setSpacing(2);
    QLabel* icon = iconLabel(glyph, 22, button);
    icon->setAlignment(Qt::AlignCenter);
    auto* label = new ElidedText(2, button);
    label->setAlignment(Qt::AlignHCenter);
    applyFont(label, 12, 500, 1.3);
    // The icon and the label let the mouse through, so a press anywhere on the button reaches the
    // button itself.
    for (QWidget* part : std::initializer_list<QWidget*>{icon, label})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(label);
    // When the bar makes the button taller than its content, the stretch takes the spare height,
    // so the icon and the label stay at the top.
    column->addStretch(1);
    if (iconOut) *iconOut = icon;
    *labelOut = label;
    return button;
}

}  // namespace

// ----- App bar -----

ReaderAppBar::ReaderAppBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("reader-app-bar"));
    setProperty("role", QStringLiteral("appbar"));
    setAttribute(Qt::WA_StyledBackground);
    // The height is fixed. Across the row, the passage button is the only item with a stretch
    // factor, so it takes whatever width the other controls leave.
    setFixedHeight(48);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);

    // Starts with the chevron glyph and no tooltip. setPanelToggle swaps the glyph, and
    // _applyTexts sets the tooltip.
    _panelToggle = iconButton(reader_icon::chevronLeft, QString(), QStringLiteral("reader-panel-toggle"), this);
    connect(_panelToggle, &QToolButton::clicked, this, &ReaderAppBar::panelToggleClicked);
    row->addWidget(_panelToggle);

    _translationButton = new QPushButton(this);
    _translationButton->setObjectName(QStringLiteral("translation-accordion"));
    // The maximum width holds until setTranslations gives the button a fixed width from its text.
    _translationButton->setMaximumWidth(kTranslationButtonWidth);
    _translationButton->setMinimumHeight(34);
    _translationButton->setCursor(Qt::PointingHandCursor);
    auto* translationRow = new QHBoxLayout(_translationButton);
    translationRow->setContentsMargins(12, 0, 6, 0);
    translationRow->setSpacing(2);
    _translationLabel = new QLabel(_translationButton);
    _translationLabel->setObjectName(QStringLiteral("translation-current"));
    _translationLabel->setTextFormat(Qt::PlainText);
    applyFixedFont(_translationLabel, 14, 700);
    _translationIcon = iconLabel(reader_icon::expandMore, 20, _translationButton);
    // The inner labels ignore the mouse, so a click on the text still clicks the button.
    for (QLabel* part : {_translationLabel, _translationIcon}) part->setAttribute(Qt::WA_TransparentForMouseEvents);
    translationRow->addWidget(_translationLabel, 1);
    translationRow->addWidget(_translationIcon);
    connect(_translationButton, &QPushButton::clicked, this, &ReaderAppBar::translationsClicked);
    row->addWidget(_translationButton);

    auto* passage = new QPushButton(this);
    passage->setObjectName(QStringLiteral("reader-passage"));
    passage->setProperty("role", QStringLiteral("list-row"));
    passage->setMinimumHeight(40);
    passage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    passage->setCursor(Qt::PointingHandCursor);
    auto* passageRow = new QHBoxLayout(passage);
    passageRow->setContentsMargins(8, 0, 4, 0);
    passageRow->setSpacing(2);
    _passageLabel = new QLabel(passage);
    _passageLabel->setObjectName(QStringLiteral("reader-passage-title"));
    _passageLabel->setTextFormat(Qt::PlainText);
    // The Maximum policy keeps the title no wider than its text, so the drop-down arrow sits right
    // after it and the trailing stretch takes the rest. The 20 px minimum lets the title shrink on
    // a narrow bar.
    _passageLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    _passageLabel->setMinimumWidth(20);
    applyFixedFont(_passageLabel, 20, 600);
    QLabel* dropDown = iconLabel(reader_icon::arrowDropDown, 24, passage);
    for (QLabel* part : {_passageLabel, dropDown}) part->setAttribute(Qt::WA_TransparentForMouseEvents);
    passageRow->addWidget(_passageLabel);
    passageRow->addWidget(dropDown);
    passageRow->addStretch(1);
    connect(passage, &QPushButton::clicked, this, &ReaderAppBar::passageClicked);
    row->addWidget(passage, 1);

    _homeButton = iconButton(reader_icon::home, QStringLiteral("Home"), QStringLiteral("reader-home"), this);
    connect(_homeButton, &QToolButton::clicked, this, &ReaderAppBar::homeClicked);
    row->addWidget(_homeButton);
    _noteButton = iconButton(reader_icon::stickyNote, QString(), QStringLiteral("reader-open-note"), this);
    connect(_noteButton, &QToolButton::clicked, this, &ReaderAppBar::noteClicked);
    row->addWidget(_noteButton);

    _menuButton = iconButton(icon::moreVert, QString(), QStringLiteral("reader-menu"), this);
    // The items are rebuilt each time the menu is about to show. This keeps the read or unread
    // entry in step with _chapterRead and the texts in step with the current copy.
    _menu = new QMenu(_menuButton);
    _menu->setObjectName(QStringLiteral("reader-menu-items"));
    _menuButton->setMenu(_menu);
    _menuButton->setPopupMode(QToolButton::InstantPopup);
    connect(_menu, &QMenu::aboutToShow, this, [this] {
        // menuOpening is emitted before the items are built, so whatever the reader does in
        // response comes first.
        emit menuOpening();
        // Clearing drops the actions of the previous showing. Without it, each showing would add
        // four more.
        _menu->clear();
        const AppCopy copy = AppCopyScope::of(this);
        const std::pair<QString, QString> items[] = {
            {QStringLiteral("chapter"), copy.chooseChapter()},
            {QStringLiteral("book"), copy.chooseBook()},
            {QStringLiteral("copy-chapter"), copy.copyChapter()},
            {QStringLiteral("toggle-read"), _chapterRead ? copy.unmarkChapterRead() : copy.markChapterRead()},
        };
        for (const auto& [value, text] : items) {
            QAction* action = _menu->addAction(text);
            // The toggle item is named "reader-mark-read", and the others "reader-menu-" plus
            // their value, such as "reader-menu-copy-chapter".
            action->setObjectName(value == QLatin1String("toggle-read") ? QStringLiteral("reader-mark-read")
                                                                        : QStringLiteral("reader-menu-") + value);
            // The value is copied into the lambda, so each action emits its own key after the
            // loop's binding has gone.
            connect(action, &QAction::triggered, this, [this, value = value] { emit menuAction(value); });
        }
    });
    row->addWidget(_menuButton);
    // Tab reaches every control; a press leaves the focus (and the arrow keys) with the reader.
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        button->setFocusPolicy(Qt::TabFocus);
        pressOnReturn(button);
    }
    addFocusRing(_translationButton, 17);
    addFocusRing(passage, 8);
    // The tooltips are applied again whenever the copy in this widget's scope changes.
    AppCopyScope::follow(this, [this](const AppCopy&) { _applyTexts(); });
    // The accordion colours are written once here. Later writes come from theme changes and from
    // setTranslationPanelOpen.
    _applyColours();
}

void ReaderAppBar::setTranslations(const QStringList& chipLabels) {
    // Joins the labels as "A +B +C": the first is plain and each later one gets a "+" prefix. For
    // example, {"KJV", "ESV"} gives "KJV +ESV", and an empty list gives empty text.
    QStringList labels;
    for (qsizetype i = 0; i < chipLabels.size(); ++i)
        labels << (i == 0 ? QString() : QStringLiteral("+")) + chipLabels[i];
    _translationsText = labels.join(QLatin1Char(' '));
    // One line, cut with an ellipsis inside the button's 150 px.
    const QFontMetrics metrics = _translationLabel->fontMetrics();
    // The room for text is 150 px less the 12 px left margin, 6 px right margin, 2 px spacing and
    // 20 px icon, which leaves 110 px.
    _translationLabel->setText(
        metrics.elidedText(_translationsText, Qt::ElideRight, kTranslationButtonWidth - 12 - 6 - 2 - 20));
    // The full text stays as a tooltip when it is cut. Next, the button is fixed to the shown
    // text's width plus margins, spacing, icon and 4 px of slack, capped at 150. A 60 px text, for
    // example, gives 12 + 60 + 2 + 20 + 6 + 4 = 104 px.
    _translationLabel->setToolTip(_translationsText);
    // A button's size hint ignores the layout inside it.
    _translationButton->setFixedWidth(
        std::min(kTranslationButtonWidth, 12 + metrics.horizontalAdvance(_translationLabel->text()) + 2 + 20 + 6 + 4));
}

void ReaderAppBar::setTranslationPanelOpen(bool open) {
    _panelOpen = open;
    // An open panel shows the "less" chevron and switches the accordion to the primary colours.
    setIconGlyph(_translationIcon, open ? reader_icon::expandLess : reader_icon::expandMore, 20);
    _applyColours();
}

void ReaderAppBar::setPassageTitle(const QString& title) { _passageLabel->setText(title); }

void ReaderAppBar::setNoteOpen(bool open) {
    _noteOpen = open;
    // Drawn selected (on the primary container) while the note pane is open.
    _noteButton->setProperty("kind", open ? QStringLiteral("tool") : QStringLiteral("icon"));
    _noteButton->setProperty("selected", open);
    // Changing a dynamic property does not restyle the widget by itself. Unpolishing and polishing
    // makes the style sheet read kind and selected again.
    _noteButton->style()->unpolish(_noteButton);
    _noteButton->style()->polish(_noteButton);
    // The note button's tooltip switches between closing and opening the note.
    _applyTexts();
}

// The menu button is the last control made in the row, and so the row's last Tab stop.
QWidget* ReaderAppBar::lastControl() const { return _menuButton; }
QWidget* ReaderAppBar::translationButton() const { return _translationButton; }

void ReaderAppBar::setPanelToggle(bool visible, bool panelHidden) {
    _panelHidden = panelHidden;
    // Whether the toggle shows and which glyph it carries are set independently. The tooltip
    // follows panelHidden even while the toggle is hidden.
    _panelToggle->setVisible(visible);
    setIconGlyph(_panelToggle, panelHidden ? reader_icon::sidebar : reader_icon::chevronLeft, 24);
    _applyTexts();
}

void ReaderAppBar::_applyTexts() {
    const AppCopy copy = AppCopyScope::of(this);
    _noteButton->setToolTip(_noteOpen ? copy.closeNote() : copy.openNoteHere());
    _menuButton->setToolTip(copy.menu());
    _homeButton->setToolTip(copy.home());
    _panelToggle->setToolTip(_panelHidden ? copy.showBookList() : copy.hideBookList());
}

void ReaderAppBar::_applyColours() {
    const ThemeData& theme = currentTheme();
    // While the translation panel is open the accordion is filled with primary and inked with
    // onPrimary, otherwise with the secondary container pair.
    const QColor fill = _panelOpen ? theme.colors.primary : theme.colors.secondaryContainer;
    const QColor ink = _panelOpen ? theme.colors.onPrimary : theme.colors.onSecondaryContainer;
    // Both rules select by the button's object name, so the ink reaches the labels inside this
    // button and no others.
    setSheet(_translationButton,
             QStringLiteral("QPushButton#translation-accordion { background: %1; border: none; border-radius: 17px; }"
                            "QPushButton#translation-accordion QLabel { color: %2; }")
                 .arg(cssColor(fill), cssColor(ink)));
}

void ReaderAppBar::changeEvent(QEvent* event) {
    // The base handler runs first, then the sheet is written from the theme now in effect.
    QWidget::changeEvent(event);
    if (isThemeChange(event)) _applyColours();
}

// ----- Verse action bar -----

ReaderActionBar::ReaderActionBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("verse-actions"));
    setProperty("role", QStringLiteral("card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 4, 8, 4);
    column->setSpacing(0);
    // The top row holds the selection count, which takes all spare width, and the clear button at
    // its end.
    auto* countRow = new QHBoxLayout();
    _count = new QLabel(this);
    _count->setObjectName(QStringLiteral("verse-selected-count"));
    applyFont(_count, 14, 600, 1.3);
    countRow->addWidget(_count, 1);
    _clear = iconButton(icon::close, QStringLiteral("Clear"), QStringLiteral("verse-clear-selection"), this);
    _clear->setFocusPolicy(Qt::TabFocus);
    connect(_clear, &QToolButton::clicked, this, &ReaderActionBar::clearClicked);
    countRow->addWidget(_clear);
    column->addLayout(countRow);
    auto* actions = new QHBoxLayout();
    actions->setSpacing(4);
    // Receives the add-note icon only because actionButton asks for somewhere to put it. It is not
    // kept.
    QLabel* noteIcon = nullptr;
    // The copy and colour buttons pass no icon slot because their glyphs never change. The
    // bookmark button keeps its icon so setSelection can swap it.
    auto* copy = actionButton(reader_icon::contentCopy, QStringLiteral("verse-copy"), nullptr, &_copyLabel, this);
    auto* bookmark =
        actionButton(reader_icon::bookmarkAdd, QStringLiteral("verse-bookmark"), &_bookmarkIcon, &_bookmarkLabel, this);
    auto* colour =
        actionButton(reader_icon::formatColorFill, QStringLiteral("verse-color"), nullptr, &_colourLabel, this);
    _noteAction = actionButton(reader_icon::noteAdd, QStringLiteral("verse-add-note"), &noteIcon, &_noteLabel, this);
    // With Expanding policies and no stretch factors, the four buttons share the row's width
    // evenly.
    for (QPushButton* action : {copy, bookmark, colour, _noteAction}) actions->addWidget(action);
    column->addLayout(actions);
    connect(copy, &QPushButton::clicked, this, &ReaderActionBar::copyClicked);
    connect(bookmark, &QPushButton::clicked, this, &ReaderActionBar::bookmarkClicked);
    connect(colour, &QPushButton::clicked, this, &ReaderActionBar::colourClicked);
    connect(_noteAction, &QPushButton::clicked, this, &ReaderActionBar::addToNoteClicked);
    AppCopyScope::follow(this, [this](const AppCopy&) { _applyTexts(); });
}

void ReaderActionBar::setSelection(int count, bool allBookmarked) {
    _selected = count;
    // Both values are stored before _applyTexts runs, because that method reads them for the count
    // text and the bookmark label.
    _allBookmarked = allBookmarked;
    _applyTexts();
    // When every selected verse is already bookmarked, the glyph and label offer removal.
    // Otherwise they offer adding.
    setIconGlyph(_bookmarkIcon, allBookmarked ? reader_icon::bookmarkRemove : reader_icon::bookmarkAdd, 22);
}

void ReaderActionBar::_applyTexts() {
    const AppCopy copy = AppCopyScope::of(this);
    _clear->setToolTip(copy.clearSelection());
    _copyLabel->setText(copy.copyVerse());
    _colourLabel->setText(copy.verseColor());
    _noteLabel->setText(copy.addToNote());
    // The count goes to the copy, which words it, so the text changes with the number as well as
    // the language.
    _count->setText(copy.selectedCount(_selected));
    _bookmarkLabel->setText(_allBookmarked ? copy.removeBookmark() : copy.bookmark());
}

// ----- Chapter bar -----

ReaderChapterBar::ReaderChapterBar(ProfileService& profiles, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("reader-chapter-bar"));
    // The page property gives the bar the same style-sheet background as pages built by
    // buildPageFrame.
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(52);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    _nav = new QFrame(this);
    _nav->setObjectName(QStringLiteral("reader-chapter-nav"));
    auto* navRow = new QHBoxLayout(_nav);
    navRow->setContentsMargins(4, 0, 4, 0);
    navRow->setSpacing(4);
    _prev =
        iconButton(reader_icon::chevronLeft, QStringLiteral("Previous"), QStringLiteral("bible-prev-chapter"), _nav);
    // Made in the order they are seen, which is the order Tab takes.
    auto* scale = new TextScaleButtons(profiles, _nav);
    scale->setFixedTextSize();
    _next = iconButton(icon::chevronRight, QStringLiteral("Next"), QStringLiteral("bible-next-chapter"), _nav);
    // Tab focus only: a click on previous or next leaves the keyboard focus where it was.
    for (QToolButton* button : {_prev, _next}) {
        button->setFocusPolicy(Qt::TabFocus);
        pressOnReturn(button);
    }
    navRow->addWidget(_prev);
    navRow->addWidget(scale);
    navRow->addWidget(_next);
    // Equal stretches on both sides keep the navigation pill centred in the bar.
    row->addStretch(1);
    row->addWidget(_nav);
    row->addStretch(1);
    connect(_prev, &QToolButton::clicked, this, &ReaderChapterBar::previousClicked);
    connect(_next, &QToolButton::clicked, this, &ReaderChapterBar::nextClicked);
    // The tooltips of both steps are applied again with each new copy.
    AppCopyScope::follow(this, [this](const AppCopy& copy) {
        _prev->setToolTip(copy.previous());
        _next->setToolTip(copy.next());
    });
    _applyColours();
}

void ReaderChapterBar::setSteps(bool canGoBack, bool canGoForward) {
    // Disabled buttons take neither clicks nor Tab, so where stepping stops is decided only by the
    // reader through this call.
    _prev->setEnabled(canGoBack);
    _next->setEnabled(canGoForward);
}

void ReaderChapterBar::_applyColours() {
    setSheet(_nav, QStringLiteral("QFrame#reader-chapter-nav { background: %1; border-radius: 22px; }")
                       .arg(cssColor(currentTheme().colors.surfaceContainerHighest)));
}

void ReaderChapterBar::changeEvent(QEvent* event) {
    // The base handler runs first, then the pill's background is written from the current theme.
    QWidget::changeEvent(event);
    if (isThemeChange(event)) _applyColours();
}

}  // namespace velorin
