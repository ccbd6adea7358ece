// A large profile (about 2 MB of JSON: thousands of highlights, hundreds of notes with ink, a
// few photos) in the real SQLite preference store: one change written, and the profile loaded.
#include <benchmark/benchmark.h>

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <memory>

#include "models/note_rules.h"
#include "models/profile_records.h"
#include "platform/sqlite_preference_store.h"
#include "services/profile_service.h"
#include "support/test_support.h"

using namespace velorin;

namespace {

const char* const kBooks[] = {"gen", "exo", "psa", "pro", "isa", "mat", "mrk", "luk", "jhn", "rom"};

ProfileData largeProfile() {
    // A fixed seed makes the random ink and photo bytes the same on every run.
    QRandomGenerator random(42);
    const DateTime now = DateTime::now();
    QList<Underline> underlines;
    QList<Bookmark> bookmarks;
    QList<ReadingMark> marks;
    QList<DeletionRecord> deleted;
    // 3000 underlines in five colours, 1000 bookmarks (every third), 750 reading marks (every
    // fourth, the flag false at multiples of 8) and 300 deletion records (every tenth).
    for (int i = 0; i < 3000; ++i) {
        // Chapter is 1 + (i / 40) % 50 and verse 1 + i % 40, so i = 85 gives "mat" chapter 3 verse
        // 6.
        const VerseReference ref(kBooks[i % 10], 1 + i / 40 % 50, QString::number(1 + i % 40));
        underlines.append(Underline(ref, static_cast<HighlightColor>(i % 5)));
        if (i % 3 == 0) bookmarks.append(Bookmark(ref));
        if (i % 4 == 0) marks.append(ReadingMark(kBooks[i % 10], 1 + i / 10, i % 8 != 0, now));
        if (i % 10 == 0) deleted.append(DeletionRecord("underlines", newUuid(), now));
    }
    QList<Note> notes;
    // 300 notes, each with a heading line, one sentence eight times, one linked verse, two spans
    // and one 60-point stroke whose y spans 0 to 2.
    for (int i = 0; i < 300; ++i) {
        const QString text = QStringLiteral("Note %1\n").arg(i) +
                             QStringLiteral("Бурхан ертөнцийг үнэхээр их хайрласан тул. ").repeated(8);
        QList<InkPoint> points;
        for (int p = 0; p < 60; ++p) points.append({random.generateDouble(), random.generateDouble() * 2, 0.5});
        notes.append(Note(firstLineTitle(text), text,
                          {.linkedVerses = QList<VerseReference>{VerseReference("jhn", 3, QString::number(i % 36 + 1))},
                           .spans = {NoteSpan(0, 8, true), NoteSpan(10, 30, false, 0xFFE53935)},
                           .ink = Handwriting({InkStroke(points, 0xFF2C2C2C, 2.5, "stylus")})}));
    }
    // A few photos, a few hundred kilobytes of Base64 each.
    for (int i = 0; i < 3; ++i) {
        // The bytes start unset; fillRange writes 45,000 random 32-bit words, covering all 180,000
        // bytes, which Base64 turns into 240,000 characters.
        QByteArray bytes(180'000, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        // The first three notes are replaced by copies keeping title, content and spans, each with
        // one photo.
        const Note& old = notes[i];
        notes[i] = old.copyWith(old.title(), old.content(), old.spans(), {}, std::nullopt,
                                QList<NotePhoto>{NotePhoto(QString::number(uniqueMicrosecondsNow()), 0.1, 0.2, 0.6, 0.4,
                                                           QString::fromLatin1(bytes.toBase64()))});
    }
    return ProfileData(bookmarks, underlines, {}, notes, deleted, marks, ReadingPosition("jhn", 3), 20);
}

// A stored database holding the large profile as the active one.
struct StoredProfile {
    // dir is declared before path, and path is built from it, so this order must stay.
    QTemporaryDir dir;
    QString path = dir.filePath("prefs.sqlite3");
    qsizetype jsonBytes = 0;

    StoredProfile() {
        // The store lives only in the constructor, so each benchmark opens the file afresh.
        platform::SqlitePreferenceStore store(path);
        const UserProfile profile("Reader", QStringLiteral("#4CAF50"), {.id = "reader"});
        store.setString(ProfileService::profilesKey, json::dump(Json::array({profile.toJson()})));
        store.setString(ProfileService::activeProfileKey, profile.id());
        const QByteArray text = json::dump(largeProfile().toJson()).toUtf8();
        // Counted in UTF-8 bytes, as the json_bytes counter reports.
        jsonBytes = text.size();
        store.setString(ProfileService::dataKey(profile.id()), QString::fromUtf8(text));
    }
};

void BM_ProfileChangeWritten(benchmark::State& state) {
    StoredProfile stored;
    platform::SqlitePreferenceStore store(stored.path);
    ProfileService service(store);
    test::await(service.initialize());
    bool read = false;
    for (auto _ : state) {
        // Alternating the flag makes each write change the chapter's stored state.
        read = !read;
        test::await(service.setChapterRead("gen", 1, read));
    }
    state.counters["json_bytes"] = static_cast<double>(stored.jsonBytes);
}
BENCHMARK(BM_ProfileChangeWritten)->Unit(benchmark::kMillisecond);

void BM_ProfileLoaded(benchmark::State& state) {
    StoredProfile stored;
    platform::SqlitePreferenceStore store(stored.path);
    // The store is opened once, outside the loop, so only the service's construction and load are
    // timed.
    for (auto _ : state) {
        ProfileService service(store);
        test::await(service.initialize());
        benchmark::DoNotOptimize(service.notes().size());
    }
    state.counters["json_bytes"] = static_cast<double>(stored.jsonBytes);
}
BENCHMARK(BM_ProfileLoaded)->Unit(benchmark::kMillisecond);

// At start the preference store is opened first; its reading of the file is counted here too.
void BM_ProfileLoadedWithStoreOpen(benchmark::State& state) {
    StoredProfile stored;
    for (auto _ : state) {
        // Opening the store inside the loop adds its reading of the file to every iteration.
        platform::SqlitePreferenceStore store(stored.path);
        ProfileService service(store);
        test::await(service.initialize());
        benchmark::DoNotOptimize(service.notes().size());
    }
    state.counters["json_bytes"] = static_cast<double>(stored.jsonBytes);
}
BENCHMARK(BM_ProfileLoadedWithStoreOpen)->Unit(benchmark::kMillisecond);

}  // namespace
