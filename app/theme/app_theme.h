#pragma once
// The app's two looks (light and dark), the navigation look, highlight colours and the text
// styles of Bible text. Widgets get the look through the palette and the style sheet that the
// root applies; painters that need a colour read the ThemeData in force (currentTheme()).
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <optional>

namespace velorin {

enum class Brightness { light, dark };

// A text style in logical pixels; the text scale multiplies `size` where it applies.
struct TextStyle {
    double size = 14;
    int weight = 400;                  // CSS-like weight 100..900
    std::optional<double> lineHeight;  // multiple of the size
    QColor color;
    double letterSpacing = 0;          // logical pixels
};

struct ColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary;
    QColor error, onError;
    QColor surface, onSurface, surfaceContainerHighest;
    QColor outline;
    QColor background, onBackground;
};

struct TextTheme {
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;
};

// The rail's look (the home shell's side rail).
struct NavigationRailTheme {
    QColor background;
    TextStyle label, selectedLabel;
    double iconSize = 26;
    QColor icon, selectedIcon;
    QColor indicator;
};

// The bottom bar's look, built by AppTheme::navigationBar.
struct NavigationBarTheme {
    double height = 68;
    double elevation = 3;
    QColor background, indicator, selected, unselected;
    TextStyle label, selectedLabel;
    double iconSize = 26;
};

struct ThemeData {
    Brightness brightness = Brightness::light;
    ColorScheme colors;
    TextTheme text;
    QColor pageBackground;
    QColor appBarBackground, appBarForeground;
    QColor divider;
    QColor muted;  // secondary text
    QColor card, cardBorder;
    QColor fieldFill;
    QColor snackBackground, snackForeground;
    QColor sliderActive, sliderInactive;
    QColor badge;  // book number badge of the books tab
    NavigationRailTheme rail;
    NavigationBarTheme bar;
};

class AppTheme {
public:
    // Built anew on each call.
    static ThemeData lightTheme();
    static ThemeData darkTheme();
    static NavigationBarTheme navigationBar(const QColor& background, const QColor& indicator, const QColor& selected,
                                            const QColor& unselected);
    static QColor getHighlightColor(const QString& name, Brightness brightness = Brightness::light);
    // The background of a selected verse, in place of its own colour; translucent, over the
    // surface. Each stands apart from the surface and from every highlight colour of its look, and
    // keeps the verse text readable.
    static QColor verseSelection(Brightness brightness);

    // Qt renderings of a look: the palette and the style sheet of the root.
    static QPalette palette(const ThemeData& theme);
    static QString styleSheet(const ThemeData& theme);
};

// The look in force for the whole process (the root sets it; painters read it).
const ThemeData& currentTheme();
void setCurrentTheme(const ThemeData& theme);

// Styles of Bible text for a reading font size s.
class AppTextStyles {
public:
    static TextStyle sectionHeading(double s);
    static TextStyle verseNumber(double s);
    static TextStyle verseText(double s);
};

// The font families of every text: Roboto for Latin and Cyrillic, Noto Sans CJK for Korean.
QStringList appFontFamilies();

// A style sheet colour literal (#AARRGGBB is not CSS; Qt wants rgba()).
QString cssColor(const QColor& color);

}  // namespace velorin
