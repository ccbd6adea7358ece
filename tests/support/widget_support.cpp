#include "support/widget_support.h"

#include "widgets/swipe_list_view.h"

namespace velorin::test {

::testing::AssertionResult reachable(QWidget* w, const QString& key) {
    const std::string name = (key.isEmpty() && w ? w->objectName() : key).toStdString();
    if (!w) return ::testing::AssertionFailure() << "no widget " << name;
    if (!w->isVisible()) return ::testing::AssertionFailure() << name << " is hidden";
    if (!w->isEnabled()) return ::testing::AssertionFailure() << name << " is disabled";
    QWidget* top = w->window();
    const QPoint centre = w->mapTo(top, w->rect().center());
    QWidget* hit = top->childAt(centre);
    if (hit != w && !w->isAncestorOf(hit) && !(hit == nullptr && top == w))
        return ::testing::AssertionFailure()
               << name << " is covered by "
               << (hit ? hit->objectName().toStdString() + " (" + hit->metaObject()->className() + ")"
                       : std::string("nothing"));
    return ::testing::AssertionSuccess();
}

bool tap(QWidget* w) {
    const auto ok = reachable(w);
    EXPECT_TRUE(ok);
    if (!ok) return false;
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    return true;
}

bool tap(const QObject* root, const QString& key) {
    QWidget* w = findKey<QWidget>(root, key);
    const auto ok = reachable(w, key);
    EXPECT_TRUE(ok);
    if (!ok) return false;
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    return true;
}

ViewRow findRow(const QObject* root, const QString& key) {
    ViewRow hidden;
    for (QAbstractItemView* view : root->findChildren<QAbstractItemView*>()) {
        QAbstractItemModel* model = view->model();
        if (!model) continue;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data(kRowKeyRole).toString() != key) continue;
            if (view->isVisible()) return {view, index};
            if (!hidden) hidden = {view, index};
        }
    }
    return hidden;
}

bool tapRow(const QObject* root, const QString& key, std::optional<QPoint> at) {
    const ViewRow row = findRow(root, key);
    EXPECT_TRUE(row) << "no row " << key.toStdString();
    if (!row) return false;
    const auto ok = reachable(row.view, key);
    EXPECT_TRUE(ok);
    if (!ok) return false;
    row.view->scrollTo(row.index);
    const QRect rect = row.rect();
    const QPoint point = rect.topLeft() + (at ? *at : QPoint(rect.width() / 2, rect.height() / 2));
    QWidget* viewport = row.view->viewport();
    QWidget* top = viewport->window();
    QWidget* hit = top->childAt(viewport->mapTo(top, point));
    if (!viewport->rect().contains(point) || (hit != viewport && !viewport->isAncestorOf(hit))) {
        ADD_FAILURE() << key.toStdString() << " is not where it can be clicked";
        return false;
    }
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, point);
    return true;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) { return QTest::qWaitFor(condition, timeoutMs); }

}  // namespace velorin::test
