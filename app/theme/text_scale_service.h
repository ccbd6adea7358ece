#pragma once
// The app's one text scale. Widgets give their text a base size through applyFont(); the
// service multiplies it by the scale in force (capped per area, as in the rails) and applies
// the fonts again whenever the scale changes. A widget finds its service by walking up its
// parents; without one the scale is 1.
#include <QObject>
#include <QPointer>
#include <limits>

#include "theme/app_theme.h"

class QWidget;

namespace velorin {

class TextScaleService : public QObject {
    Q_OBJECT
public:
    // Attaches to `host`: every widget below it (dialogs included) follows this scale.
    explicit TextScaleService(QWidget* host);

    double scale() const { return _scale; }
    void setScale(double scale);

    // The service above a widget, or none.
    static TextScaleService* of(const QWidget* widget);
    // The scale in force at a widget (1 without a service).
    static double scaleAt(const QWidget* widget);

signals:
    void changed();

private:
    void applyTree();

    QPointer<QWidget> _host;
    double _scale = 1.0;
};

inline constexpr double kNoScaleCap = std::numeric_limits<double>::infinity();

// Gives the widget's text a base size (logical pixels) and weight; the font follows the scale
// (up to maxScale). Call once; the size is kept on the widget.
void applyFont(QWidget* widget, double size, int weight = 400, double maxScale = kNoScaleCap,
               double letterSpacing = 0);
void applyFont(QWidget* widget, const TextStyle& style, double maxScale = kNoScaleCap);
// A font that never scales (bars that ignore the text scale).
void applyFixedFont(QWidget* widget, double size, int weight = 400);
// Applies the stored base size again with the scale in force at the widget.
void refreshFont(QWidget* widget);

// Qt weights from CSS-like weights (100..900).
QFont::Weight fontWeight(int cssWeight);

}  // namespace velorin
