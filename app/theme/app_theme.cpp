/*
 * Builds the light and dark looks from fixed 0xAARRGGBB colours, with small builders for text
 * styles, the rail and the bottom bar. A look is turned into a QPalette and into a style sheet
 * whose @-tokens are replaced by rgba() literals. The look in force lives in a file-static copy
 * that starts as the light look; setCurrentTheme overwrites it and currentTheme hands out a
 * reference to it. Highlight colours, the verse selection colour, the Bible text styles and the
 * font families sit beside the looks and do not read the current look.
 */
#include "theme/app_theme.h"

namespace velorin {
namespace {

// The alpha is in the top byte, so 0xFF062E62 is fully opaque and a value such as 0x00062E62 would
// be fully transparent.
QColor argb(quint32 value) { return QColor::fromRgba(value); }

// The parameters come in a different order from the fields of TextStyle; the braces follow the
// struct's order (size, weight, lineHeight, color, letterSpacing). Leaving out lineHeight leaves
// it empty, and leaving out letterSpacing makes it 0.
TextStyle style(double size, int weight, QColor color, std::optional<double> lineHeight = std::nullopt,
                double letterSpacing = 0) {
    return TextStyle{size, weight, lineHeight, std::move(color), letterSpacing};
}

// The design system's type scale (third generation), used as is by the dark look.
TextTheme baseTextTheme(const QColor& color) {
    // Every role gets the one colour passed in, and no role gets a line height. The 14 px body
    // style has 0.25 px letter spacing.
    TextTheme t;
    t.displayLarge = style(57, 400, color);
    t.displayMedium = style(45, 400, color);
    t.displaySmall = style(36, 400, color);
    t.headlineLarge = style(32, 400, color);
    t.headlineMedium = style(28, 400, color);
    t.headlineSmall = style(24, 400, color);
    t.titleLarge = style(22, 400, color);
    t.titleMedium = style(16, 500, color, std::nullopt, 0.15);
    t.titleSmall = style(14, 500, color, std::nullopt, 0.1);
    t.bodyLarge = style(16, 400, color, std::nullopt, 0.5);
    t.bodyMedium = style(14, 400, color, std::nullopt, 0.25);
    t.bodySmall = style(12, 400, color, std::nullopt, 0.4);
    t.labelLarge = style(14, 500, color, std::nullopt, 0.1);
    t.labelMedium = style(12, 500, color, std::nullopt, 0.5);
    t.labelSmall = style(11, 500, color, std::nullopt, 0.5);
    return t;
}

TextTheme lightTextTheme() {
    const QColor ink = argb(0xFF16213A);
    // Ten roles are overridden. The five it leaves alone (displaySmall, headlineSmall, titleSmall,
    // labelMedium, labelSmall) keep the base scale in ink. Because style() defaults the spacing to
    // 0, an override also drops the base spacing: titleMedium goes from 0.15 px to 0, and
    // bodyLarge goes from 0.5 px to 0 while gaining a 1.6 line height.
    TextTheme t = baseTextTheme(ink);
    t.displayLarge = style(32, 300, ink);
    t.displayMedium = style(28, 300, ink);
    t.headlineLarge = style(24, 500, ink);
    t.headlineMedium = style(20, 500, ink);
    t.titleLarge = style(18, 500, ink);
    t.titleMedium = style(16, 500, ink);
    t.bodyLarge = style(16, 400, ink, 1.6);
    t.bodyMedium = style(14, 400, ink, 1.5);
    // The only role in the light scale whose colour is not ink.
    t.bodySmall = style(12, 400, argb(0xFF4A5568));
    t.labelLarge = style(14, 500, ink);
    return t;
}

// iconSize is not written, so it keeps the struct's default of 26. The arguments run background,
// unselected, selected, indicator, which is not the order navigationBar takes them in.
NavigationRailTheme railTheme(QColor background, QColor unselected, QColor selected, QColor indicator) {
    NavigationRailTheme r;
    r.background = background;
    r.label = style(12, 400, unselected);
    r.selectedLabel = style(12, 600, selected);
    r.icon = unselected;
    r.selectedIcon = selected;
    r.indicator = indicator;
    return r;
}

// Initialised when the program starts, so painters that read currentTheme() before the root picks
// a look get the light one.
ThemeData gCurrent = AppTheme::lightTheme();

}  // namespace

// Assigns every colour role and every look field, so no member is left as a default, invalid
// QColor.
ThemeData AppTheme::lightTheme() {
    ThemeData t;
    t.brightness = Brightness::light;
    auto& c = t.colors;
    c.primary = argb(0xFF062E62);
    c.onPrimary = Qt::white;
    c.primaryContainer = argb(0xFFDDEFFD);
    c.onPrimaryContainer = argb(0xFF062E62);
    c.secondary = argb(0xFF1F6FB2);
    c.onSecondary = Qt::black;
    c.secondaryContainer = argb(0xFFDDEFFD);
    c.onSecondaryContainer = argb(0xFF062E62);
    c.tertiary = argb(0xFF8ACEFF);
    c.error = argb(0xFFB00020);
    c.onError = Qt::white;
    c.surface = argb(0xFFFDF8F0);
    c.onSurface = argb(0xFF16213A);
    c.surfaceContainerHighest = argb(0xFFF7F1E3);
    c.outline = argb(0xFFE6DDCB);
    c.background = Qt::white;
    c.onBackground = Qt::black;
    t.text = lightTextTheme();
    t.pageBackground = argb(0xFFFDF8F0);
    // A copy of the value, not a link: changing pageBackground after this line would not move the
    // app bar with it.
    t.appBarBackground = t.pageBackground;
    t.appBarForeground = argb(0xFF16213A);
    t.divider = argb(0xFFE6DDCB);
    t.muted = argb(0xFF7D8797);
    t.card = Qt::white;
    t.cardBorder = argb(0xFFE6DDCB);
    t.fieldFill = argb(0xFFF7F1E3);
    t.snackBackground = argb(0xFF16213A);
    t.snackForeground = Qt::white;
    t.sliderActive = argb(0xFF062E62);
    t.sliderInactive = argb(0xFFE9E0CC);
    t.badge = argb(0xFFF1E8D6);
    // Rail order: background, unselected, selected, indicator. The bar below takes background,
    // indicator, selected, unselected, so the same colours appear in a different order.
    t.rail = railTheme(Qt::white, argb(0xFF7D8797), argb(0xFF062E62), argb(0xFFEAF5FF));
    t.bar = navigationBar(Qt::white, argb(0xFFEAF5FF), argb(0xFF062E62), argb(0xFF7D8797));
    return t;
}

ThemeData AppTheme::darkTheme() {
    ThemeData t;
    t.brightness = Brightness::dark;
    auto& c = t.colors;
    c.primary = argb(0xFF9FD6FB);
    c.onPrimary = argb(0xFF062E62);
    c.primaryContainer = argb(0xFF16345F);
    c.onPrimaryContainer = argb(0xFF9FD6FB);
    c.secondary = argb(0xFF8ACEFF);
    c.onSecondary = Qt::black;
    // Design-system defaults of a dark scheme for the roles the look leaves open.
    c.secondaryContainer = argb(0xFF4A4458);
    c.onSecondaryContainer = argb(0xFFE8DEF8);
    c.tertiary = argb(0xFFEFB8C8);
    c.error = argb(0xFFCF6679);
    c.onError = Qt::black;
    c.surface = argb(0xFF0E1626);
    c.onSurface = argb(0xFFEAF0F7);
    c.surfaceContainerHighest = argb(0xFF1A2436);
    c.outline = argb(0xFF33415A);
    c.background = argb(0xFF121212);
    c.onBackground = Qt::white;
    // Unlike the light look, dark uses the base scale untouched, with every role drawn in
    // onSurface.
    t.text = baseTextTheme(c.onSurface);
    t.pageBackground = argb(0xFF0E1626);
    t.appBarBackground = t.pageBackground;
    t.appBarForeground = argb(0xFFEAF0F7);
    t.divider = argb(0xFF26324A);
    t.muted = argb(0xFF9AA6B8);
    t.card = argb(0xFF131D30);
    t.cardBorder = argb(0xFF26324A);
    t.fieldFill = argb(0xFF1A2436);
    t.snackBackground = argb(0xFFEAF0F7);
    t.snackForeground = argb(0xFF0E1626);
    // Takes the primary value set above; sliderActive would not follow a later change to
    // c.primary.
    t.sliderActive = c.primary;
    t.sliderInactive = argb(0xFF33415A);
    t.badge = c.surfaceContainerHighest;
    t.rail = railTheme(argb(0xFF131D30), argb(0xFF9AA6B8), argb(0xFF9FD6FB), argb(0xFF16345F));
    t.bar = navigationBar(argb(0xFF131D30), argb(0xFF16345F), argb(0xFF9FD6FB), argb(0xFF9AA6B8));
    return t;
}

// height, elevation and iconSize are written with the same values as the struct defaults. Both
// labels are 11.5 px with a 1.1 line height and -0.1 px spacing, and only the weight and colour
// differ: 500 in the unselected colour, 600 in the selected one.
NavigationBarTheme AppTheme::navigationBar(const QColor& background, const QColor& indicator, const QColor& selected,
                                           const QColor& unselected) {
    NavigationBarTheme bar;
    bar.height = 68;
    bar.elevation = 3;
    bar.background = background;
    bar.indicator = indicator;
    bar.selected = selected;
    bar.unselected = unselected;
    bar.label = style(11.5, 500, unselected, 1.1, -0.1);
    bar.selectedLabel = style(11.5, 600, selected, 1.1, -0.1);
    bar.iconSize = 26;
    return bar;
}

// The names are compared exactly, case included, so "Green", an empty name or an unknown name all
// get the yellow pair. For "blue" in the dark look the result is 0xFF0D47A1.
QColor AppTheme::getHighlightColor(const QString& name, Brightness brightness) {
    const bool dark = brightness == Brightness::dark;
    if (name == QLatin1String("green")) return argb(dark ? 0xFF125A28 : 0xFFC8E6C9);
    if (name == QLatin1String("blue")) return argb(dark ? 0xFF0D47A1 : 0xFFBBDEFB);
    if (name == QLatin1String("pink")) return argb(dark ? 0xFF880E4F : 0xFFF8BBD9);
    if (name == QLatin1String("orange")) return argb(dark ? 0xFF6D3B00 : 0xFFFFE0B2);
    return argb(dark ? 0xFF644A00 : 0xFFFFF9C4);  // yellow and any other name
}

// Each look's selection is its primary colour made translucent. The light look uses 0xFF062E62 at
// 0.15 alpha, which is about 38 of 255, and the dark look uses 0xFF9FD6FB at 0.3, about 77 of 255.
QColor AppTheme::verseSelection(Brightness brightness) {
    QColor color = argb(brightness == Brightness::dark ? 0xFF9FD6FB : 0xFF062E62);
    color.setAlphaF(brightness == Brightness::dark ? 0.3f : 0.15f);
    return color;
}

// Starts from a default palette and sets the same roles in the Active, Inactive and Disabled
// groups, so focus changes do not recolour widgets.
QPalette AppTheme::palette(const ThemeData& t) {
    QPalette p;
    const auto& c = t.colors;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, t.pageBackground);
        p.setColor(group, QPalette::WindowText, c.onSurface);
        p.setColor(group, QPalette::Base, t.card);
        p.setColor(group, QPalette::AlternateBase, c.surfaceContainerHighest);
        p.setColor(group, QPalette::Text, c.onSurface);
        p.setColor(group, QPalette::Button, t.pageBackground);
        p.setColor(group, QPalette::ButtonText, c.onSurface);
        p.setColor(group, QPalette::Highlight, c.primary);
        p.setColor(group, QPalette::HighlightedText, c.onPrimary);
        p.setColor(group, QPalette::ToolTipBase, t.snackBackground);
        p.setColor(group, QPalette::ToolTipText, t.snackForeground);
        p.setColor(group, QPalette::PlaceholderText, t.muted);
        p.setColor(group, QPalette::Link, c.primary);
        p.setColor(group, QPalette::Mid, t.divider);
        p.setColor(group, QPalette::Light, c.surfaceContainerHighest);
        p.setColor(group, QPalette::Dark, c.outline);
    }
    // These three lines must come after the loop, or the loop would overwrite them with onSurface.
    // They make disabled text draw in the muted colour.
    p.setColor(QPalette::Disabled, QPalette::WindowText, t.muted);
    p.setColor(QPalette::Disabled, QPalette::Text, t.muted);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, t.muted);
    return p;
}

