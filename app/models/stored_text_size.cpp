/*
 * Counts the UTF-8 bytes a text takes inside a JSON string. It walks the UTF-16 units once and
 * never builds the escaped text.
 */
#include "models/stored_text_size.h"

namespace velorin {

qsizetype jsonTextBytes(QStringView text) {
    qsizetype bytes = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x20) {
            const bool shortEscape = c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t';
            bytes += shortEscape ? 2 : 6;
        } else if (c == '"' || c == '\\') {
            bytes += 2;
        } else if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else if (QChar::isSurrogate(c)) {
            bytes += 1;  // written as "?"
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

}  // namespace velorin
