/*
 * Draws the note's tool bar: eight tool buttons in a fixed order, placed by hand rather than by a
 * layout. They sit in one row, or in two rows of four when the bar is too narrow, and the bar's
 * height follows its width through heightForWidth. The buttons write the chosen tool, underline
 * and colour into the shared NoteDraft. The draft's changed signal drives _refresh, which marks
 * the selected buttons and repaints the colour button. The colour button opens a sheet of
 * swatches; a pick or a clear applies the colour, closes the sheet and then gives the focus back
 * to where the writing was.
 */
#include "widgets/notes/note_format_bar.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/app_copy.h"
#include "services/notes/note_session.h"
#include "services/notes/note_text_controller.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"
#include "widgets/app_copy_scope.h"
#include "widgets/notes/note_icons.h"
#include "widgets/overlay.h"
#include "widgets/plain_label.h"

namespace velorin {

namespace {

// Full width of a tool button; a button is never drawn wider than this.
constexpr int kToolWidth = 44;
// Narrower than this, the tools wrap onto two rows.
constexpr int kMinToolWidth = 34;

// Repolishing makes the style sheet re-read the "selected" property. The early return skips that
// work when the state is unchanged.
void setSelected(QToolButton* button, bool selected) {
    if (button->property("selected").toBool() == selected) return;
    button->setProperty("selected", selected);
    button->style()->unpolish(button);
    button->style()->polish(button);
}

QToolButton* toolButton(char16_t glyph, const QString& key, QWidget* parent) {
    QToolButton* button = iconButton(glyph, QString(), key, parent, 22);
    button->setProperty("kind", QStringLiteral("tool"));
    button->setFixedSize(kToolWidth, 40);
    // Tools never take the focus, so a press passes the click focus up to the bar, which hands it
    // on to the text.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The colour button: a circle of the typing colour, or the palette icon without one.
class StyleButton : public QToolButton {
public:
    StyleButton(NoteDraft& draft, QWidget* parent) : QToolButton(parent), _draft(draft) {
        setObjectName(QStringLiteral("note-style"));
        setProperty("kind", QStringLiteral("tool"));
        setFixedSize(kToolWidth, 40);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Without a typing colour, it shows the palette glyph in the icon font at 22 px. With one, it
    // draws the plain button and then a 24 px circle centred on it, whose paint depends on whether
    // the theme is dark. On a 44 by 40 button, that circle starts at (10, 8).
    void paintEvent(QPaintEvent* event) override {
        const auto color = _draft.body().typingStyle().colorValue;
        if (!color) {
            setText(iconText(note_icon::palette));
            QFont font(iconFontFamily());
            font.setPixelSize(22);
            setFont(font);
            QToolButton::paintEvent(event);
            return;
        }
        setText(QString());
        QToolButton::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(
            QColor::fromRgba(static_cast<QRgb>(noteInkPaint(*color, currentTheme().brightness == Brightness::dark))));
        painter.drawEllipse(QRectF((width() - 24) / 2.0, (height() - 24) / 2.0, 24, 24));
    }

private:
    NoteDraft& _draft;
};

// One swatch of the colour sheet.
class ColorDot : public QToolButton {
public:
    ColorDot(qint64 color, bool selected, QWidget* parent) : QToolButton(parent), _color(color), _selected(selected) {
        // The object name carries the colour as eight hex digits, so each swatch has its own name.
        setObjectName(QStringLiteral("note-color-%1").arg(static_cast<quint32>(color), 8, 16, QLatin1Char('0')));
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        setProperty("selected", selected);
        // The style sheet drops the button's own background and border, so only the painted
        // circles show.
        setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF dot((width() - 32) / 2.0, (height() - 32) / 2.0, 32, 32);
        // Every swatch has a ring in the secondary text colour, so that the dark grey one shows
        // on a dark sheet and the light ones on a light sheet.
        painter.setPen(QPen(currentTheme().muted, 2));
        painter.setBrush(QColor::fromRgba(static_cast<QRgb>(_color)));
        // Inset by 1 so the 2 px ring stays inside the 32 px dot. On the 44 px button, the dot
        // spans 6 to 38.
        painter.drawEllipse(dot.adjusted(1, 1, -1, -1));
        if (_selected) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(currentTheme().colors.primary, 3));
            // The selection ring: the dot is grown by 4 on each side, to span 2 to 42, then inset
            // by 1.5 so the 3 px pen stays within the button.
            painter.drawEllipse(dot.adjusted(-4, -4, 4, 4).adjusted(1.5, 1.5, -1.5, -1.5));
        }
    }

private:
    qint64 _color;
    bool _selected;
};

}  // namespace

const std::array<qint64, 5>& NoteFormatBar::swatches() {
    // The fixed order of the colour sheet. A swatch shows as selected only when the typing colour
    // equals one of these values exactly.
    static const std::array<qint64, 5> colors{0xFF2C2C2C, 0xFF8B4513, 0xFFB00020, 0xFF1565C0, 0xFF2E7D32};
    return colors;
}

NoteFormatBar::NoteFormatBar(NoteDraft& draft, std::function<void()> onUndo, std::function<void()> onPhoto,
                             QWidget* parent)
    : QWidget(parent), _draft(draft), _onUndo(std::move(onUndo)), _onPhoto(std::move(onPhoto)) {
    setObjectName(QStringLiteral("note-toolbar"));
    setProperty("role", QStringLiteral("note-toolbar"));
    // A press on a tool gives the click focus to the bar, which hands it to the text (see
    // setTextFocus); without it Qt would hand it to the nearest ancestor that takes clicks, such
    // as the reader's key handler, and the next keys would be lost.
    setFocusPolicy(Qt::ClickFocus);
    // A fixed height that depends on the width: one row or two, as heightForWidth returns.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_StyledBackground);
    // The tools fit the width the bar gets (narrower buttons in a narrow pane) and wrap onto a
    // second row only where even those would not fit: nothing scrolls or is cut off.
    _row = new QWidget(this);
    _row->setProperty("transparent", true);
    _keyboard = toolButton(note_icon::keyboard, QStringLiteral("note-keyboard"), _row);
    _pen = toolButton(note_icon::edit, QStringLiteral("note-pen"), _row);
    _highlighter = toolButton(note_icon::highlighter, QStringLiteral("note-highlighter"), _row);
    _eraser = toolButton(note_icon::eraser, QStringLiteral("note-eraser"), _row);
    _style = new StyleButton(draft, _row);
    _underline = toolButton(note_icon::underline, QStringLiteral("note-underline"), _row);
    _photo = toolButton(note_icon::addPhoto, QStringLiteral("note-photo"), _row);
    _undo = toolButton(note_icon::undo, QStringLiteral("note-undo-ink"), _row);

    connect(_keyboard, &QToolButton::clicked, this, [this] { _draft.setTool(NoteTool::text); });
    connect(_pen, &QToolButton::clicked, this, [this] { _draft.setTool(NoteTool::pen); });
    connect(_highlighter, &QToolButton::clicked, this, [this] { _draft.setTool(NoteTool::highlighter); });
    connect(_eraser, &QToolButton::clicked, this, [this] { _draft.setTool(NoteTool::eraser); });
    connect(_style, &QToolButton::clicked, this, &NoteFormatBar::_showStyle);
    connect(_underline, &QToolButton::clicked, this, [this] {
        // A false answer from underlineAction shows the note-full message.
        if (!_draft.underlineAction()) SnackBar::show(this, AppCopyScope::of(this).noteFull());
    });
    connect(_photo, &QToolButton::clicked, this, [this] {
        if (_onPhoto) _onPhoto();
    });
    connect(_undo, &QToolButton::clicked, this, [this] {
        if (_onUndo) _onUndo();
    });
    connect(&draft, &NoteDraft::changed, this, &NoteFormatBar::_refresh);

    // The callback sets each tool's tooltip and accessible name from the copy it is given.
    AppCopyScope::follow(this, [this](const AppCopy& copy) {
        const std::pair<QToolButton*, QString> tips[] = {
            {_keyboard, copy.typeTool()}, {_pen, copy.penTool()},      {_highlighter, copy.highlightTool()},
            {_eraser, copy.eraserTool()}, {_style, copy.verseColor()}, {_underline, copy.underlineTool()},
            {_photo, copy.photoTool()},   {_undo, copy.undoStroke()}};
        for (const auto& [button, tip] : tips) {
            button->setToolTip(tip);
            button->setAccessibleName(tip);
        }
        // The bar takes the click focus only to pass it on; a screen reader hears its tools.
        QStringList names;
        for (const auto& [button, tip] : tips) names << tip;
        setAccessibleName(names.join(QStringLiteral(", ")));
    });
    // Places the buttons and sets the normal row height before the first show; _refresh then marks
    // the current tool.
    setCompact(false);
    _refresh();
}

void NoteFormatBar::setTextFocus(QWidget* text) { _text = text; }

void NoteFormatBar::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Only passing through: the keys belong to the text.
    if (_text) _text->setFocus(event->reason());
}

