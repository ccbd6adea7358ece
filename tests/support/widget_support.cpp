/*
 * Drives widgets as a user would. Each helper finds its target by automation key and hit-tests the
 * top-level window at the point it will click. It sends a real QTest mouse click only when that
 * point lands on the target. Failures are reported through gtest, not thrown. findRow and
 * findVerse prefer a visible match and fall back to the first hidden one, so callers can tell a
 * missing target from a hidden one.
 */
#include "support/widget_support.h"

#include <QScrollArea>

#include "widgets/bible_chapter_text.h"
#include "widgets/swipe_list_view.h"

namespace velorin::test {

::testing::AssertionResult reachable(QWidget* w, const QString& key) {
    // The widget's object name is used in messages only when no key was passed and a widget
    // exists.
    const std::string name = (key.isEmpty() && w ? w->objectName() : key).toStdString();
    if (!w) return ::testing::AssertionFailure() << "no widget " << name;
    if (!w->isVisible()) return ::testing::AssertionFailure() << name << " is hidden";
    if (!w->isEnabled()) return ::testing::AssertionFailure() << name << " is disabled";
    QWidget* top = w->window();
    const QPoint centre = w->mapTo(top, w->rect().center());
    QWidget* hit = top->childAt(centre);
    // A null hit is accepted only when the widget is the window itself, since childAt returns
    // nothing where the window has no child.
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
        // Only column 0 is searched, so the key role must sit on each row's first column.
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data(kRowKeyRole).toString() != key) continue;
            if (view->isVisible()) return {view, index};
            // The first hidden match is kept as a fallback; a visible match found later still
            // wins.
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
    // Scrolling comes before the rectangle is read, because visualRect depends on the scroll
    // position.
    row.view->scrollTo(row.index);
    const QRect rect = row.rect();
    const QPoint point = rect.topLeft() + (at ? *at : QPoint(rect.width() / 2, rect.height() / 2));
    QWidget* viewport = row.view->viewport();
    QWidget* top = viewport->window();
    QWidget* hit = top->childAt(viewport->mapTo(top, point));
    // The point must lie inside the viewport, and the window must report the viewport or one of
    // its children there. Otherwise a row only partly scrolled into view, or an overlay, would
    // take the click.
    if (!viewport->rect().contains(point) || (hit != viewport && !viewport->isAncestorOf(hit))) {
        ADD_FAILURE() << key.toStdString() << " is not where it can be clicked";
        return false;
    }
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, point);
    return true;
}

QRect VerseSpot::rectIn(const QWidget* other) const {
    return QRect(view->mapTo(other->window(), rect.topLeft()) - other->mapTo(other->window(), QPoint(0, 0)),
                 rect.size());
}

VerseSpot findVerse(const QObject* root, const QString& key) {
    const bool row = key.startsWith(QLatin1String("verse-row-"));
    if (!row && !key.startsWith(QLatin1String("verse-"))) return {};
    // Strips the prefix, 10 characters for "verse-row-" or 6 for "verse-", so "verse-row-16" gives
    // the label "16".
    const QString label = key.mid(row ? 10 : 6);
    VerseSpot hidden;
    for (BibleChapterText* view : root->findChildren<BibleChapterText*>()) {
        // Views whose selectable() is false are skipped, even if they hold the same label.
        if (!view->selectable()) continue;
        int index = -1;
        for (int i = 0; i < view->verseCount() && index < 0; ++i)
            if (view->verseKey(i) == label) index = i;
        if (index < 0) continue;
        VerseSpot spot{view, index, row ? view->rowRect(index) : view->numberRect(index)};
        if (view->isVisible()) return spot;
        if (!hidden) hidden = spot;
    }
    return hidden;
}

bool tapVerse(const QObject* root, const QString& key, std::optional<QPoint> at) {
    const VerseSpot spot = findVerse(root, key);
    EXPECT_TRUE(spot) << "no verse " << key.toStdString();
    if (!spot || !spot.view->isVisible()) {
        ADD_FAILURE() << key.toStdString() << " is hidden";
        return false;
    }
    // Walks up to the nearest scroll area whose content holds the view and asks it to show the
    // spot with a vertical margin of half the viewport height. Only that first area is scrolled.
    for (QWidget* up = spot.view->parentWidget(); up; up = up->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(up);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(spot.view)) continue;
        const QPoint centre = spot.view->mapTo(area->widget(), spot.rect.center());
        area->ensureVisible(centre.x(), centre.y(), 0, area->viewport()->height() / 2);
        break;
    }
    const QPoint point = spot.rect.topLeft() + (at ? *at : QPoint(spot.rect.width() / 2, spot.rect.height() / 2));
    QWidget* top = spot.view->window();
    QWidget* hit = top->childAt(spot.view->mapTo(top, point));
    // Unlike tapRow, the hit must be the view itself, so any child widget over the verse counts as
    // covering it.
    if (hit != spot.view) {
        ADD_FAILURE() << key.toStdString() << " is covered by "
                      << (hit ? hit->objectName().toStdString() + " (" + hit->metaObject()->className() + ")"
                              : std::string("nothing"));
        return false;
    }
    QTest::mouseClick(spot.view, Qt::LeftButton, Qt::NoModifier, point);
    return true;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) { return QTest::qWaitFor(condition, timeoutMs); }

}  // namespace velorin::test
