#pragma once
// Handwriting on a note page without widgets: the ink colour rule shared with coloured text,
// the working strokes of one page with the strokes being drawn, and the ink image for sharing.
// UI thread only; nothing here throws.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <optional>

#include "models/note.h"

namespace velorin {

// The tools of a note page, in this order.
enum class NoteTool { pen, highlighter, eraser, text };

// What a pointer is: a stylus (either end) or anything else (mouse, touch, trackpad).
enum class PointerKind { stylus, other };

inline constexpr int kMaxInkPoints = 4000;
inline constexpr ColorValue kStartInkColor = 0xFF000000;

// The ARGB to paint for a stored colour: default black or dark-grey ink follows the theme, a
// translucent default becomes a yellow highlight, and alpha 0 shows opaque.
ColorValue noteInkPaint(ColorValue argb, bool dark);

// The colour a stroke gets from the page's ink colour with a tool.
ColorValue inkColorFor(NoteTool tool, ColorValue inkColor);
// The pen width for a pointer's pressure (0 or less: none reported).
double inkWidthFor(NoteTool tool, PointerKind kind, double pressure);

// The working ink of one page and the strokes being drawn, one per pointer. Positions are in
// pixels of a page `pageWidth` wide; points are kept in page units.
class InkSurface {
public:
    struct Live {
        ColorValue color = kStartInkColor;
        double width = 2.5;
        QString pointer;
        QList<InkPoint> points;
    };

    // The working strokes become the ink's (none: no strokes, pad space).
    void load(const std::optional<Handwriting>& ink);

    const QList<InkStroke>& strokes() const { return _strokes; }
    const QString& space() const { return _space; }
    Handwriting handwriting() const { return Handwriting(_strokes, _space); }
    const QHash<int, Live>& live() const { return _live; }
    bool drawing() const { return !_live.isEmpty(); }
    int pointCount() const;

    static bool accepts(NoteTool tool, PointerKind kind);
    // Each returns whether the page must repaint.
    bool start(int pointerId, PointerKind kind, QPointF position, double pressure, double pageWidth, NoteTool tool,
               ColorValue inkColor);
    bool move(int pointerId, QPointF position, double pressure, double pageWidth);
    // Ends a pointer's stroke; the new whole ink when the strokes changed (an erase always
    // reports, also when nothing was hit).
    std::optional<Handwriting> end(int pointerId, double pageWidth);
    // Removes the last stroke; the new ink, or none when there was no stroke.
    std::optional<Handwriting> undo();

    // The lowest point in pixels over working and live strokes (0 without points).
    double lowestPixel(double pageWidth) const;

private:
    static InkPoint pointAt(QPointF position, double pressure, double pageWidth);
    Handwriting erase(const QList<InkPoint>& eraser, double pageWidth);

    QList<InkStroke> _strokes;
    QString _space = QString(Handwriting::padSpace);
    QHash<int, Live> _live;
    QHash<int, NoteTool> _liveTool;
    QList<int> _stylusDown;
};

// The ink drawn on white, 360 px wide, as PNG bytes; empty when the encoder gives none. The
// height follows the lowest point but is bounded: points below the bound are left out of it.
inline constexpr int kInkImageWidth = 360;
inline constexpr int kInkImageMaxHeight = 4096;
QByteArray inkPng(const Handwriting& ink);
// The height inkPng draws for that ink.
int inkImageHeight(const Handwriting& ink);

}  // namespace velorin
