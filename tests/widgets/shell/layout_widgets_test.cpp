/*
 * Checks the shell's layout widgets and services: content width centring, the page stack and how
 * it finds stacks, label height caching, text scaling, the keyboard scope and overlays. Each test
 * builds its own widget tree on the stack, so Qt parent ownership frees the children when the test
 * ends. PageStack and SnackBar remove widgets by deferred deletion. Tests that check such removal
 * either flush DeferredDelete events or spin the event loop with QTest::qWaitFor. The timing tests
 * show a real window, so frames are painted.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <functional>
#include <memory>

#include "theme/text_scale_service.h"
#include "widgets/content_width.h"
#include "widgets/overlay.h"
#include "widgets/page_stack.h"
#include "widgets/plain_label.h"
#include "widgets/text_scale.h"

using namespace velorin;

TEST(ContentWidth, KeepsContentAt840Centred) {
    QWidget window;
    auto* child = new QLabel(QStringLiteral("x"));
    auto* content = new ContentWidth(child, 840, &window);
    window.show();
    content->setGeometry(0, 0, 1200, 600);
    // Wider than the cap, the box is centred: (1200 − 840) / 2 = 180 is its left offset.
    EXPECT_EQ(content->box()->geometry(), QRect(180, 0, 840, 600));
    EXPECT_EQ(content->box()->objectName(), "content-width");
    content->setGeometry(0, 0, 800, 600);
    // Narrower than the cap, the box takes the full width from x 0 rather than a negative offset.
    EXPECT_EQ(content->box()->geometry(), QRect(0, 0, 800, 600));
    content->setGeometry(0, 0, 840, 600);
    EXPECT_EQ(content->box()->width(), 840);
}

TEST(PageStack, FirstPageStaysAndEveryChangeIsReported) {
    PageStack stack;
    QSignalSpy changes(&stack, &PageStack::stackChanged);
    auto* first = new QWidget();
    stack.setFirst(first);
    EXPECT_FALSE(stack.canPop());
    // With only the first page, pop refuses and returns false, so the first page cannot be popped
    // away.
    EXPECT_FALSE(stack.pop());
    // QPointer lets the test see the page's deletion without holding a dangling pointer.
    QPointer<QWidget> second = new QWidget();
    stack.push(second);
    stack.push(new QWidget());
    EXPECT_EQ(stack.depth(), 3);
    EXPECT_TRUE(stack.pop());
    EXPECT_EQ(stack.top(), second.data());
    stack.popToFirst();
    EXPECT_EQ(stack.top(), first);
    // Five changes come from setFirst, two pushes, one pop and popToFirst. The refused pop adds
    // none.
    EXPECT_EQ(changes.count(), 5);
    // Removed pages go later, not inside the handler that removed them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
}

// A replaced first page (a whole shell) leaves the screen at once and is deleted only after the
// page that replaces it has had its frame.
TEST(PageStack, AReplacedFirstPageGoesAfterTheNextFrame) {
    PageStack stack;
    stack.resize(300, 200);
    // The stack is shown so it paints real frames, and the old page's deletion waits on those
    // frames.
    stack.show();
    QPointer<QWidget> old = new QWidget();
    stack.setFirst(old);
    auto* next = new QWidget();
    stack.setFirst(next);
    // Just after the replacement the old page still exists, but it is already hidden.
    ASSERT_FALSE(old.isNull());
    EXPECT_FALSE(old->isVisible());
    EXPECT_EQ(stack.top(), next);
    EXPECT_EQ(stack.depth(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return old.isNull(); }, 5000));
}

// The height a wrapped label remembers follows its text, font and margins, and is always the
// height QLabel itself gives.
TEST(PlainLabel, RemembersHeightsOnlyForWhatItShows) {
    QLabel* label = plainLabel(QStringLiteral("short"), 14, 400, nullptr);
    // The label has no parent, so the unique_ptr frees it.
    std::unique_ptr<QLabel> owner(label);
    // A bare QLabel with the same wrap and text format serves as the reference height.
    QLabel plain;
    plain.setWordWrap(true);
    plain.setTextFormat(Qt::PlainText);
    // Before each comparison, same() copies the label's current text, font and margins onto the
    // reference. A height kept from an earlier state would then differ from QLabel's own answer.
    const auto same = [&](int width) {
        plain.setText(label->text());
        plain.setFont(label->font());
        plain.setContentsMargins(label->contentsMargins());
        return label->heightForWidth(width) == plain.heightForWidth(width);
    };
    const QString longText = QStringLiteral("a sentence long enough to wrap over several lines at this width");
    const int before = label->heightForWidth(120);
    EXPECT_TRUE(same(120));
    // Each change should raise the height at 120: longer text wraps onto more lines, the font's
    // pixel size doubles, and 40 px of vertical margin is added.
    const std::function<void()> changes[] = {
        [&] { label->setText(longText); },
        [&] {
            QFont font = label->font();
            font.setPixelSize(font.pixelSize() * 2);
            label->setFont(font);
        },
        [&] { label->setContentsMargins(0, 20, 0, 20); },
    };
    // The changes build on one another, so each height is compared with the one after the previous
    // change.
    int previous = before;
    for (const auto& change : changes) {
        change();
        const int now = label->heightForWidth(120);
        EXPECT_GT(now, previous);
        // Width 120 is asked again after 60 and 300, which checks that a width asked before still
        // gives the current answer.
        for (int width : {120, 60, 300, 120}) EXPECT_TRUE(same(width)) << width;
        previous = now;
    }
}

namespace {
// A page that vetoes popping: willPop counts each call and returns allow, so the test can refuse
// or permit going back.
class StubbornPage : public QWidget, public PageWillPop {
public:
    bool allow = false;
    int asked = 0;
    bool willPop() override {
        ++asked;
        return allow;
    }
};
}  // namespace

TEST(PageStack, BackAsksTheTopPage) {
    PageStack stack;
    stack.setFirst(new QWidget());
    auto* page = new StubbornPage();
    stack.push(page);
    EXPECT_FALSE(stack.maybePop());
    EXPECT_EQ(stack.depth(), 2);
    page->allow = true;
    EXPECT_TRUE(stack.maybePop());
    EXPECT_EQ(stack.depth(), 1);
    // Two calls mean the page is asked on every maybePop, the refused one included.
    EXPECT_EQ(page->asked, 2);
}

TEST(PageStack, FindsItsOwnAndTheRootStack) {
    PageStack root;
    auto* shell = new QWidget();
    root.setFirst(shell);
    // The inner stack lives inside the root stack's first page, so the label sits under two
    // stacks.
    auto* tab = new PageStack(shell);
    auto* page = new QWidget();
    tab->setFirst(page);
    auto* inner = new QLabel(page);
    EXPECT_EQ(PageStack::of(inner), tab);
    // of gives the nearest enclosing stack, and rootOf gives the outermost one.
    EXPECT_EQ(PageStack::rootOf(inner), &root);
}

TEST(TextScaleService, FontsFollowTheScaleWithTheirCaps) {
    QWidget root;
    auto* service = new TextScaleService(&root);
    auto* body = new QLabel(&root);
    auto* rail = new QLabel(&root);
    auto* bar = new QLabel(&root);
    applyFont(body, 18);
    applyFont(rail, 12, 600, 1.3);
    applyFixedFont(bar, 16);
    EXPECT_EQ(body->font().pixelSize(), 18);
    // textScaleFor(28) turns 18 px into 28 px, a factor of about 1.56. At that factor the rail
    // would reach about 19 px, but its fourth argument limits its growth to 1.3.
    service->setScale(textScaleFor(28));
    EXPECT_EQ(body->font().pixelSize(), 28);
    EXPECT_EQ(rail->font().pixelSize(), 16);  // 12 x 1.3
    EXPECT_EQ(bar->font().pixelSize(), 16);
    // The weight given as 600 survives rescaling as DemiBold.
    EXPECT_EQ(rail->font().weight(), QFont::DemiBold);
    // A widget built elsewhere and moved under the service takes its scale.
    auto* late = new QLabel();
    applyFont(late, 14);
    EXPECT_EQ(late->font().pixelSize(), 14);
    late->setParent(&root);
    EXPECT_EQ(late->font().pixelSize(), 22);  // 14 x 28/18
    // Scaling down works the same way: 18 px becomes 14 px, while the fixed font stays at 16 px.
    service->setScale(textScaleFor(14));
    EXPECT_EQ(body->font().pixelSize(), 14);
    EXPECT_EQ(bar->font().pixelSize(), 16);
}

TEST(TextScaleService, LargeTabLabelsFrom22) {
    QWidget root;
    auto* service = new TextScaleService(&root);
    auto* tab = new QWidget(&root);
    service->setScale(textScaleFor(20));
    // At a scale of 20 the tab text is not yet large; it switches at 22.
    EXPECT_FALSE(largeTabText(tab));
    service->setScale(textScaleFor(22));
    EXPECT_TRUE(largeTabText(tab));
}

TEST(KeyboardScope, InsetIsTheLargerOfScopeAndPlatform) {
    QWidget root;
    auto* scope = new KeyboardScope(&root);
    auto* field = new QWidget(&root);
    QSignalSpy changes(scope, &KeyboardScope::changed);
    EXPECT_FALSE(keyboardUp(field));
    scope->update(true, 300);
    scope->update(true, 300);
    // The repeated identical update emits nothing, so changed fires only when the state really
    // changes.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(keyboardUp(field));
    EXPECT_EQ(keyboardInset(field), 300);
    QWidget alone;
    // A widget with no scope above it reads as keyboard down with a zero inset.
    EXPECT_FALSE(keyboardUp(&alone));
    EXPECT_EQ(keyboardInset(&alone), 0);
}

TEST(Overlays, SnackBarReplacesTheOldOneAndLeavesAfterFourSeconds) {
    QWidget window;
    window.resize(480, 800);
    markOverlayHost(&window);
    auto* page = new QWidget(&window);
    // Bars are shown from a page but are parented to the window marked as overlay host.
    QPointer<SnackBar> first = SnackBar::show(page, QStringLiteral("one"));
    QPointer<SnackBar> second = SnackBar::show(page, QStringLiteral("two"));
    EXPECT_EQ(SnackBar::current(page), second.data());
    EXPECT_EQ(second->text(), "two");
    EXPECT_EQ(second->parentWidget(), &window);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The replaced bar is removed by deferred deletion, so it is gone only after the flush.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(SnackBar::kDurationMs, 4000);
}

// The four seconds count from when the bar is on the screen: work that holds the thread after it
// was asked for (a large profile saved as an account goes) does not shorten or swallow it.
TEST(Overlays, SnackBarTimeStartsWhenItIsFirstPainted) {
    QWidget window;
    window.resize(480, 800);
    markOverlayHost(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPointer<SnackBar> bar = SnackBar::show(&window, QStringLiteral("This account was deleted on another device."));
    QThread::msleep(SnackBar::kDurationMs + 500);  // the thread is busy past the whole duration
    // Delivers the events that piled up during the sleep. An expiry timer started when the bar was
    // created would fire here.
    QCoreApplication::processEvents();
    ASSERT_FALSE(bar.isNull()) << "the snack bar left before anyone could see it";
    EXPECT_EQ(SnackBar::current(&window), bar.data());
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar && bar->isVisible(); }, 2000));
    // It leaves in the end, on its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.isNull(); }, SnackBar::kDurationMs * 4));
    EXPECT_EQ(SnackBar::current(&window), nullptr);
}

TEST(Overlays, BackClosesTheNewestOverlayFirst) {
    QWidget window;
    window.resize(800, 600);
    markOverlayHost(&window);
    // The drawer is opened first, and then a sheet is opened on the drawer's panel, so overlays
    // stack newest on top.
    auto* drawer = new DrawerOverlay(&window, new QLabel(QStringLiteral("menu")));
    drawer->open();
    EXPECT_EQ(Overlay::topmostIn(&window), drawer);
    QPointer<Sheet> sheet = Sheet::open(drawer->panel(), new QLabel(QStringLiteral("sheet")));
    EXPECT_EQ(Overlay::topmostIn(&window), sheet.data());
    Overlay::topmostIn(&window)->dismiss();
    EXPECT_EQ(Overlay::topmostIn(&window), drawer);
    QSignalSpy closed(drawer, &Overlay::closed);
    drawer->dismiss();
    // Dismissing the drawer emits closed once and leaves no overlay in the window.
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(Overlay::topmostIn(&window), nullptr);
}
