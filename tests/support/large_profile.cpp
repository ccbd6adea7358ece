/*
 * Generates a large, repeatable profile for tests and benchmarks; one Mersenne Twister seeded by
 * the caller drives every random choice, so a given seed and item count repeat the same data on
 * the same standard library. largeProfileCounts splits the item count into notes, reading marks,
 * underlines and bookmarks, plus deletions on top. makeLargeProfile fills each list in a fixed
 * order, spreading verses over the chapters of the book table, and because that order decides
 * which random numbers each item draws, reordering the steps changes all later data.
 * writeLargeProfile stores the generated data under the profile's key and merges the profile into
 * the stored profile list.
 */
#include "support/large_profile.h"

#include <QDate>
#include <QStringList>
#include <array>
#include <cmath>
#include <random>

#include "models/json_view.h"
#include "services/profile_service.h"

namespace velorin::test {

namespace {

// A book id with its number of chapters, in table order.
struct BookChapters {
    const char* id;
    int chapters;
};

// The books in canonical order with their chapter counts (1,189 chapters).
constexpr std::array<BookChapters, 66> kBooks{{
    {"gen", 50}, {"exo", 40}, {"lev", 27},  {"num", 36},  {"deu", 34},  {"jos", 24}, {"jdg", 21}, {"rut", 4},
    {"1sa", 31}, {"2sa", 24}, {"1ki", 22},  {"2ki", 25}, {"1ch", 29}, {"2ch", 36}, {"ezr", 10}, {"neh", 13},
    {"est", 10}, {"job", 42}, {"psa", 150}, {"pro", 31}, {"ecc", 12}, {"sng", 8},  {"isa", 66}, {"jer", 52},
    {"lam", 5},  {"ezk", 48}, {"dan", 12},  {"hos", 14}, {"jol", 3},  {"amo", 9},  {"oba", 1},  {"jon", 4},
    {"mic", 7},  {"nam", 3},  {"hab", 3},   {"zep", 3},  {"hag", 2},  {"zec", 14}, {"mal", 4},  {"mat", 28},
    {"mrk", 16}, {"luk", 24},  {"jhn", 21},  {"act", 28}, {"rom", 16}, {"1co", 16}, {"2co", 13}, {"gal", 6},
    {"eph", 6},  {"php", 4},  {"col", 4},   {"1th", 5},  {"2th", 3},  {"1ti", 6},  {"2ti", 4},  {"tit", 3},
    {"phm", 1},  {"heb", 13}, {"jas", 5},   {"1pe", 5},  {"2pe", 3},  {"1jn", 5},  {"2jn", 1},  {"3jn", 1},
    {"jud", 1},   {"rev", 22},
}};

// Must equal the sum of the table's chapter counts; chapterAt and spreadVerse rely on it.
constexpr int kChapterTotal = 1189;
constexpr int kPsalmChapters = 150;

struct ChapterRef {
    QString bookId;
    int chapter;
};

// The chapter at a position of the whole Bible (0 .. 1188).
ChapterRef chapterAt(int index) {
    for (const BookChapters& book : kBooks) {
        if (index < book.chapters) return {QString::fromLatin1(book.id), index + 1};
        index -= book.chapters;
    }
    return {QStringLiteral("rev"), 22};
}

// Built once on first use; mixes Latin, Cyrillic and Hangul text, quotes and a dash, so the notes
// exercise more than plain ASCII.
const QStringList& sentences() {
    static const QStringList list = {
        QStringLiteral("The Lord is near to all who call on him."),
        QStringLiteral("Read this again with the family on Sunday evening."),
        QStringLiteral("Compare with the parallel passage in the other gospel; the order of events differs."),
        QStringLiteral("Patience is not waiting idly but trusting while we wait."),
        QStringLiteral("Memorise verses 1-3 this week."),
        QStringLiteral("Asked about this in the study group: what does \"rest\" mean here?"),
        QStringLiteral("Prayer list: grandmother's health, the new job, the trip in May."),
        QStringLiteral("Эзэн бол миний хоньчин, би юугаар ч дутахгүй."),
        QStringLiteral("Өнөөдөр энэ хэсгийг дахин уншаад бодох зүйл их байлаа."),
        QStringLiteral("Гэр бүлээрээ хамт уншиж ярилцах."),
        QStringLiteral("주님은 나의 목자시니 내게 부족함이 없으리로다."),
        QStringLiteral("A word study: the same verb appears three times in this chapter."),
        QStringLiteral("Thankful today for small mercies — the rain, the bread, a kind word."),
        QStringLiteral("Question for later: how does this connect to the covenant promises?"),
    };
    return list;
}

class Generator {
public:
    explicit Generator(quint32 seed) : _random(seed) {}