void NoteFormatBar::setCompact(bool compact) {
    _compact = compact;
    // The object name is set only in compact mode, for the style sheet to match.
    _row->setObjectName(compact ? QStringLiteral("note-format-compact") : QString());
    // The row height switches between 48 and 40, so the layout has to ask heightForWidth again.
    updateGeometry();
    _placeButtons();
}

namespace {
constexpr int kToolCount = 8;
constexpr int kBarMargin = 4;
// One row when the width inside the 4 px margins gives each of the eight tools at least 34 px.
// Width 300 gives 292 / 8 = 36, so one row; width 270 gives 262 / 8 = 32, so two rows; width 0
// gives two rows.
int rowsFor(int width) { return std::max(0, width - 2 * kBarMargin) / kToolCount >= kMinToolWidth ? 1 : 2; }
}  // namespace

int NoteFormatBar::rows() const { return rowsFor(width()); }
int NoteFormatBar::_rowHeight() const { return _compact ? 40 : 48; }
bool NoteFormatBar::hasHeightForWidth() const { return true; }
int NoteFormatBar::heightForWidth(int width) const { return rowsFor(width) * _rowHeight(); }
// The preferred width fits eight full 44 px tools plus both margins: 360 px.
QSize NoteFormatBar::sizeHint() const { return {kToolCount * kToolWidth + 2 * kBarMargin, _rowHeight()}; }
// A zero minimum width lets narrow widths wrap the tools instead of forcing the bar wider.
QSize NoteFormatBar::minimumSizeHint() const { return {0, _rowHeight()}; }

