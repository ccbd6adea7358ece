/*
 * Holds the colour and width rules for ink, the per-page InkSurface that turns pointer events into
 * strokes, and the PNG rendering of a Handwriting. A stroke begins with start, which picks its
 * colour and width and records the first point in page units. move appends points, and end either
 * erases or appends the finished stroke. The shared _stylusDown list makes non-stylus pointers
 * draw nothing while a stylus is down. inkPng sizes its canvas with inkImageHeight and scales
 * points by the same unit.
 */
#include "services/notes/note_ink.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "models/note_rules.h"

namespace velorin {

namespace {

constexpr ColorValue kHighlightYellow = 0x66FFCC00;
// Half the side, in pixels, of the square around each eraser point; a stroke point inside that
// square counts as hit.
constexpr double kEraserReach = 22;

bool isDefaultInk(ColorValue rgb) { return rgb == 0 || rgb == 0x2C2C2C; }

}  // namespace

ColorValue noteInkPaint(ColorValue argb, bool dark) {
    // Only the low 32 bits are taken as ARGB.
    const ColorValue value = argb & 0xFFFFFFFF;
    const ColorValue alpha = (value >> 24) & 0xFF;
    // Alpha 0 counts as opaque, so 0x00123456 paints as 0xFF123456. A translucent default such as
    // 0x662C2C2C keeps its alpha and becomes 0x66FFCC00.
    const bool opaque = alpha == 0 || alpha == 0xFF;
    const ColorValue rgb = value & 0xFFFFFF;
    if (!isDefaultInk(rgb)) return opaque ? (0xFF000000 | rgb) : value;
    if (opaque) return dark ? 0xFFECEDEA : 0xFF000000;
    return (alpha << 24) | (kHighlightYellow & 0xFFFFFF);
}

ColorValue inkColorFor(NoteTool tool, ColorValue inkColor) {
    if (tool != NoteTool::highlighter) return inkColor;
    const ColorValue rgb = inkColor & 0xFFFFFF;
    // Default ink becomes the translucent yellow; any other colour keeps its RGB at alpha 0x66.
    if (isDefaultInk(rgb)) return kHighlightYellow;
    return 0x66000000 | rgb;
}

double inkWidthFor(NoteTool tool, PointerKind kind, double pressure) {
    if (tool == NoteTool::highlighter) return 16;
    // For example, a stylus at pressure 0.5 gives 1.6 × 0.95 = 1.52. A finger with no pressure
    // gives 2.4 × 0.95 = 2.28. A pressure of 0.01 is clamped to 0.05, so a stylus gives 0.8.
    const double q = pressure > 0 ? std::clamp(pressure, 0.05, 1.0) : 0.5;
    return (kind == PointerKind::stylus ? 1.6 : 2.4) * (q + 0.45);
}

void InkSurface::load(const std::optional<Handwriting>& ink) {
    _strokes = ink ? ink->strokes() : QList<InkStroke>();
    _space = ink ? ink->space() : QString(Handwriting::padSpace);
}

int InkSurface::pointCount() const {
    int count = 0;
    for (const InkStroke& stroke : _strokes) count += static_cast<int>(stroke.points().size());
    return count;
}

bool InkSurface::accepts(NoteTool tool, PointerKind kind) {
    // A stylus is accepted with any tool. Other pointers are accepted only for pen, highlighter or
    // eraser, so the text tool never starts ink from touch or mouse.
    if (tool == NoteTool::eraser || kind == PointerKind::stylus) return true;
    return tool == NoteTool::pen || tool == NoteTool::highlighter;
}

InkPoint InkSurface::pointAt(QPointF position, double pressure, double pageWidth) {
    // A zero or negative width is treated as 1 to avoid dividing by it. y is divided by the width
    // too, so both axes share one unit, and y is left unclamped so ink may run down the page.
    const double w = pageWidth > 0 ? pageWidth : 1;
    return InkPoint{std::clamp(position.x() / w, 0.0, 1.0), position.y() / w,
                    pressure > 0 ? std::clamp(pressure, 0.0, 1.0) : 0.5};
}

bool InkSurface::start(int pointerId, PointerKind kind, QPointF position, double pressure, double pageWidth,
                       NoteTool tool, ColorValue inkColor) {
    if (!accepts(tool, kind)) return false;
    // A hand resting on the page while a stylus writes draws nothing.
    if (kind != PointerKind::stylus && !_stylusDown.isEmpty()) return false;
    // The stylus id stays listed until end removes it, and until then other pointers are refused.
    if (kind == PointerKind::stylus && !_stylusDown.contains(pointerId)) _stylusDown.append(pointerId);
    Live live;
    live.color = inkColorFor(tool, inkColor);
    live.width = inkWidthFor(tool, kind, pressure);
    live.pointer = kind == PointerKind::stylus ? QStringLiteral("stylus") : QStringLiteral("finger");
    live.points.append(pointAt(position, pressure, pageWidth));
    _live.insert(pointerId, std::move(live));
    _liveTool.insert(pointerId, tool);
    return true;
}

bool InkSurface::move(int pointerId, QPointF position, double pressure, double pageWidth) {
    auto it = _live.find(pointerId);
    if (it == _live.end()) return false;
    it->points.append(pointAt(position, pressure, pageWidth));
    return true;
}

std::optional<Handwriting> InkSurface::end(int pointerId, double pageWidth) {
    _stylusDown.removeAll(pointerId);
    if (!_live.contains(pointerId)) return std::nullopt;
    const Live live = _live.take(pointerId);
    const NoteTool tool = _liveTool.take(pointerId);
    // A tap leaves no ink and erases nothing.
    if (live.points.size() < 2) return std::nullopt;
    const double w = pageWidth > 0 ? pageWidth : 1;
    if (tool == NoteTool::eraser) return erase(live.points, w);
    // The whole stroke is dropped if adding it would take the page past kMaxInkPoints.
    if (pointCount() + live.points.size() > kMaxInkPoints) return std::nullopt;
    // The new points are in page units, so the stored strokes are converted to page space before
    // the new stroke joins them, and the page then stays in page space.
    const Handwriting converted = toPageSpace(handwriting(), w);
    _strokes = converted.strokes();
    _strokes.append(InkStroke(live.points, live.color, live.width, live.pointer));
    _space = QString(Handwriting::pageSpace);
    return handwriting();
}

Handwriting InkSurface::erase(const QList<InkPoint>& eraser, double pageWidth) {
    QList<QPointF> reach;
    reach.reserve(eraser.size());
    // Eraser points are turned back into pixels and compared with stroke points placed by
    // inkPixelOffset, which accounts for the ink's space.
    for (const InkPoint& p : eraser) reach.append(QPointF(p.x * pageWidth, p.y * pageWidth));
    const Handwriting current = handwriting();
    QList<InkStroke> kept;
    for (const InkStroke& stroke : _strokes) {
        // A stroke is removed whole if any of its points lies within reach of any eraser point.
        const bool hit = std::any_of(stroke.points().begin(), stroke.points().end(), [&](const InkPoint& point) {
            const QPointF at = inkPixelOffset(current, point, pageWidth);
            return std::any_of(reach.begin(), reach.end(), [&](const QPointF& e) {
                return std::abs(at.x() - e.x()) < kEraserReach && std::abs(at.y() - e.y()) < kEraserReach;
            });
        });
        if (!hit) kept.append(stroke);
    }
    _strokes = std::move(kept);
    return handwriting();
}

std::optional<Handwriting> InkSurface::undo() {
    if (_strokes.isEmpty()) return std::nullopt;
    _strokes.removeLast();
    return handwriting();
}

double InkSurface::lowestPixel(double pageWidth) const {
    const double w = pageWidth > 0 ? pageWidth : 1;
    // Pad-space strokes are measured in kPadUnit; live strokes are always in page units, so they
    // use the page width.
    const bool pad = _space != Handwriting::pageSpace;
    double lowest = 0;
    for (const InkStroke& stroke : _strokes)
        for (const InkPoint& p : stroke.points()) lowest = std::max(lowest, p.y * (pad ? kPadUnit : w));
    for (const Live& live : _live)
        for (const InkPoint& p : live.points) lowest = std::max(lowest, p.y * w);
    return lowest;
}

int inkImageHeight(const Handwriting& ink) {
    const double unit = ink.isLegacyPad() ? kPadUnit : kInkImageWidth;
    // The image is at least 120 px tall. For example, a point at y = 0.5 in page space needs 0.5 ×
    // 360 + 24 = 204 px.
    double height = 120;
    for (const InkStroke& stroke : ink.strokes()) {
        for (const InkPoint& p : stroke.points()) {
            const double needed = p.y * unit + 24;
            // Ink far below the page would make an image too large to share.
            if (needed <= kInkImageMaxHeight) height = std::max(height, needed);
        }
    }
    return static_cast<int>(std::ceil(height));
}

QByteArray inkPng(const Handwriting& ink) {
    const int height = inkImageHeight(ink);
    QImage image(kInkImageWidth, height, QImage::Format_ARGB32_Premultiplied);
    // The image can be null when it cannot be allocated; the result is then empty.
    if (image.isNull()) return {};
    image.fill(Qt::white);
    const double unit = ink.isLegacyPad() ? kPadUnit : kInkImageWidth;
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const InkStroke& stroke : ink.strokes()) {
            const auto& points = stroke.points();
            // A single point has no path to stroke, so it is skipped.
            if (points.size() < 2) continue;
            // Points that lay below the height bound fall outside the image and are clipped.
            QPainterPath path(QPointF(points[0].x * kInkImageWidth, points[0].y * unit));
            for (qsizetype n = 1; n < points.size(); ++n)
                path.lineTo(QPointF(points[n].x * kInkImageWidth, points[n].y * unit));
            QPen pen(QColor::fromRgba(static_cast<QRgb>(stroke.colorValue() & 0xFFFFFFFF)), stroke.width());
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.strokePath(path, pen);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    return bytes;
}

}  // namespace velorin