    // Gives 0 to bound-1, so bound must be at least 1.
    int below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(_random); }
    double unit() { return std::uniform_real_distribution<double>(0, 1)(_random); }

    // Builds the 36-character version-4 UUID layout: dashes at 8, 13, 18 and 23, a '4' at 14, and
    // one of 8, 9, a or b at 19.
    QString uuid() {
        static const char* hex = "0123456789abcdef";
        QString id;
        id.reserve(36);
        for (int i = 0; i < 36; ++i) {
            if (i == 8 || i == 13 || i == 18 || i == 23) {
                id += QLatin1Char('-');
            } else if (i == 14) {
                id += QLatin1Char('4');
            } else if (i == 19) {
                id += QLatin1Char(hex[8 + below(4)]);
            } else {
                id += QLatin1Char(hex[below(16)]);
            }
        }
        return id;
    }

    // A local time within the two years before 2026-06-01, later for later items.
    DateTime timeAt(int index, int count) {
        // Spreads items evenly over 730 days and uses 64-bit math so that index*730 cannot
        // overflow. For example, index 5 of 10 falls 365 days after the start. Hours fall between
        // 6 and 21.
        const int day = count > 0 ? static_cast<int>(static_cast<qint64>(index) * 730 / count) : 0;
        const QDate date = QDate(2024, 6, 1).addDays(day);
        return DateTime::local(date.year(), date.month(), date.day(), 6 + below(16), below(60), below(60), below(1000));
    }