void NoteFormatBar::_placeButtons() {
    const QToolButton* order[] = {_keyboard, _pen, _highlighter, _eraser, _style, _underline, _photo, _undo};
    constexpr int kButtonHeight = 40;
    const int available = std::max(0, width() - 2 * kBarMargin);
    const int rows = rowsFor(width());
    // Ceiling division: 8 tools in 2 rows gives 4 per row.
    const int perRow = (kToolCount + rows - 1) / rows;
    // The buttons share the width but never exceed 44 px or drop below 1. Width 300 in one row
    // gives 292 / 8 = 36 px each; width 270 in two rows gives 262 / 4 = 65, clamped to 44.
    const int buttonWidth = std::clamp(available / perRow, 1, kToolWidth);
    const int rowHeight = _rowHeight();
    _row->setGeometry(0, 0, width(), height());
    for (int n = 0; n < kToolCount; ++n) {
        auto* button = const_cast<QToolButton*>(order[n]);
        button->setFixedSize(buttonWidth, kButtonHeight);
        // The vertical position is the row index n / perRow times the row height, plus centring: a
        // 40 px button in a 48 px row sits 4 px down.
        button->move(kBarMargin + (n % perRow) * buttonWidth,
                     (n / perRow) * rowHeight + (rowHeight - kButtonHeight) / 2);
    }
}

void NoteFormatBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Positions depend on the width, so every resize places the buttons again.
    _placeButtons();
}

