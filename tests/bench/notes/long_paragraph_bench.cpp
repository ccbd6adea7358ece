// A note filled to about 900,000 stored bytes whose last paragraph is 90,000 characters without a
// line break: a key typed at the end of that paragraph (event, span bookkeeping, layout and the
// repainted frame) and opening the note in the full editor (laid out and painted once).
// Goals: a key under 16 ms; opening under 500 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include "app_platform.h"
#include "platform/memory_preference_store.h"
#include "platform/plugin_registry.h"
#include "screens/notes/note_editor_screen.h"
#include "services/notes/note_session.h"
#include "services/profile_service.h"
#include "support/bench_profile.h"
#include "support/test_support.h"
#include "widgets/notes/note_page.h"

using namespace velorin;

namespace {

constexpr int kParagraph = 90000;

// Lines of text, then one paragraph of 90,000 characters, about 900,000 stored bytes in all, with
// a few styled spans along the way, as a note written over years would have. Mongolian and
// English, as the notes of this reader are.
Note longParagraphNote() {
    const QString words = QStringLiteral("Эхэндээ Үг байсан бөгөөд Үг Бурхантай хамт байсан. In the beginning was the Word. ");
    QString paragraph;
    paragraph.reserve(kParagraph + words.size());
    while (paragraph.size() < kParagraph) paragraph += words;
    paragraph.truncate(kParagraph);
    const QString lines[] = {QStringLiteral("A line of a long note, written over many evenings and kept.\n"),
                             QStringLiteral("Өдөр бүр уншсан зүйлээ энд тэмдэглэв.\n")};
    QString text = QStringLiteral("Journal\n");
    qsizetype bytes = paragraph.toUtf8().size() + 2000;
    for (int n = 0; bytes < NoteDraft::kMaxNoteBytes - 3000; ++n) {
        const QString& line = lines[n % 2];
        text += line;
        bytes += line.toUtf8().size() + 1;  // "\n" is stored as two characters
    }
    const int start = static_cast<int>(text.size());
    text += paragraph;
    QList<NoteSpan> spans;
    for (int n = 0; n < 20; ++n) spans.append(NoteSpan(n * 30000, n * 30000 + 12, true));
    spans.append(NoteSpan(start + 100, start + 140, false, 0xFFB00020));
    return Note(QStringLiteral("Journal"), text, {.spans = spans});
}

// The note is made once the profile is selected.
struct Setup : test::SelectedBenchProfile {
    Note note = longParagraphNote();
};

void BM_TypeAtTheEndOfALongParagraph(benchmark::State& state) {
    Setup setup;
    state.counters["stored_bytes"] = static_cast<double>(setup.note.toJson().dump().size());
    {
        QWidget window;
        window.resize(1280, 800);
        auto* editor = new NoteEditorScreen(setup.profiles, setup.note, &window);
        editor->resize(window.size());
        window.show();
        QCoreApplication::processEvents();
        QTextEdit* body = editor->page()->body();
        body->setFocus();
        QTextCursor end(body->document());
        end.movePosition(QTextCursor::End);
        body->setTextCursor(end);
        QCoreApplication::processEvents();
        for (auto _ : state) {
            QTest::keyClick(body, Qt::Key_A);
            QCoreApplication::processEvents();  // the repaint of the frame belongs to the key
        }
        // The quiet save a second after the last key is not part of a key.
        editor->session().saveQuietly();
    }
}
BENCHMARK(BM_TypeAtTheEndOfALongParagraph)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_OpenANoteWithALongParagraph(benchmark::State& state) {
    Setup setup;
    QWidget window;
    window.resize(1280, 800);
    window.show();
    for (auto _ : state) {
        auto* editor = new NoteEditorScreen(setup.profiles, setup.note, &window);
        editor->resize(window.size());
        editor->show();
        QCoreApplication::processEvents();
        state.PauseTiming();
        delete editor;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenANoteWithALongParagraph)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
