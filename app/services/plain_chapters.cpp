#include "services/plain_chapters.h"

#include <QDataStream>
#include <QIODevice>
#include <algorithm>
#include <charconv>
#include <map>
#include <vector>

#include "models/asset_json.h"

namespace velorin {

using namespace assetjson;

namespace {

int verseNumber(std::string_view key) {
    int number = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), number);
    if (key.empty() || error != std::errc() || end != key.data() + key.size()) fail(key, "is not a verse number");
    return number;
}

// The book code and chapter number of a chapter key, when it is one that a lookup by code and
// number can reach ("GEN_1", not "GEN_01").
bool splitChapterKey(std::string_view key, std::string_view& code, int& number) {
    const auto underscore = key.rfind('_');
    if (underscore == std::string_view::npos) return false;
    const std::string_view digits = key.substr(underscore + 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return false;
    if (std::to_string(number) != digits) return false;
    code = key.substr(0, underscore);
    return true;
}

QByteArray bytes(std::string_view s) { return QByteArray(s.data(), qsizetype(s.size())); }

}  // namespace

std::shared_ptr<const PlainChapters> PlainChapters::fromBundle(const JsonDocument& bundleDocument) {
    const object chapters = requireObject(bundleDocument.root(), "chapters");
    struct Entry {
        int number;
        std::string_view key;
        std::string_view text;
    };
    // Per book, its chapters by number; a key seen twice keeps its first object, as a lookup does.
    std::map<std::string_view, std::map<int, object>> books;
    for (auto [key, value] : chapters) {
        std::string_view code;
        int number = 0;
        if (!splitChapterKey(key, code, number)) continue;
        books[code].try_emplace(number, requireObject(chapters, key));
    }

    // A packed book: per chapter its number and verse count, then per verse its key and its text
    // (UTF-8 byte arrays).
    auto packed = std::make_shared<PlainChapters>();
    std::vector<Entry> entries;
    for (const auto& [code, bookChapters] : books) {
        QByteArray raw;
        QDataStream out(&raw, QIODevice::WriteOnly);
        for (const auto& [number, verses] : bookChapters) {
            entries.clear();
            for (auto [verseKey, verseText] : verses) {
                // Every key and text is checked, also those of the empty texts left out.
                entries.push_back({verseNumber(verseKey), verseKey, asString(verseText, verseKey)});
                if (entries.back().text.empty()) entries.pop_back();
            }
            std::stable_sort(entries.begin(), entries.end(),
                             [](const Entry& a, const Entry& b) { return a.number < b.number; });
            out << qint32(number) << qint32(entries.size());
            for (const Entry& entry : entries) out << bytes(entry.key) << bytes(entry.text);
        }
        packed->_books.emplace(text(code), qCompress(raw, 6));
    }
    return packed;
}

Chapter PlainChapters::chapter(const QString& bookCode, int number) const {
    Chapter chapter;
    chapter.number = number;
    const auto book = _books.find(bookCode);
    if (book == _books.end()) return chapter;
    const QByteArray raw = qUncompress(book->second);
    QDataStream in(raw);
    while (!in.atEnd()) {
        qint32 at = 0, count = 0;
        in >> at >> count;
        if (in.status() != QDataStream::Ok) break;
        chapter.verses.reserve(at == number ? count : 0);
        for (qint32 i = 0; i < count; ++i) {
            QByteArray key, value;
            in >> key >> value;
            if (at != number) continue;
            Verse verse;
            verse.number = QString::fromUtf8(key);
            verse.segments.append(VerseSegment{QStringLiteral("text"), QString::fromUtf8(value), std::nullopt});
            chapter.verses.append(std::move(verse));
        }
        if (at == number) break;
    }
    return chapter;
}

qsizetype PlainChapters::packedSize() const {
    qsizetype total = 0;
    for (const auto& [code, packed] : _books) total += packed.size() + code.size() * 2;
    return total;
}

}  // namespace velorin
