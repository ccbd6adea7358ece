#pragma once
// Readable failure messages for Qt strings and stored records.
#include <QString>
#include <ostream>

#include "models/date_time.h"
#include "models/json_fields.h"
#include "support/test_support.h"  // PrintTo for QString

namespace velorin {

inline void PrintTo(const DateTime& time, std::ostream* os) { *os << time.toIsoStdString(); }

template <typename T>
    requires requires(const T& record) { record.toJson(); }
void PrintTo(const T& record, std::ostream* os) {
    *os << record.toJson().dump();
}

}  // namespace velorin