void NoteFormatBar::_refresh() {
    const NoteTool tool = _draft.tool();
    setSelected(_keyboard, tool == NoteTool::text);
    setSelected(_pen, tool == NoteTool::pen);
    setSelected(_highlighter, tool == NoteTool::highlighter);
    setSelected(_eraser, tool == NoteTool::eraser);
    // Underline shows as selected from the typing style, not from the chosen tool.
    setSelected(_underline, _draft.body().typingStyle().underline);
    _style->update();
}

bool NoteFormatBar::event(QEvent* event) {
    // The colour circle's paint depends on the theme's brightness, so a palette change repaints
    // it.
    if (event->type() == QEvent::PaletteChange) _style->update();
    return QWidget::event(event);
}

void NoteFormatBar::_showStyle() {
    const AppCopy copy = AppCopyScope::of(this);
    // Writing goes on where it was once the sheet closes.
    const QPointer<QWidget> writing = QApplication::focusWidget();
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("note-color-sheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    auto* dots = new QHBoxLayout();
    dots->setSpacing(0);
    const auto current = _draft.body().typingStyle().colorValue;
    QList<std::pair<QToolButton*, qint64>> buttons;
    for (qint64 color : swatches()) {
        // Selected only when a typing colour exists and equals this swatch.
        auto* dot = new ColorDot(color, current && *current == color, content);
        dots->addWidget(dot);
        buttons.append({dot, color});
    }
    dots->addStretch(1);
    column->addLayout(dots);
    // A text button led by the colour-reset icon; both parts take the button's primary colour.
    auto* clear = new QPushButton(content);
    clear->setObjectName(QStringLiteral("note-color-clear"));
    clear->setProperty("kind", QStringLiteral("text"));
    clear->setCursor(Qt::PointingHandCursor);
    clear->setAccessibleName(copy.clearInkColor());
    auto* clearRow = new QHBoxLayout(clear);
    clearRow->setContentsMargins(12, 8, 16, 8);
    clearRow->setSpacing(8);
    QLabel* resetIcon = iconLabel(note_icon::colorReset, 20, clear);
    resetIcon->setObjectName(QStringLiteral("note-color-clear-icon"));
    resetIcon->setProperty("role", QStringLiteral("primary"));
    QLabel* clearText = plainLabel(copy.clearInkColor(), 14, 500, clear, "primary");
    clearText->setWordWrap(false);
    for (QLabel* part : {resetIcon, clearText}) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        clearRow->addWidget(part);
    }
    // SetMinimumSize keeps the button at least as wide as the icon plus the text, which does not
    // wrap.
    clearRow->setSizeConstraint(QLayout::SetMinimumSize);
    column->addWidget(clear, 0, Qt::AlignLeft);
    // The sheet may be gone before a handler runs; the QPointer then reads null and dismiss is
    // skipped.
    const QPointer<Sheet> sheet = Sheet::open(this, content, QStringLiteral("note-color-picker"));
    connect(sheet, &Overlay::closed, this, [this, writing] {
        // Deferred by one event-loop turn, so the focus is set after the sheet has finished
        // closing.
        QTimer::singleShot(0, this, [writing] {
            if (writing) writing->setFocus(Qt::OtherFocusReason);
        });
    });
    for (const auto& [dot, color] : buttons) {
        connect(dot, &QToolButton::clicked, this, [this, color = color, sheet] {
            // The colour is applied before the sheet is dismissed; a false answer shows the
            // note-full message.
            const bool applied = _draft.colorAction(color);
            if (sheet) sheet->dismiss();
            if (!applied) SnackBar::show(this, AppCopyScope::of(this).noteFull());
        });
    }
    connect(clear, &QPushButton::clicked, this, [this, sheet] {
        // std::nullopt clears the typing colour; everything else matches the swatch handler.
        const bool applied = _draft.colorAction(std::nullopt);
        if (sheet) sheet->dismiss();
        if (!applied) SnackBar::show(this, AppCopyScope::of(this).noteFull());
    });
}

}  // namespace velorin
