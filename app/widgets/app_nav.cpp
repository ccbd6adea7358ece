/*
 * Builds the home shell's navigation widgets. NavButton paints one destination as an icon glyph in
 * a rounded pill, with its label below it except in the compact style. AppNav lays a row of these
 * buttons out as a bottom bar, or as a scrolling compact or full rail with a menu button on top.
 * AppNav passes each button's click to `select` with that button's index, and the rail menu
 * button's click to `openMenu`. The owner marks the current tab through setCurrent. In the full
 * rail, AppNav watches its buttons for font changes and fits its own width to the widest label
 * word, so setLabels and text-scale changes can widen or narrow it.
 */
#include "widgets/app_nav.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "theme/app_theme.h"
#include "theme/focus_ring.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"
#include "widgets/snack_floor.h"

namespace velorin {

NavButton::NavButton(const NavDestination& destination, Style style, QWidget* parent)
    : QAbstractButton(parent), _destination(destination), _style(style) {
    // The key is "nav-" followed by the destination's name; a destination named "home" becomes
    // "nav-home".
    setObjectName(QStringLiteral("nav-") + destination.name);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it and shows the ring; a press does not take the focus from the page.
    setFocusPolicy(Qt::TabFocus);
    addFocusRing(this, 16);
    // Sets the initial label through setLabel, so the tooltip and accessible name also come from
    // it.
    setLabel(destination.label);
    // Labels grow with the text scale up to 1.3.
    if (style == Style::bar) applyFont(this, 11.5, 500, 1.3, -0.1);
    else applyFont(this, 12, 400, 1.3);
}

// Only a real change repaints. The state is also exposed as the dynamic property "selected".
void NavButton::setSelected(bool selected) {
    if (selected == _selected) return;
    _selected = selected;
    setProperty("selected", selected);
    update();
}

void NavButton::setLabel(const QString& label) {
    _destination.label = label;
    setToolTip(label);
    setAccessibleName(label);
    // The rail's size hint depends on the label's widest word, so a new label must ask the layout
    // for a new size.
    updateGeometry();
    update();
}

// Compact and bar sizes are fixed. The rail's height is the 32 px pill, 8 px, two label lines and
// 12 px. With a line spacing of 16 this gives 32+8+32+12 = 84. Its width is the widest word plus
// 8, but at least 88; a 100 px word gives 108.
QSize NavButton::sizeHint() const {
    const QFontMetrics metrics(font());
    switch (_style) {
    case Style::compact: return {64, 52};
    case Style::bar: return {64, 68};
    case Style::rail: return {std::max(88, _widestWord() + 8), 32 + 8 + 2 * metrics.lineSpacing() + 12};
    }
    // Reached only for a style value outside the three enumerators.
    return {88, 72};
}

// Splits on spaces and skips empty parts, so an empty label measures 0.
int NavButton::_widestWord() const {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& word : _destination.label.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return widest;
}

void NavButton::paintEvent(QPaintEvent*) {
    const ThemeData& theme = currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool bar = _style == Style::bar;
    const QColor iconColor = bar ? (_selected ? theme.bar.selected : theme.bar.unselected)
                                 : (_selected ? theme.rail.selectedIcon : theme.rail.icon);
    const QColor indicator = bar ? theme.bar.indicator : theme.rail.indicator;

    // Compact centres a 48×48 pill. The bar uses a 64 px pill 8 px from the top, and the rail a 56
    // px pill 4 px from the top, both 32 high. A rail 88 wide puts the pill at x = 16.
    QRectF pill;
    if (_style == Style::compact) pill = QRectF((width() - 48) / 2.0, (height() - 48) / 2.0, 48, 48);
    else pill = QRectF((width() - (bar ? 64 : 56)) / 2.0, bar ? 8 : 4, bar ? 64 : 56, 32);
    if (_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(indicator);
        painter.drawRoundedRect(pill, 16, 16);
    } else if (underMouse()) {
        QColor hover = iconColor;
        hover.setAlpha(20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(hover);
        painter.drawRoundedRect(pill, 16, 16);
    }
    QFont iconFont(iconFontFamily());
    iconFont.setPixelSize(26);
    painter.setFont(iconFont);
    painter.setPen(iconColor);
    painter.drawText(pill, Qt::AlignCenter, iconText(_selected ? _destination.selectedIcon : _destination.icon));
    // The compact rail shows icons only.
    if (_style == Style::compact) return;

    QFont labelFont = font();
    labelFont.setWeight(_selected ? QFont::DemiBold : (bar ? QFont::Medium : QFont::Normal));
    painter.setFont(labelFont);
    const QColor labelColor = bar ? (_selected ? theme.bar.selected : theme.bar.unselected)
                                  : (_selected ? theme.rail.selectedLabel.color : theme.rail.label.color);
    painter.setPen(labelColor);
    const QFontMetrics metrics(labelFont);
    // The rail grows with its widest word, so that words are never cut in it.
    const int boxWidth = bar ? width() - 4 : std::max(80, width() - 8);
    const QRectF box((width() - boxWidth) / 2.0, pill.bottom() + 4, boxWidth, height() - pill.bottom() - 4);
    // At most two lines in the rail and one in the bar, cut with an ellipsis.
    QString text = _destination.label;
    if (bar) {
        text = metrics.elidedText(text, Qt::ElideRight, boxWidth);
    } else if (metrics.horizontalAdvance(text) > boxWidth) {
        const QStringList words = text.split(QLatin1Char(' '));
        QString first;
        int i = 0;
        for (; i < words.size(); ++i) {
            const QString next = first.isEmpty() ? words[i] : first + QLatin1Char(' ') + words[i];
            if (metrics.horizontalAdvance(next) > boxWidth && !first.isEmpty()) break;
            first = next;
        }
        const QString rest = words.mid(i).join(QLatin1Char(' '));
        text = metrics.elidedText(first, Qt::ElideRight, boxWidth);
        if (!rest.isEmpty()) text += QLatin1Char('\n') + metrics.elidedText(rest, Qt::ElideRight, boxWidth);
    }
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, text);
}

AppNav::AppNav(Form form, std::vector<NavDestination> destinations, std::function<void(int)> select,
               std::function<void()> openMenu, QWidget* parent)
    : QWidget(parent), _form(form) {
    // Each form gets its own object name, so the bar and the rails can be told apart.
    setObjectName(form == Form::bottomBar ? QStringLiteral("app-bottom-nav") : QStringLiteral("app-nav-rail"));
    const auto style = form == Form::bottomBar ? NavButton::Style::bar
                       : form == Form::compactRail ? NavButton::Style::compact
                                                   : NavButton::Style::rail;
    QBoxLayout* layout = nullptr;
    if (form == Form::bottomBar) {
        markSnackFloor(this);
        layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Matches the bar style's size-hint height of 68.
        setFixedHeight(68);
    } else {
        // The rail scrolls when its content is taller than the window.
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Without this the scroll area would take a Tab stop of its own.
        scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to its buttons, not to the list
        auto* body = new QWidget(scroll);
        body->setProperty("transparent", true);
        layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, form == Form::compactRail ? 4 : 8, 0, 4);
        layout->setSpacing(form == Form::compactRail ? 4 : 12);
        scroll->setWidget(body);
        outer->addWidget(scroll);
        // Matches the compact button's hint width of 64. The full rail's width is set by _fitRail
        // instead.
        if (form == Form::compactRail) setFixedWidth(64);
        auto* menu = iconButton(icon::menu, QStringLiteral("Menu"), QStringLiteral("rail-menu-button"), body);
        connect(menu, &QToolButton::clicked, this, [openMenu] {
            if (openMenu) openMenu();
        });
        _menuButton = menu;
        layout->addWidget(menu, 0, Qt::AlignHCenter);
        if (form == Form::rail) layout->addSpacing(8);
    }
    for (size_t i = 0; i < destinations.size(); ++i) {
        // Buttons belong to the layout's widget: the AppNav itself for the bar, the scroll body
        // for the rails.
        auto* button = new NavButton(destinations[i], style, layout->parentWidget());
        _buttons.push_back(button);
        if (form == Form::bottomBar) layout->addWidget(button, 1);
        else layout->addWidget(button, 0, Qt::AlignHCenter);
        // Only the full rail's width depends on label widths, so only its buttons are watched.
        if (form == Form::rail) button->installEventFilter(this);
        // Each lambda captures its own index by value. A null `select` makes clicks do nothing.
        connect(button, &NavButton::clicked, this, [select, i] {
            if (select) select(static_cast<int>(i));
        });
    }
    // The stretch keeps rail buttons packed at the top instead of spreading over the height.
    if (form != Form::bottomBar) layout->addStretch(1);
    if (form == Form::rail) _fitRail();
}

