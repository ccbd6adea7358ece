/*
 * Merges reading marks and builds the plain text of a copied block of verses. Verse labels are
 * read by their leading ASCII digits, saturating at the largest int64, so any label yields a key;
 * a label with no leading digit yields 0. The merge indexes each mark id to its slot in the
 * result, and the copy sorts verses by key and then appends a reference built from the first key
 * and the largest end of any bridge.
 */
#include "services/study_text.h"

#include <QHash>
#include <algorithm>
#include <limits>

#include "models/text_util.h"

namespace velorin::study_text {

namespace {

constexpr std::int64_t kMaxKey = std::numeric_limits<std::int64_t>::max();

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Reads the ASCII digits from `pos`; returns the value (saturated) and moves `pos` past them.
std::int64_t readDigits(QStringView text, qsizetype& pos) {
    std::int64_t value = 0;
    for (; pos < text.size() && isAsciiDigit(text[pos]); ++pos) {
        const int digit = text[pos].unicode() - '0';
        // Checking against (max - digit) / 10 before multiplying keeps the sum from overflowing;
        // once clamped, every further digit keeps the value at max.
        value = value > (kMaxKey - digit) / 10 ? kMaxKey : value * 10 + digit;
    }
    return value;
}

// The last verse a label covers: the upper end of a bridge such as "25-26", else its key.
std::int64_t lastVerseOf(const QString& label) {
    const QString trimmed = trimmedText(label);
    qsizetype pos = 0;
    const std::int64_t first = readDigits(trimmed, pos);
    // "25-26" reads 25, sees '-' then a digit and goes on; "25", "25-" and "25-a" return 25, and a
    // label with no leading digit returns 0.
    if (pos == 0 || pos + 1 >= trimmed.size() || trimmed[pos] != QLatin1Char('-') || !isAsciiDigit(trimmed[pos + 1]))
        return first;
    ++pos;
    // The max makes a reversed bridge such as "26-25" end at 26.
    return std::max(first, readDigits(trimmed, pos));
}

}  // namespace

QList<ReadingMark> mergeReadingMarks(const QList<ReadingMark>& local, const QList<ReadingMark>& cloud) {
    QList<ReadingMark> kept;
    QHash<QString, qsizetype> slotOf;
    kept.reserve(local.size() + cloud.size());
    // A duplicate id inside one list is merged the same way, and a replacement writes into the
    // slot the id first got, so order never shifts.
    for (const QList<ReadingMark>* marks : {&local, &cloud}) {
        for (const ReadingMark& mark : *marks) {
            const QString key = mark.id();
            const auto it = slotOf.constFind(key);
            if (it == slotOf.cend()) {
                slotOf.insert(key, kept.size());
                kept.append(mark);
            } else if (mark.updatedAt().isAfter(kept[*it].updatedAt())) {
                kept[*it] = mark;
            }
        }
    }
    return kept;
}

std::int64_t verseSortKey(const QString& label) {
    const QString trimmed = trimmedText(label);
    qsizetype pos = 0;
    return readDigits(trimmed, pos);
}

QString copyVerseBlock(const QString& book, int chapter, const QList<VerseText>& verses) {
    const QString head = QStringLiteral("\u2014 ") + book + QLatin1Char(' ') + QString::number(chapter) + QLatin1Char(':');
    // With no verses the result is just the head, ending in ':' with no range.
    if (verses.isEmpty()) return head;

    QList<VerseText> sorted = verses;
    // Stable, so labels with equal keys such as "5" and "5a", or labels with no digits, keep their
    // given order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const VerseText& a, const VerseText& b) {
        return verseSortKey(a.first) < verseSortKey(b.first);
    });
    QStringList lines;
    lines.reserve(sorted.size());
    std::int64_t last = 0;
    for (const VerseText& verse : sorted) {
        lines.append(verse.first + QLatin1Char(' ') + trimmedText(verse.second));
        last = std::max(last, lastVerseOf(verse.first));
    }
    const std::int64_t first = verseSortKey(sorted.first().first);
    last = std::max(last, first);
    // Verses "16" and "17" give "16-17"; one verse "16" gives "16".
    const QString range = first == last ? QString::number(first) : QString::number(first) + QLatin1Char('-') + QString::number(last);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + head + range;
}

}  // namespace velorin::study_text
