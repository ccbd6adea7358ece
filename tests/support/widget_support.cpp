#include "support/widget_support.h"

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
        return ::testing::AssertionFailure() << name << " is covered by "
                                             << (hit ? hit->objectName().toStdString() + " ("
                                                           + hit->metaObject()->className() + ")"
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

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

}  // namespace velorin::test
