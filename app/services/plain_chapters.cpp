#include "services/plain_chapters.h"

#include <QDataStream>
#include <QIODevice>
#include <algorithm>
#include <charconv>
#include <map>
#include <vector>

#include "models/asset_json.h"
#include "services/english_stream.h"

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

// qCompress keeps room for the worst case, as large as the input: the packed book gives it back.
QByteArray compressed(const QByteArray& raw) {
    QByteArray packed = qCompress(raw, 6);
    packed.squeeze();
    return packed;
}

struct Entry {
    int number;
    std::string_view key;
    std::string_view text;
};

// The packed chapters of one book, each as its own packed bytes, by number.
std::map<int, QByteArray> splitBook(const QByteArray& raw) {
    std::map<int, QByteArray> chapters;
    QDataStream in(raw);
    while (!in.atEnd()) {
        qint32 number = 0, count = 0;
        in >> number >> count;
        if (in.status() != QDataStream::Ok) break;
        QByteArray chapter;
        QDataStream out(&chapter, QIODevice::WriteOnly);
        out << number << count;
        for (qint32 i = 0; i < count; ++i) {
            QByteArray key, value;
            in >> key >> value;
            out << key << value;
        }
        chapters.try_emplace(number, std::move(chapter));
    }
    return chapters;
}

// A chapter as packed: its number and verse count, then per verse its key and its text (UTF-8
// byte arrays), verses in number order, empty texts left out.
void packChapter(QDataStream& out, int number, const object& verses, std::vector<Entry>& entries) {
    entries.clear();
    for (auto [verseKey, verseText] : verses) {
        // Every key and text is checked, also those of the empty texts left out.
        entries.push_back({verseNumber(verseKey), verseKey, asString(verseText, verseKey)});
        if (entries.back().text.empty()) entries.pop_back();
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.number < b.number; });
    out << qint32(number) << qint32(entries.size());
    for (const Entry& entry : entries) out << bytes(entry.key) << bytes(entry.text);
}

}  // namespace

std::shared_ptr<const PlainChapters> PlainChapters::fromBundle(const JsonDocument& bundleDocument) {
    const object chapters = requireObject(bundleDocument.root(), "chapters");
    // Per book, its chapters by number; a key seen twice keeps its first object, as a lookup does.
    std::map<std::string_view, std::map<int, object>> books;
    for (auto [key, value] : chapters) {
        std::string_view code;
        int number = 0;
        if (!splitChapterKey(key, code, number)) continue;
        books[code].try_emplace(number, requireObject(chapters, key));
    }

    // A packed book: its chapters one after the other, compressed together.
    auto packed = std::make_shared<PlainChapters>();
    std::vector<Entry> entries;
    for (const auto& [code, bookChapters] : books) {
        QByteArray raw;
        QDataStream out(&raw, QIODevice::WriteOnly);
        for (const auto& [number, verses] : bookChapters) packChapter(out, number, verses, entries);
        packed->_books.emplace(text(code), compressed(raw));
    }
    return packed;
}

std::shared_ptr<const PlainChapters> PlainChapters::fromStoredBundle(QByteArrayView stored, const QString& what) {
    // The chapters of the book being read, packed one by one; a book is compressed once the next
    // one starts. A book whose chapters come back later is opened again and completed.
    auto packed = std::make_shared<PlainChapters>();
    std::vector<Entry> entries;
    QString code;
    std::map<int, QByteArray> current;
    auto flush = [&] {
        if (current.empty()) return;
        QByteArray raw;
        for (const auto& [number, chapter] : current) raw += chapter;
        packed->_books.insert_or_assign(code, compressed(raw));
        current.clear();
    };
    english_stream::forEachChapter(stored, what, [&](std::string_view rawKey, std::string_view value) {
        const std::string unescaped =
            rawKey.find('\\') == std::string_view::npos ? std::string(rawKey) : english_stream::unescapedKey(rawKey);
        std::string_view keyCode;
        int number = 0;
        const bool reachable = splitChapterKey(unescaped, keyCode, number);
        // Every chapter is checked, also those that no lookup reaches.
        if (value.empty() || value.front() != '{') fail(unescaped, "is not an object");
        const auto verses = JsonDocument::parse(QByteArrayView(value.data(), qsizetype(value.size())), what);
        if (!reachable) return true;
        const QString bookCode = text(keyCode);
        if (bookCode != code) {
            flush();
            code = bookCode;
            if (const auto done = packed->_books.find(code); done != packed->_books.end())
                current = splitBook(qUncompress(done->second));
        }
        if (current.count(number)) return true;  // a key seen twice keeps its first object
        QByteArray chapter;
        QDataStream out(&chapter, QIODevice::WriteOnly);
        packChapter(out, number, verses->root(), entries);
        current.emplace(number, std::move(chapter));
        return true;
    });
    flush();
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