// Alpha is written as an integer from 0 to 255, as Qt style sheets read it. For example, the light
// hover colour becomes "rgba(6,46,98,20)".
QString cssColor(const QColor& color) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

// The template names colours as @-tokens, and each token is swapped for its rgba() literal by
// plain text replacement. A token that has no entry in the table would be left in the sheet
// unchanged.
QString AppTheme::styleSheet(const ThemeData& t) {
    const auto& c = t.colors;
    QString css = QStringLiteral(R"(
QWidget { color: @onSurface; }
QWidget[page="true"] { background: @page; }
QDialog, QMenu { background: @page; color: @onSurface; }
QDialog { border: 1px solid @outline; }
QMenu { border: 1px solid @outline; border-radius: 8px; padding: 4px 0; }
QMenu::item { padding: 8px 24px; background: transparent; }
QMenu::item:selected { background: @hover; }
QPushButton[kind="menu-danger"] { background: transparent; color: @error; border: none; text-align: left; padding: 8px 24px; }
QPushButton[kind="menu-danger"]:hover { background: @hover; }
QWidget[role="sheet-handle"] { background: @outline; border-radius: 2px; }
QDialog QLabel { color: @onSurface; }
QWidget[role="appbar"] { background: @appbar; }
QLabel[role="appbar-title"] { color: @appbarFg; }
QLabel[role="muted"] { color: @muted; }
QLabel[role="primary"] { color: @primary; }
QLabel[role="primary"]:disabled { color: @muted; }
QLabel[role="disabled"] { color: @disabled; }
QLabel[role="error-icon"] { color: #F44336; }
QLabel[role="link"] { color: @primary; }
QWidget[role="divider"] { background: @divider; border: none; }
QLabel[role="error"] { color: @error; }
QPushButton[kind="danger-text"] { background: transparent; color: @error; border: none; border-radius: 12px; padding: 8px 16px; }
QPushButton[kind="danger-text"]:hover { background: @hover; }
QFrame[role="card"] { background: @card; border: 1px solid @cardBorder; border-radius: 12px; }
QWidget[role="drawer-header"] { background: @primaryContainer; }
QWidget[role="drawer-header"] QLabel, QWidget[role="drawer-header"] velorin--ElidedText { color: @onPrimaryContainer; }
QFrame[role="summary-card"] { background: @primaryContainer; border: none; border-radius: 16px; }
QFrame[role="summary-card"] QLabel { color: @onPrimaryContainer; }
QLabel[role="section"] { color: @primary; }
QScrollArea, QScrollArea > QWidget > QWidget[transparent="true"] { background: transparent; border: none; }
QListView[role="item-list"] { background: transparent; border: none; }
QPushButton[kind="filled"] { background: @primary; color: @onPrimary; border: none; border-radius: 12px; padding: 12px 24px; }
QPushButton[kind="filled"]:hover { background: @primaryHover; }
QPushButton[kind="filled"]:disabled { background: @outline; color: @muted; }
QPushButton[kind="danger"] { background: @error; color: @onError; border: none; border-radius: 12px; padding: 8px 16px; }
QPushButton[kind="text"] { background: transparent; color: @primary; border: none; border-radius: 12px; padding: 8px 16px; }
QPushButton[kind="text"]:hover { background: @hover; }
QPushButton[kind="outlined"] { background: transparent; color: @primary; border: 1px solid @primary; border-radius: 12px; padding: 12px 24px; }
QPushButton[kind="outlined"]:hover { background: @hover; }
QPushButton[kind="outlined"]:disabled { color: @muted; border: 1px solid @outline; }
QPushButton[kind="text"]:disabled { color: @muted; }
QToolButton[kind="icon"] { background: transparent; color: @onSurface; border: none; border-radius: 20px; padding: 6px; }
QToolButton[kind="icon"]:hover { background: @hover; }
QToolButton[kind="icon"]:disabled { color: @disabled; }
QToolButton[kind="icon"]::menu-indicator { image: none; width: 0; }
QToolButton[kind="text-scale"] { background: transparent; color: @onSurface; border: none; border-radius: 18px; padding: 4px 8px; }
QToolButton[kind="text-scale"]:hover { background: @hover; }
QToolButton[kind="text-scale"]:disabled { color: @disabled; }
QLineEdit { background: @field; color: @onSurface; border: 1px solid @cardBorder; border-radius: 12px; padding: 12px 16px; }
QComboBox { background: @field; color: @onSurface; border: 1px solid @cardBorder; border-radius: 8px; padding: 8px 12px; }
QComboBox QAbstractItemView { background: @page; color: @onSurface; border: 1px solid @outline; selection-background-color: @hover; selection-color: @onSurface; }
QLineEdit:focus { border: 2px solid @primary; padding: 11px 15px; }
QComboBox[arrow="glyph"] { padding-right: 40px; }
QComboBox::drop-down { border: none; width: 36px; background: transparent; }
QComboBox::down-arrow { image: none; width: 0; height: 0; }
QAbstractSpinBox { background: @field; color: @onSurface; border: 1px solid @cardBorder; border-radius: 12px; padding: 8px 12px; selection-background-color: @primary; selection-color: @onPrimary; }
QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { width: 0; border: none; }
QAbstractButton[role="list-row"] { background: transparent; border: none; text-align: left; }
QAbstractButton[role="list-row"]:hover { background: @hover; }
QWidget#snack-bar QLabel { color: @snackFg; }
QWidget[role="sheet"] { background: @page; border-top-left-radius: 16px; border-top-right-radius: 16px; }
QWidget[role="drawer"] { background: @page; }
QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }
QScrollBar::handle:vertical { background: @outline; border-radius: 4px; min-height: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; }
QScrollBar::handle:horizontal { background: @outline; border-radius: 4px; min-width: 32px; }
QPushButton[kind="segment"] { background: transparent; color: @onSurface; border: 1px solid @outline; padding: 6px 12px; }
QPushButton[kind="segment"]:checked { background: @primaryContainer; color: @onPrimaryContainer; }
QPushButton[segment="first"] { border-top-left-radius: 14px; border-bottom-left-radius: 14px; }
QPushButton[segment="last"] { border-top-right-radius: 14px; border-bottom-right-radius: 14px; }
QPushButton[segment="single"] { border-radius: 14px; }
QPushButton[role="list-row"] { background: transparent; border: none; text-align: left; padding: 0; }
QPushButton[role="list-row"]:hover { background: @hover; }
QPushButton[role="list-row"]:pressed { background: @hover; }
QPushButton[role="list-row-static"] { background: transparent; border: none; text-align: left; padding: 0; }
QPushButton[role="profile-card"] { background: @card; border: 1px solid @cardBorder; border-radius: 12px; text-align: left; }
QPushButton[role="profile-card"]:hover { border: 1px solid @primary; }
QLabel[role="on-primary"] { color: @onPrimary; }
QTabBar::tab { background: transparent; color: @muted; border: none; border-bottom: 2px solid transparent; padding: 12px 16px; }
QTabBar::tab:selected { color: @primary; border-bottom: 2px solid @primary; }
QToolButton[kind="tool"] { background: transparent; color: @onSurface; border: none; border-radius: 12px; }
QToolButton[kind="tool"]:hover { background: @hover; }
QToolButton[kind="tool"][selected="true"] { background: @primaryContainer; color: @onPrimaryContainer; }
QWidget[role="note-toolbar"] { background: @page; border-bottom: 1px solid @divider; }
QWidget[role="note-bar"] { background: @surfaceContainer; }
QFrame[role="note-card"] { background: @card; border: 1px solid @cardBorder; border-radius: 12px; }
QFrame[role="note-card"]:hover { border: 1px solid @primary; }
QLabel[role="verse-chip"] { background: @primaryContainer; color: @onPrimaryContainer; border-radius: 8px; padding: 2px 8px; }
QPushButton[role="verse-chip"] { background: @primaryContainer; color: @onPrimaryContainer; border: none; border-radius: 8px; padding: 4px 10px; }
QPushButton[kind="fab"] { background: @primaryContainer; color: @onPrimaryContainer; border: none; border-radius: 16px; padding: 14px 20px; }
QPushButton[kind="fab"] QLabel { color: @onPrimaryContainer; background: transparent; }
QPushButton[kind="fab"]:hover { background: @primaryHover; }
QToolTip { background: @snackBg; color: @snackFg; border: none; padding: 4px 8px; }
)");
    // Hover is primary at alpha 20 of 255, a faint tint over whatever is underneath. The disabled
    // colour is onSurface at alpha 90.
    QColor hover = c.primary;
    hover.setAlpha(20);
    QColor disabled = c.onSurface;
    disabled.setAlpha(90);
    // Moves primary toward a middle tone. Light's dark navy is brightened by 40%, and dark's pale
    // blue is dimmed by about 10%.
    const QColor primaryHover = t.brightness == Brightness::light ? c.primary.lighter(140) : c.primary.darker(110);
    // The order matters because replace() matches substrings. Each long token must come before its
    // shorter prefix: @primaryContainer and @primaryHover before @primary, @onPrimaryContainer
    // before @onPrimary, @appbarFg before @appbar, and @cardBorder before @card. If @primary ran
    // first, "@primaryHover" would turn into "rgba(…)Hover".
    const std::pair<const char*, QColor> vars[] = {
        {"@primaryContainer", c.primaryContainer}, {"@onPrimaryContainer", c.onPrimaryContainer},
        {"@primaryHover", primaryHover}, {"@primary", c.primary}, {"@onPrimary", c.onPrimary},
        {"@onSurface", c.onSurface}, {"@onError", c.onError}, {"@error", c.error},
        {"@page", t.pageBackground}, {"@appbarFg", t.appBarForeground}, {"@appbar", t.appBarBackground},
        {"@muted", t.muted}, {"@divider", t.divider}, {"@cardBorder", t.cardBorder}, {"@card", t.card},
        {"@field", t.fieldFill}, {"@outline", c.outline}, {"@hover", hover}, {"@disabled", disabled},
        {"@snackBg", t.snackBackground}, {"@snackFg", t.snackForeground},
        {"@surfaceContainer", c.surfaceContainerHighest},
    };
    // Each token is replaced at every place it occurs, and the entries are applied in the table's
    // order. The rgba() text that goes in holds no '@', so a later entry never matches inside an
    // earlier result.
    for (const auto& [name, color] : vars) css.replace(QLatin1String(name), cssColor(color));
    return css;
}

// Returns a reference to the single static copy. Because setCurrentTheme assigns into that same
// object, a reference taken earlier shows the new look from then on.
const ThemeData& currentTheme() { return gCurrent; }
void setCurrentTheme(const ThemeData& theme) { gCurrent = theme; }

TextStyle AppTextStyles::sectionHeading(double s) { return style(1.1 * s, 600, argb(0xFF16213A), 2.0); }
TextStyle AppTextStyles::verseNumber(double s) { return style(0.7 * s, 600, argb(0xFF2F6CA8), 1.8); }
TextStyle AppTextStyles::verseText(double s) { return style(s, 400, argb(0xFF16213A), 1.8, 0.2); }

// The families are listed in order of precedence, Latin first and the colour emoji font last.
QStringList appFontFamilies() {
    // Emoji in names come from the colour font before any plain fallback.
    return {QStringLiteral("Roboto"), QStringLiteral("Noto Sans CJK KR"), QStringLiteral("Noto Sans"),
            QStringLiteral("Noto Color Emoji")};
}

}  // namespace velorin
