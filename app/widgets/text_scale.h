#pragma once
// Reading font sizes and the app's text scale, the keyboard scope, and the text-size buttons.
#include <QObject>
#include <QWidget>
#include <array>

class QToolButton;

namespace velorin {

class ProfileService;

inline constexpr std::array<double, 8> kReadingFontSizes{14, 16, 18, 20, 22, 24, 26, 28};
inline constexpr double kDefaultReadingFontSize = 18;

// The app's text scale for a reading font size: size / 18, kept within 14/18 .. 28/18.
double textScaleFor(double size);
// The next reading font size up (direction >= 0) or down.
double stepReadingFont(int direction, double current);
// Whether the text scale in force at the widget makes tab labels large.
bool largeTabText(const QWidget* widget);

// The on-screen keyboard as seen by the widgets below the scope's host.
class KeyboardScope : public QObject {
    Q_OBJECT
public:
    explicit KeyboardScope(QWidget* host, bool keyboardUp = false, double inset = 0);

    bool keyboardUp() const { return _keyboardUp; }
    double inset() const { return _inset; }
    // Tells the dependants only when something differs.
    void update(bool keyboardUp, double inset);

    static KeyboardScope* of(const QWidget* widget);

signals:
    void changed();

private:
    bool _keyboardUp;
    double _inset;
};

// The platform's bottom inset at a widget; a desktop window has none.
double platformBottomInset(const QWidget* widget);
bool keyboardUp(const QWidget* widget);
double keyboardInset(const QWidget* widget);

// "A−" and "A+": step the active profile's reading font size down and up.
class TextScaleButtons : public QWidget {
    Q_OBJECT
public:
    explicit TextScaleButtons(ProfileService& profiles, QWidget* parent = nullptr);

    double currentSize() const;
    // For bars that ignore the text scale: the letters keep their base size.
    void setFixedTextSize();

private:
    void _refresh();
    void _step(int direction);

    ProfileService& _profiles;
    QToolButton* _down;
    QToolButton* _up;
};

}  // namespace velorin