    QString text(int sentenceCount) {
        QString out;
        for (int i = 0; i < sentenceCount; ++i) {
            // One separator in three is a newline, so content has line breaks as well as spaces.
            if (i > 0) out += below(3) == 0 ? QStringLiteral("\n") : QStringLiteral(" ");
            out += sentences()[below(sentences().size())];
        }
        return out;
    }

private:
    std::mt19937 _random;
};

// Distinct verses spread over the whole Bible: `index` < count gives a different verse for each.
VerseReference spreadVerse(int index, int offset) {
    const int chapterIndex = (index * 7 + offset) % kChapterTotal;
    const ChapterRef chapter = chapterAt(chapterIndex);
    return VerseReference(chapter.bookId, chapter.chapter, QString::number(1 + index / kChapterTotal));
}

Note makeNote(Generator& g, int index, int count) {
    // Content has 2 to 7 sentences and up to three spans. The span style picks which of the two
    // optional attributes are set: style 0 sets neither, 1 sets only the colour, and 2 sets both.
    const QString content = g.text(2 + g.below(6));
    QList<NoteSpan> spans;
    const int spanCount = g.below(4);
    // Content longer than four characters keeps below(size-2) at a positive bound, and the end is
    // clamped to the content length.
    for (int i = 0; i < spanCount && content.size() > 4; ++i) {
        const int start = g.below(static_cast<int>(content.size()) - 2);
        const int end = std::min(static_cast<int>(content.size()), start + 1 + g.below(20));
        const int style = g.below(3);
        spans.append(NoteSpan(start, end, style != 1, style != 0 ? std::optional<ColorValue>(0xFFE53935) : std::nullopt,
                              style == 2 ? std::optional<double>(22) : std::nullopt));
    }
    std::optional<Handwriting> ink;
    // One note in five gets ink of 1 to 4 strokes, each with 10 to 39 points that drift from a
    // random start.
    if (g.below(5) == 0) {
        QList<InkStroke> strokes;
        const int strokeCount = 1 + g.below(4);
        for (int s = 0; s < strokeCount; ++s) {
            QList<InkPoint> points;
            double x = 0.1 + 0.6 * g.unit();
            double y = 0.1 + 0.8 * g.unit();
            const int pointCount = 10 + g.below(30);
            for (int p = 0; p < pointCount; ++p) {
                // The x step averages +0.002 per point, so strokes drift rightward, while the y
                // step averages zero.
                x += 0.01 * (g.unit() - 0.3);
                y += 0.01 * (g.unit() - 0.5);
                // Four decimals, so the data reads back equal to what was made.
                const auto round4 = [](double v) { return std::round(v * 10000) / 10000; };
                points.append(InkPoint{round4(x), round4(y), round4(0.3 + 0.4 * g.unit())});
            }
            strokes.append(InkStroke(std::move(points), kDefaultInkColor, 2.5,
                                     g.below(2) ? QStringLiteral("stylus") : QStringLiteral("finger")));
        }
        ink = Handwriting(std::move(strokes));
    }
    QList<VerseReference> linked;
    const int linkedCount = g.below(3);
    // Indices up to 20*1189 give verse numbers up to 20; links may repeat within a note.
    for (int i = 0; i < linkedCount; ++i) linked.append(spreadVerse(g.below(kChapterTotal * 20), 3));
    const DateTime created = g.timeAt(index, count);
    // One title in six is empty; the others are a sentence cut to 32 characters.
    const QString title = g.below(6) == 0 ? QString() : sentences()[g.below(sentences().size())].left(32);
    return Note(title, content,
                {.id = g.uuid(),
                 .linkedVerses = linked.isEmpty() && g.below(2) ? std::nullopt : std::optional(linked),
                 .spans = std::move(spans),
                 .ink = std::move(ink),
                 .createdAt = created,
                 .updatedAt = created});
}

}  // namespace

// For example, 1000 items give 40 notes, 250 marks, 405 underlines and 305 bookmarks from the
// remaining 710, plus 5 deletions. Marks are capped at 1039, the number of chapters outside
// Psalms. A count of zero or less returns the counts unchanged.
LargeProfileCounts largeProfileCounts(int items) {
    LargeProfileCounts counts;
    if (items <= 0) return counts;
    counts.notes = items / 25;
    counts.readingMarks = std::min(items / 4, kChapterTotal - kPsalmChapters);
    const int rest = items - counts.notes - counts.readingMarks;
    counts.underlines = rest * 4 / 7;
    counts.bookmarks = rest - counts.underlines;
    counts.deletions = items / 200;
    return counts;
}

