// Handwriting of a note page: the colour rule, the pen widths, the working strokes and the image
// for sharing.
#include <gtest/gtest.h>

#include <QImage>

#include "services/notes/note_ink.h"
#include "unit/models/record_printers.h"

using namespace velorin;

namespace {

// Stored 0xFF000000 and 0xFF2C2C2C paint as 0xFFECEDEA in dark mode, and black stays black in
// light mode. Stored 0x662C2C2C paints as 0x66FFCC00: the alpha is kept and the colour is
// replaced. 0x00B00020 paints fully opaque. Any other colour paints as stored.
TEST(NoteInk, DefaultInkFollowsTheThemeAndOtherColoursStayAsStored) {
    struct Case {
        ColorValue stored;
        bool dark;
        ColorValue painted;
    } cases[] = {
        {0xFF000000, false, 0xFF000000}, {0xFF000000, true, 0xFFECEDEA}, {0xFF2C2C2C, true, 0xFFECEDEA},
        {0x662C2C2C, false, 0x66FFCC00}, {0x00B00020, true, 0xFFB00020}, {0x661565C0, true, 0x661565C0},
        {0xFFB00020, true, 0xFFB00020},
    };
    for (const Case& c : cases) EXPECT_EQ(noteInkPaint(c.stored, c.dark), c.painted) << std::hex << c.stored;
    // The highlighter keeps a colour's RGB and sets its alpha to 0x66; from kStartInkColor it
    // gives 0x66FFCC00.
    EXPECT_EQ(inkColorFor(NoteTool::highlighter, kStartInkColor), 0x66FFCC00);
    EXPECT_EQ(inkColorFor(NoteTool::highlighter, 0xFF1565C0), 0x661565C0);
    EXPECT_EQ(inkColorFor(NoteTool::pen, 0xFF1565C0), 0xFF1565C0);
    // Pen width depends on the pointer and pressure: 1.52 for a stylus at 0.5 and 3.48 for another
    // pointer at 1. The highlighter is 16 even at stylus pressure 0.2.
    EXPECT_DOUBLE_EQ(inkWidthFor(NoteTool::pen, PointerKind::stylus, 0.5), 1.52);
    EXPECT_DOUBLE_EQ(inkWidthFor(NoteTool::pen, PointerKind::other, 1), 3.48);
    EXPECT_DOUBLE_EQ(inkWidthFor(NoteTool::highlighter, PointerKind::stylus, 0.2), 16);
}

// Draws one stroke of `points` points across a 500-px page.
std::optional<Handwriting> draw(InkSurface& surface, int points, NoteTool tool = NoteTool::pen, double y = 100,
                                PointerKind kind = PointerKind::other) {
    // Each next point lies 1 px to the right, so an n-point stroke spans n-1 px. The helper
    // returns nullopt when the surface refuses the start or when end leaves nothing.
    if (!surface.start(1, kind, {10, y}, 0, 500, tool, kStartInkColor)) return std::nullopt;
    for (int n = 1; n < points; ++n) surface.move(1, {10.0 + n, y}, 0, 500);
    return surface.end(1, 500);
}

TEST(InkSurface, WhoMayDraw) {
    struct Case {
        NoteTool tool;
        PointerKind kind;
        bool draws;
    } cases[] = {{NoteTool::text, PointerKind::other, false},
                 {NoteTool::text, PointerKind::stylus, true},
                 {NoteTool::pen, PointerKind::other, true},
                 {NoteTool::eraser, PointerKind::other, true}};
    // The text tool draws only with a stylus; every other tool takes any pointer.
    for (const Case& c : cases) EXPECT_EQ(InkSurface::accepts(c.tool, c.kind), c.draws);
    InkSurface surface;
    ASSERT_TRUE(surface.start(7, PointerKind::stylus, {5, 5}, 0.5, 500, NoteTool::pen, kStartInkColor));
    // While a stylus stroke is under way, a start from another pointer with a different id is
    // refused.
    EXPECT_FALSE(
        surface.start(8, PointerKind::other, {9, 9}, 0, 500, NoteTool::pen, kStartInkColor));  // a resting hand
}

TEST(InkSurface, TapsLeaveNothingAndThePageHoldsAtMost4000Points) {
    InkSurface surface;
    // A one-point stroke is a tap and returns nothing, for both the pen and the eraser.
    EXPECT_FALSE(draw(surface, 1));
    EXPECT_FALSE(draw(surface, 1, NoteTool::eraser));
    // 399 strokes of 10 points make 3990 points.
    for (int n = 0; n < 399; ++n) ASSERT_TRUE(draw(surface, 10, NoteTool::pen, 100 + n));
    EXPECT_EQ(surface.pointCount(), 3990);
    // Eleven more points would make 4001, so the whole stroke is refused; 10 points reach exactly
    // 4000.
    EXPECT_FALSE(draw(surface, 11, NoteTool::pen, 900));
    EXPECT_TRUE(draw(surface, 10, NoteTool::pen, 900));
    EXPECT_EQ(surface.pointCount(), 4000);
}

TEST(InkSurface, PadInkTurnsToPageSpaceOnANewStrokeButNotOnAnErase) {
    const Handwriting pad(
        {InkStroke({{0.1, 1.0, 0.5}, {0.2, 1.0, 0.5}}), InkStroke({{0.5, 2.0, 0.5}, {0.6, 2.0, 0.5}})},
        QStringLiteral("pad"));
    InkSurface erasing;
    erasing.load(pad);
    // The first stroke lies at y = 220 px; an eraser 21 px below reaches it, 22 px does not.
    ASSERT_TRUE(erasing.start(1, PointerKind::other, {60, 220 + 22}, 0, 500, NoteTool::eraser, kStartInkColor));
    erasing.move(1, {70, 220 + 22}, 0, 500);
    // An eraser at 242 px misses the stroke at 220 px, so both strokes remain.
    EXPECT_EQ(erasing.end(1, 500)->strokes().size(), 2);
    erasing.start(1, PointerKind::other, {60, 220 + 21}, 0, 500, NoteTool::eraser, kStartInkColor);
    erasing.move(1, {70, 220 + 21}, 0, 500);
    const Handwriting erased = *erasing.end(1, 500);
    EXPECT_EQ(erased.strokes().size(), 1);
    // Erasing keeps the loaded ink in pad form.
    EXPECT_TRUE(erased.isLegacyPad());

    InkSurface drawing;
    drawing.load(pad);
    const Handwriting drawn = *draw(drawing, 3);
    EXPECT_FALSE(drawn.isLegacyPad());
    // A new stroke converts the pad ink to page units: pad y 2.0 becomes 2.0 × 220 / 500 = 0.88.
    EXPECT_DOUBLE_EQ(drawn.strokes()[1].points()[0].y, 2.0 * 220 / 500);  // same place on screen
    // Undo removes only the new stroke and leaves the two converted ones.
    EXPECT_TRUE(drawing.undo()->strokes().size() == 2);
}

TEST(InkImage, HeightFollowsTheLowestPointWithinABound) {
    // The lowest y of 0.1 gives a height of 120, y 1.0 gives 384, and a point at 5000 is capped at
    // 384.
    EXPECT_EQ(inkImageHeight(Handwriting({InkStroke({{0, 0.1, 0.5}, {0.5, 0.1, 0.5}})})), 120);
    EXPECT_EQ(inkImageHeight(Handwriting({InkStroke({{0, 1.0, 0.5}, {0.5, 1.0, 0.5}})})), 384);
    const Handwriting far({InkStroke({{0, 1.0, 0.5}, {0.5, 5000.0, 0.5}})});
    EXPECT_EQ(inkImageHeight(far), 384);
    const QImage image = QImage::fromData(inkPng(far), "PNG");
    // The width is fixed at 360, and the top-right pixel is white background.
    EXPECT_EQ(image.size(), QSize(360, 384));
    EXPECT_EQ(image.pixel(359, 0), qRgb(255, 255, 255));
}

}  // namespace