// Any button's font change refits the rail. The event is then passed on unchanged, so the button
// still handles it.
bool AppNav::eventFilter(QObject* watched, QEvent* event) {
    // A new text size or language changes the words' widths.
    if (event->type() == QEvent::FontChange) _fitRail();
    return QWidget::eventFilter(watched, event);
}

void AppNav::_fitRail() {
    if (_form != Form::rail) return;
    // The floor of 88 matches the smallest rail size hint.
    int width = 88;
    for (const NavButton* button : _buttons) width = std::max(width, button->sizeHint().width());
    // Sets the width only when it differs, so a refit without changes does not trigger a relayout.
    if (minimumWidth() != width || maximumWidth() != width) setFixedWidth(width);
}

void AppNav::setCurrent(int index) {
    // An index outside the buttons, such as -1, leaves every button unselected.
    for (size_t i = 0; i < _buttons.size(); ++i) _buttons[i]->setSelected(static_cast<int>(i) == index);
}

void AppNav::setLabels(const QStringList& labels, const QString& menuTooltip) {
    // Extra labels are ignored. Buttons beyond the list keep their old labels.
    for (size_t i = 0; i < _buttons.size() && i < static_cast<size_t>(labels.size()); ++i)
        _buttons[i]->setLabel(labels[static_cast<int>(i)]);
    // The bar has no menu button, so there the tooltip is dropped.
    if (_menuButton) _menuButton->setToolTip(menuTooltip);
    _fitRail();
}

void AppNav::paintEvent(QPaintEvent*) {
    const ThemeData& theme = currentTheme();
    QPainter painter(this);
    painter.fillRect(rect(), _form == Form::bottomBar ? theme.bar.background : theme.rail.background);
    if (_form == Form::bottomBar) {
        // Elevation 3: a hairline shadow along the top edge.
        QColor shadow(0, 0, 0, theme.brightness == Brightness::light ? 28 : 80);
        painter.fillRect(QRect(0, 0, width(), 1), shadow);
    }
}

}  // namespace velorin
