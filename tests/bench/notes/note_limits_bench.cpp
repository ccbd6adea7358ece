// A note at its stored-size limit and the largest photos a camera or phone makes. Goals: a key
// typed into a full note under 16 ms (event, layout and the repainted frame); an 8000 x 6000
// JPEG and a 20000 x 20000 PNG reduced within 1 s each, with a peak memory rise below 200 MB
// (counter "peak_MB").
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include "app_platform.h"
#include "platform/memory_preference_store.h"
#include "platform/plugin_registry.h"
#include "screens/notes/note_editor_screen.h"
#include "services/notes/note_files.h"
#include "services/notes/note_session.h"
#include "services/profile_service.h"
#include "support/bench_profile.h"
#include "support/test_support.h"
#include "widgets/notes/note_page.h"

using namespace velorin;

namespace {

// Every line is the same 60-character ASCII line, so characters and UTF-8 bytes agree; the loop
// stops before a line would bring the text within 1,000 of NoteDraft::kMaxNoteBytes, so the text
// ends 1,001 to 1,060 characters under it.
QString fullNoteText() {
    QString text = QStringLiteral("Full\n");
    const QString line = QStringLiteral("A line of a long note, written over many evenings and kept.\n");
    while (text.size() + line.size() < NoteDraft::kMaxNoteBytes - 1000) text += line;
    return text;
}

// Times one key typed at the start of the middle line of the full note, with its event, layout and
// repaint.
void BM_TypeIntoAFullNote(benchmark::State& state) {
    test::SelectedBenchProfile bench;
    ProfileService& profiles = bench.profiles;
    const QString text = fullNoteText();
    {
        QWidget window;
        window.resize(1280, 800);
        auto* editor = new NoteEditorScreen(profiles, Note(QStringLiteral("Full"), text), &window);
        editor->resize(window.size());
        window.show();
        QCoreApplication::processEvents();
        QTextEdit* body = editor->page()->body();
        body->setFocus();
        // Each line of the text is its own block, so blockCount() / 2 is the middle line of the
        // note.
        QTextCursor middle(body->document()->findBlockByNumber(body->document()->blockCount() / 2));
        body->setTextCursor(middle);
        QCoreApplication::processEvents();
        for (auto _ : state) {
            QTest::keyClick(body, Qt::Key_A);
            QCoreApplication::processEvents();  // the repaint of the frame belongs to the key
        }
    }
}
BENCHMARK(BM_TypeIntoAFullNote)->Unit(benchmark::kMillisecond)->Iterations(60);

// Opening a note at the limit, laid out and painted once (no goal: for the record).
void BM_OpenAFullNote(benchmark::State& state) {
    test::SelectedBenchProfile bench;
    ProfileService& profiles = bench.profiles;
    const Note note(QStringLiteral("Full"), fullNoteText());
    {
        QWidget window;
        window.resize(1280, 800);
        window.show();
        for (auto _ : state) {
            auto* editor = new NoteEditorScreen(profiles, note, &window);
            editor->resize(window.size());
            editor->show();
            QCoreApplication::processEvents();
            // Timing pauses around the delete, so only construction, layout and the first paint
            // count.
            state.PauseTiming();
            delete editor;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_OpenAFullNote)->Unit(benchmark::kMillisecond)->Iterations(2);

// A PNG written row by row, so that the benchmark itself never holds the whole image.
void writeHugePng(const QString& path, int width, int height) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // Writes one PNG chunk: the big-endian data length, then the four-byte type and the data, then
    // a zlib CRC-32 over type and data only, as the PNG format lays chunks out.
    const auto chunk = [&file](const char* type, const QByteArray& data) {
        const auto be = [](quint32 v) {
            const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
            return QByteArray(b, 4);
        };
        const QByteArray body = QByteArray(type, 4) + data;
        file.write(be(static_cast<quint32>(data.size())) + body +
                   be(static_cast<quint32>(
                       crc32(0, reinterpret_cast<const Bytef*>(body.constData()), static_cast<uInt>(body.size())))));
    };
    // The eight-byte signature every PNG file begins with.
    file.write("\x89PNG\r\n\x1a\n", 8);
    // IHDR holds width and height as big-endian 32-bit values; its last three bytes stay zero for
    // the standard compression, filter and no interlace.
    QByteArray header(13, 0);
    for (int n = 0; n < 4; ++n) {
        header[n] = char(width >> (24 - 8 * n));
        header[4 + n] = char(height >> (24 - 8 * n));
    }
    header[8] = 8;  // bits per channel
    header[9] = 2;  // RGB
    chunk("IHDR", header);
    z_stream stream{};
    deflateInit(&stream, 1);
    // One row is reused for every line: its first byte stays 0, the PNG filter type None, then RGB
    // triples; at 20000 pixels that is 60,001 bytes, against about 1.2 GB for all 20000 rows.
    QByteArray row(1 + width * 3, 0);
    for (int x = 0; x < width; ++x) {
        row[1 + 3 * x] = char(0x2E + x % 64);
        row[2 + 3 * x] = char(0x7D);
        row[3 + 3 * x] = char(0x32);
    }
    QByteArray out(1 << 16, 0);
    for (int y = 0; y < height; ++y) {
        stream.next_in = reinterpret_cast<Bytef*>(row.data());
        stream.avail_in = static_cast<uInt>(row.size());
        // Only the last row finishes the stream, so all rows form one zlib stream.
        const int flush = y == height - 1 ? Z_FINISH : Z_NO_FLUSH;
        // A full 64 KiB buffer may mean more output is pending, so deflate is called again until
        // it leaves room to spare.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, flush);
            const int produced = static_cast<int>(out.size() - stream.avail_out);
            // Each drained piece becomes its own IDAT chunk; PNG decoders join consecutive IDAT
            // data into one stream.
            if (produced > 0) chunk("IDAT", out.left(produced));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    chunk("IEND", {});
}

// Resident memory now and at its peak since the last reset, in MB (Linux).
double statusMb(const char* field) {
    // Off Linux, or when the field is absent, the result is 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ')[0].toDouble() / 1024;
    return 0;
}
void resetPeak() {
    // Writing "5" to clear_refs resets the VmHWM high-water mark, so the next reading starts from
    // the current resident size.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

void BM_ReduceLargePhoto(benchmark::State& state) {
    // Static, so the generated files outlive each run and are made once for both arguments.
    static QTemporaryDir dir;
    const bool png = state.range(0) == 1;
    const QString path = dir.filePath(png ? QStringLiteral("huge.png") : QStringLiteral("camera.jpg"));
    if (!QFile::exists(path)) {
        if (png) {
            writeHugePng(path, 20000, 20000);
        } else {
            // The JPEG is drawn in memory as a gradient before the loop, so its cost and memory
            // fall outside what is measured.
            QImage photo(8000, 6000, QImage::Format_RGB32);
            for (int y = 0; y < photo.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
                for (int x = 0; x < photo.width(); ++x) line[x] = qRgb(x % 256, y % 256, (x + y) % 256);
            }
            photo.save(path, "JPEG", 90);
        }
    }
    double peak = 0;
    for (auto _ : state) {
        const double before = statusMb("VmRSS:");
        resetPeak();
        const auto bytes = reducePhotoFile(path);
        // The rise is the new high-water mark less the resident size before the call; the largest
        // rise over the iterations is reported.
        peak = std::max(peak, statusMb("VmHWM:") - before);
        if (!bytes) state.SkipWithError("the photo was refused");
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_ReduceLargePhoto)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
