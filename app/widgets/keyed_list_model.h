#pragma once
// Base of list models whose rows are identified by a string key (an item id). replaceRows()
// turns a new set of rows into the cheapest change a view understands: rows changed, one block
// inserted or one block removed, and a reset only when the rows really moved about.
#include <QAbstractListModel>
#include <QStringList>
#include <functional>

namespace velorin {

class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(_keys.size());
    }
    const QStringList& keys() const { return _keys; }
    // The row of a key, or -1.
    int rowOf(const QString& key) const { return static_cast<int>(_keys.indexOf(key)); }

protected:
    // `commit` swaps the model's own rows in; it runs between the begin and end notifications.
    void replaceRows(const QStringList& keys, const std::function<void()>& commit);

private:
    QStringList _keys;
};

}  // namespace velorin
