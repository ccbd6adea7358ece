/*
 * Keeps the pages in a vector of guarded pointers beside a stacked layout that shows the top one,
 * and emits stackChanged after each change. Every page that leaves goes through discard, which
 * takes it out of the layout, hides it and deletes it later. maybePop and popToFirst first ask a
 * top page that implements PageWillPop.
 */
#include "widgets/page_stack.h"

#include <QStackedLayout>

#include "widgets/after_frame.h"

namespace velorin {

PageStack::PageStack(QWidget* parent) : QWidget(parent), _layout(new QStackedLayout(this)) {
    _layout->setContentsMargins(0, 0, 0, 0);
}

QWidget* PageStack::top() const { return _pages.empty() ? nullptr : _pages.back().data(); }
QWidget* PageStack::first() const { return _pages.empty() ? nullptr : _pages.front().data(); }

void PageStack::discard(QWidget* page, bool afterNextFrame) {
    // A page already deleted elsewhere reads as null through its QPointer, so there is nothing
    // left to remove.
    if (!page) return;
    _layout->removeWidget(page);
    page->hide();
    // A whole shell takes a while to tear down: the page replacing it is shown first.
    if (afterNextFrame)
        afterFrame(page, [page] { page->deleteLater(); });
    else
        page->deleteLater();
}

void PageStack::setFirst(QWidget* page) {
    std::vector<QPointer<QWidget>> old;
    // The swap leaves _pages holding only the new page. That page is added and made current before
    // any old page is hidden, so the stack never shows an empty slot.
    old.swap(_pages);
    _pages.push_back(page);
    _layout->addWidget(page);
    _layout->setCurrentWidget(page);
    for (auto& p : old)
        if (p != page) discard(p, true);
    emit stackChanged();
}

void PageStack::push(QWidget* page) {
    _pages.push_back(page);
    _layout->addWidget(page);
    _layout->setCurrentWidget(page);
    page->setFocus();
    emit stackChanged();
}

bool PageStack::pop() {
    if (!canPop()) return false;
    QPointer<QWidget> page = _pages.back();
    _pages.pop_back();
    if (QWidget* next = top()) _layout->setCurrentWidget(next);
    discard(page);
    emit stackChanged();
    return true;
}

bool PageStack::maybePop() {
    if (!canPop()) return false;
    // Only pages that implement PageWillPop are asked. Any other page pops at once.
    if (auto* page = dynamic_cast<PageWillPop*>(top()); page && !page->willPop()) return false;
    return pop();
}

void PageStack::popToFirst() {
    if (!canPop()) return;
    while (_pages.size() > 1) {
        // A page that may not go yet stays, and so do the pages below it.
        if (auto* page = dynamic_cast<PageWillPop*>(top()); page && !page->willPop()) break;
        discard(_pages.back());
        _pages.pop_back();
    }
    // At least the first page is left here, because the loop stops at one page.
    _layout->setCurrentWidget(top());
    emit stackChanged();
}

void PageStack::remove(QWidget* page) {
    // The search starts one past the first page, so the first page is never removed. A page that
    // is not in the stack changes nothing and emits nothing.
    for (auto it = _pages.begin() + 1; it < _pages.end(); ++it) {
        if (*it == page) {
            _pages.erase(it);
            if (QWidget* next = top()) _layout->setCurrentWidget(next);
            discard(page);
            emit stackChanged();
            return;
        }
    }
}

PageStack* PageStack::of(const QWidget* widget) {
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* stack = qobject_cast<PageStack*>(w)) return stack;
    return nullptr;
}

PageStack* PageStack::rootOf(const QWidget* widget) {
    PageStack* outer = nullptr;
    // Every ancestor is walked and the last stack found is kept, so a page inside a tab's stack
    // gets the root's stack rather than the tab's.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* stack = qobject_cast<PageStack*>(w)) outer = stack;
    return outer;
}

}  // namespace velorin
