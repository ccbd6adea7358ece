// The size check every key, commit, paste and drop passes before it reaches a note's text: at
// the limit (just under 900,000 stored bytes, a paragraph of 90,000 characters at the end) it must
// cost as much as the key, not as much as the note. Goal: far under 1 ms; "bytes" is the note's
// stored size counted from above.
#include <benchmark/benchmark.h>

#include <QTextCursor>
#include <QTextDocument>

#include "platform/memory_preference_store.h"
#include "services/notes/note_session.h"
#include "services/notes/note_text_controller.h"
#include "services/profile_service.h"
#include "support/test_support.h"

using namespace velorin;

namespace {

void BM_SizeCheckOfAKeyInAFullNote(benchmark::State& state) {
    platform::MemoryPreferenceStore prefs;
    ProfileService profiles{prefs};
    QString text = QStringLiteral("Full\n");
    const QString line = QStringLiteral("A line of a long note, written over many evenings and kept.\n");
    while (text.size() < 790 * 1000) text += line;
    text += QString(90 * 1000, QLatin1Char('w'));
    NoteEditorSession session(
        profiles,
        Note(QStringLiteral("Full"), text, {.spans = {NoteSpan(5, 40, true), NoteSpan(900, 950, false, 0xFFB00020)}}));
    QTextCursor end(session.body().document());
    end.movePosition(QTextCursor::End);
    const QString key = QStringLiteral("a");
    for (auto _ : state) {
        benchmark::DoNotOptimize(session.checkInsert(key, QString()));
        // The key goes in, as typing does, so the next check sees a changed note.
        state.PauseTiming();
        end.insertText(key);
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(session.storedBytesBound());
}
BENCHMARK(BM_SizeCheckOfAKeyInAFullNote)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
