#pragma once
// Trimming as the note rules and verse texts count it.
#include <QString>
#include <QStringView>

namespace velorin {

// Unicode white space, the no-break space included, and the byte-order mark.
inline bool isTrimSpace(QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; }

inline QString trimmedText(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimSpace(text[begin])) ++begin;
    while (end > begin && isTrimSpace(text[end - 1])) --end;
    return text.mid(begin, end - begin).toString();
}

}  // namespace velorin
