#pragma once
// The numbered writes that velorin_pref_writer gives in its "ordered" mode, shared with the test
// that kills it: every kind of write of the preference store, each value starting with its
// number, so that the file shows how far the writes got.
#include <QByteArray>
#include <QString>

namespace velorin::test {

struct OrderedWrite {
    enum class Kind { later, string, utf8, remove };
    Kind kind;
    QString key;
};

// Two large values written later (the second twice in a row, so the newer text may take the
// older's place), plain writes of other keys between them, and a key set and removed in turn.
inline OrderedWrite orderedWrite(int n) {
    using Kind = OrderedWrite::Kind;
    switch (n % 6) {
        case 0:
            return {Kind::later, QStringLiteral("profile_data_a")};
        case 1:
            return {Kind::later, QStringLiteral("profile_data_a")};
        case 2:
            return {Kind::string, QStringLiteral("active_profile_id")};
        case 3:
            return {Kind::later, QStringLiteral("profile_data_b")};
        case 4:
            return {Kind::utf8, QStringLiteral("user_profiles")};
        default:
            return {(n / 6) % 2 ? Kind::remove : Kind::string, QStringLiteral("settings")};
    }
}

// The value write n leaves: its number, then filler (megabytes for a later write).
inline QByteArray orderedValue(int n) {
    const QByteArray number = QByteArray::number(n) + ':';
    return orderedWrite(n).kind == OrderedWrite::Kind::later ? number + QByteArray(2'000'000, 'p') : number;
}

// The number a stored value starts with; -1 when it has none.
inline int orderedNumber(const QByteArray& value) {
    const qsizetype colon = value.indexOf(':');
    bool ok = false;
    const int n = colon > 0 ? value.left(colon).toInt(&ok) : -1;
    return ok ? n : -1;
}

}  // namespace velorin::test
