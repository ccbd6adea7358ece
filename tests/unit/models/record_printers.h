#pragma once
// Readable failure messages for Qt strings and stored records.
#include <QString>
#include <ostream>

#include "models/date_time.h"
#include "models/json_fields.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace velorin {

inline void PrintTo(const DateTime& time, std::ostream* os) { *os << time.toIsoStdString(); }

template <typename T>
    requires requires(const T& record) { record.toJson(); }
void PrintTo(const T& record, std::ostream* os) {
    *os << record.toJson().dump();
}

}  // namespace velorin
