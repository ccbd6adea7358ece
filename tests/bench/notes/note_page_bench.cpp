// A full note (500 strokes, 3 photos, a page of text) opened in the editor, and one frame of its
// page painted. Goals: open under 50 ms, a frame under 8 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "app_platform.h"
#include "platform/memory_preference_store.h"
#include "platform/plugin_registry.h"
#include "screens/notes/note_editor_screen.h"
#include "services/profile_service.h"
#include "support/bench_profile.h"
#include "support/test_support.h"
#include "widgets/notes/note_page.h"

using namespace velorin;

namespace {

// Draws a 480 x 360 frame in a hue set by seed, with the seed number centred, and returns
// quality-50 JPEG bytes as Base64; Base64 is ASCII, so Latin-1 decoding keeps it unchanged.
QString photoData(int seed) {
    QImage image(480, 360, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor::fromHsv(seed * 90 % 360, 120, 200));
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(seed));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 50);
    return QString::fromLatin1(bytes.toBase64());
}

Note fullNote() {
    // Handwriting: 490 letter-sized strokes in lines down the page, and 10 highlighter strokes.
    QList<InkStroke> strokes;
    // Strokes sit in rows of 30: x steps 0.03 from 0.06 and each row starts 0.07 lower, so stroke
    // 489 lands in row 16 at y = 0.05 + 16 × 0.07 = 1.17.
    for (int s = 0; s < 490; ++s) {
        QList<InkPoint> points;
        const double x = 0.06 + (s % 30) * 0.03;
        const double y = 0.05 + (s / 30) * 0.07;
        // Eight points 0.003 apart; (p * 37) % 5 runs 0, 2, 4, 1, 3, 0, 2, 4, giving a zigzag up
        // to 0.016 high.
        for (int p = 0; p < 8; ++p) points.append({x + 0.003 * p, y + 0.02 * ((p * 37) % 5) / 5.0, 0.5});
        // Every seventh stroke, 70 of the 490, takes the second colour.
        strokes.append(InkStroke(points, s % 7 ? 0xFF2C2C2C : 0xFFB00020, 2.5));
    }
    for (int s = 0; s < 10; ++s)
        strokes.append(InkStroke({{0.06, 0.06 + s * 0.14, 0.5}, {0.9, 0.06 + s * 0.14, 0.5}}, 0x66FFCC00, 16));
    QString text;
    for (int line = 0; line < 40; ++line)
        text += QStringLiteral("Line %1 of the note, with words that wrap across the page.\n").arg(line);
    return Note(QStringLiteral("Bench"), text,
                {.spans = {NoteSpan(0, 40, true), NoteSpan(100, 200, false, 0xFFB00020)},
                 .ink = Handwriting(strokes),
                 .photos = {NotePhoto("1", 0.08, 0.25, 0.7, 0.5, photoData(1)),
                            NotePhoto("2", 0.08, 0.8, 0.7, 0.5, photoData(2)),
                            NotePhoto("3", 0.08, 1.35, 0.7, 0.5, photoData(3))}});
}

// The note is made once the profile is selected.
struct NoteSetup : test::SelectedBenchProfile {
    Note note = fullNote();
};

void BM_OpenFullNote(benchmark::State& state) {
    NoteSetup setup;
    QWidget window;
    window.resize(1280, 800);
    window.show();
    for (auto _ : state) {
        auto* editor = new NoteEditorScreen(setup.profiles, setup.note, &window);
        editor->resize(window.size());
        editor->show();
        // Laid out and painted once, as the first frame shows it.
        QPixmap frame(editor->size());
        // render() lays out and paints the editor into the pixmap at once, so the first frame is
        // timed without waiting on the event loop.
        editor->render(&frame);
        benchmark::DoNotOptimize(frame);
        state.PauseTiming();
        delete editor;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenFullNote)->Unit(benchmark::kMillisecond);

void BM_PaintNoteFrame(benchmark::State& state) {
    NoteSetup setup;
    QWidget window;
    window.resize(1280, 800);
    window.show();
    // The editor is left to the window, which deletes it as its parent.
    auto* editor = new NoteEditorScreen(setup.profiles, setup.note, &window);
    editor->resize(window.size());
    editor->show();
    QCoreApplication::processEvents();
    QWidget* viewport = editor->page()->viewport();
    QPixmap frame(viewport->size());
    // One render before the loop takes the first layout out of the timed frames, so each iteration
    // measures a repaint of the laid-out viewport.
    viewport->render(&frame);
    for (auto _ : state) {
        viewport->render(&frame);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_PaintNoteFrame)->Unit(benchmark::kMillisecond);

}  // namespace
