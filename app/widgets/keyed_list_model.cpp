/*
 * Replaces the key list and tells views the smallest change it can find. The common prefix and
 * suffix are skipped, and the middle becomes one removal, one insertion or a full reset. commit
 * runs between the begin and end calls, so the other data changes together with the keys.
 */
#include "widgets/keyed_list_model.h"

namespace velorin {

void KeyedListModel::replaceRows(const QStringList& keys, const std::function<void()>& commit) {
    const qsizetype before = _keys.size();
    const qsizetype after = keys.size();
    qsizetype prefix = 0;
    while (prefix < before && prefix < after && _keys[prefix] == keys[prefix]) ++prefix;
    qsizetype suffix = 0;
    // The suffix scan stops where the prefix ends, so no key counts twice. Example: old a b c d
    // and new a c d give prefix 1, suffix 2, and one row removed at row 1.
    while (suffix < before - prefix && suffix < after - prefix &&
           _keys[before - 1 - suffix] == keys[after - 1 - suffix])
        ++suffix;
    const int removed = static_cast<int>(before - prefix - suffix);
    const int added = static_cast<int>(after - prefix - suffix);
    const int first = static_cast<int>(prefix);
    // A middle that both loses and gains rows is reported as a reset.
    if (removed > 0 && added > 0) {
        beginResetModel();
        _keys = keys;
        commit();
        endResetModel();
        return;
    }
    if (removed > 0) {
        beginRemoveRows(QModelIndex(), first, first + removed - 1);
        _keys = keys;
        commit();
        endRemoveRows();
    } else if (added > 0) {
        beginInsertRows(QModelIndex(), first, first + added - 1);
        _keys = keys;
        commit();
        endInsertRows();
    } else {
        // The keys are unchanged, so only commit runs; dataChanged below still refreshes the rows.
        commit();
    }
    // Rows that stayed may show other data now (a count, a title).
    if (!_keys.isEmpty()) emit dataChanged(index(0), index(static_cast<int>(_keys.size()) - 1));
}

}  // namespace velorin
