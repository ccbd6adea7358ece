#pragma once
// How many bytes a text takes inside a string of stored JSON, counted without writing it.
#include <QStringView>

namespace velorin {

// The bytes JsonWriter writes for `text` between the quotes: UTF-8, a lone surrogate as "?",
// quote, backslash and control characters escaped as ordered_json's dump() escapes them.
qsizetype jsonTextBytes(QStringView text);

}  // namespace velorin
