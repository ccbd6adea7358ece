// A new set of rows reaches the views as the smallest change they understand: rows changed,
// one block inserted or removed, and a reset only when rows moved about.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "widgets/keyed_list_model.h"

using namespace velorin;

namespace {

// set() hands the new keys to replaceRows with a callback that swaps `shown`; afterwards the test
// checks that keys(), rowCount() and `shown` all agree.
class Keys : public KeyedListModel {
public:
    QStringList shown;
    void set(const QStringList& keys) {
        replaceRows(keys, [&] { shown = keys; });
    }
    // value() returns an empty QString for a row outside `shown`, instead of failing.
    QVariant data(const QModelIndex& index, int) const override { return shown.value(index.row()); }
};

TEST(KeyedListModelTest, ChangesAreTheSmallestTheViewsUnderstand) {
    struct Case {
        const char* what;
        QStringList before, after;
        // "inserted 1+2" means two rows starting at row 1; "none" means no signal of any kind.
        const char* change;  // "changed", "inserted 1+2", "removed 0+1", "reset", "none"
    } cases[] = {
        {"same rows", {"a", "b"}, {"a", "b"}, "changed"},
        {"one new at the top", {"a", "b"}, {"n", "a", "b"}, "inserted 0+1"},
        {"two new in the middle", {"a", "b"}, {"a", "x", "y", "b"}, "inserted 1+2"},
        {"one gone at the end", {"a", "b", "c"}, {"a", "b"}, "removed 2+1"},
        {"a repeated key", {"a", "a"}, {"a"}, "removed 1+1"},
        {"the last one gone", {"a"}, {}, "removed 0+1"},
        {"one replaced", {"a", "b", "c"}, {"a", "x", "c"}, "reset"},
        {"moved to the top", {"a", "b", "c"}, {"c", "a", "b"}, "reset"},
        {"nothing to nothing", {}, {}, "none"},
    };
    for (const Case& c : cases) {
        Keys model;
        model.set(c.before);
        // The spies are connected after the first set(), so they see only the second replacement.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.set(c.after);
        QString seen = QStringLiteral("none");
        const auto block = [](const QSignalSpy& spy) {
            // rowsInserted and rowsRemoved carry (parent, first, last); the count is last - first
            // + 1. Rows 1 to 2 make "1+2".
            return QStringLiteral("%1+%2").arg(spy[0][1].toInt()).arg(spy[0][2].toInt() - spy[0][1].toInt() + 1);
        };
        // The first kind found in this order names the change, so a reset masks any other signal.
        if (reset.size()) {
            seen = QStringLiteral("reset");
        } else if (inserted.size()) {
            seen = QStringLiteral("inserted ") + block(inserted);
        } else if (removed.size()) {
            seen = QStringLiteral("removed ") + block(removed);
        } else if (changed.size()) {
            seen = QStringLiteral("changed");
        }
        EXPECT_EQ(seen.toStdString(), c.change) << c.what;
        // At most one structural signal per replacement; "changed" and "none" allow none.
        EXPECT_EQ(inserted.size() + removed.size() + reset.size(), seen == "changed" || seen == "none" ? 0 : 1)
            << c.what;
        // Whatever the signals were, the model's keys, row count and shown rows end equal to the
        // new list.
        EXPECT_EQ(model.keys(), c.after) << c.what;
        EXPECT_EQ(model.rowCount(), c.after.size()) << c.what;
        EXPECT_EQ(model.shown, c.after) << c.what;
    }
}

}  // namespace