ProfileData makeLargeProfile(int items, quint32 seed) {
    const LargeProfileCounts counts = largeProfileCounts(items);
    Generator g(seed);
    // The seed moves where the spread starts; underlines start 500 chapters further, so they do
    // not begin on the bookmarks' chapters.
    const int offset = static_cast<int>(seed % kChapterTotal);

    QList<Bookmark> bookmarks;
    bookmarks.reserve(counts.bookmarks);
    for (int i = 0; i < counts.bookmarks; ++i)
        bookmarks.append(Bookmark(spreadVerse(i, offset), std::nullopt, g.uuid(), g.timeAt(i, counts.bookmarks)));

    QList<Underline> underlines;
    underlines.reserve(counts.underlines);
    for (int i = 0; i < counts.underlines; ++i)
        underlines.append(Underline(spreadVerse(i, offset + 500), static_cast<HighlightColor>(g.below(5)), g.uuid(),
                                    g.timeAt(i, counts.underlines)));

    // One mark per chapter, Psalms left out; about one in ten says "not read".
    QList<ReadingMark> marks;
    marks.reserve(counts.readingMarks);
    // Adds up the chapters of the books before "psa", giving the index of Psalm 1.
    const int psalmsStart = [] {
        int start = 0;
        for (const BookChapters& book : kBooks) {
            if (QLatin1String(book.id) == QLatin1String("psa")) break;
            start += book.chapters;
        }
        return start;
    }();
    // i counts marks made and chapterIndex walks chapters past the Psalms; the 1039 cap keeps
    // chapterIndex inside the Bible. below(10) != 0 holds nine times in ten.
    for (int i = 0, chapterIndex = 0; i < counts.readingMarks; ++chapterIndex) {
        if (chapterIndex >= psalmsStart && chapterIndex < psalmsStart + kPsalmChapters) continue;
        const ChapterRef chapter = chapterAt(chapterIndex);
        marks.append(ReadingMark(chapter.bookId, chapter.chapter, g.below(10) != 0, g.timeAt(i, counts.readingMarks)));
        ++i;
    }

    QList<Note> notes;
    notes.reserve(counts.notes);
    for (int i = 0; i < counts.notes; ++i) notes.append(makeNote(g, i, counts.notes));

    QList<DeletionRecord> deleted;
    static const std::array<QString, 3> collections = {QStringLiteral("bookmarks"), QStringLiteral("underlines"),
                                                       QStringLiteral("notes")};
    // Deletions cycle through the three collections in turn, each with a fresh id.
    for (int i = 0; i < counts.deletions; ++i)
        deleted.append(
            DeletionRecord(collections[static_cast<std::size_t>(i % 3)], g.uuid(), g.timeAt(i, counts.deletions)));

    std::optional<ReadingPosition> position;
    // Only a non-empty profile gets a reading position; timeAt(1, 1) dates it 730 days after the
    // start.
    if (items > 0) position = ReadingPosition(QStringLiteral("psa"), 119, QStringLiteral("105"), 2400, g.timeAt(1, 1));
    return ProfileData(std::move(bookmarks), std::move(underlines), {}, std::move(notes), std::move(deleted),
                       std::move(marks), std::move(position));
}

QString largeProfileId(quint32 seed) {
    // XOR with a fixed constant gives the id a random stream separate from the data's, while the
    // same seed always gives the same id.
    Generator g(seed ^ 0x5eedu);
    return g.uuid();
}

UserProfile writeLargeProfile(platform::PreferenceStore& store, int items, quint32 seed, const QString& name,
                              bool makeActive) {
    const DateTime created = DateTime::local(2024, 6, 1, 9);
    UserProfile profile(name, QStringLiteral("#2196F3"),
                        {.id = largeProfileId(seed), .createdAt = created, .lastUsedAt = created});

    QList<UserProfile> profiles;
    // Existing profiles are kept except one with the same id, and the new profile goes last, so
    // writing the same seed again leaves a single entry.
    if (const auto text = store.getString(ProfileService::profilesKey)) {
        const JsonTokens tokens = JsonTokens::parse(QStringView(*text));
        for (JsonView element : tokens.root().elements()) {
            UserProfile existing = UserProfile::fromJson(element);
            if (existing.id() != profile.id()) profiles.append(std::move(existing));
        }
    }
    profiles.append(profile);
    JsonWriter writer;
    writer.array(profiles);

    // The data is stored before the list that names the profile; the active key is set only when
    // makeActive asks for it.
    store.setString(ProfileService::dataKey(profile.id()), makeLargeProfile(items, seed).toJsonText());
    store.setString(ProfileService::profilesKey, QString::fromStdString(writer.take()));
    if (makeActive) store.setString(ProfileService::activeProfileKey, profile.id());
    return profile;
}

}  // namespace velorin::test
