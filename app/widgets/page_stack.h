#pragma once
// A navigation stack of pages: the root's and one per home tab. The first page is never popped.
// Removed pages are deleted later, never inside their own handler.
#include <QPointer>
#include <QWidget>
#include <vector>

class QStackedLayout;

namespace velorin {

// A page that may refuse to be popped by the back action.
class PageWillPop {
public:
    virtual ~PageWillPop() = default;
    // False keeps the page (it may have done something else, such as closing a panel).
    virtual bool willPop() = 0;
};

class PageStack : public QWidget {
    Q_OBJECT
public:
    explicit PageStack(QWidget* parent = nullptr);

    // Puts the first page in place (removing every page the stack held; they are hidden now and
    // deleted once the new page has been painted).
    void setFirst(QWidget* page);
    void push(QWidget* page);
    // Pops the top page unless it is the first; true when one was popped.
    bool pop();
    // The back action on this stack: asks the top page, then pops it.
    bool maybePop();
    // Pops down to the first page, asking each page as the back action does.
    void popToFirst();
    // Removes a page anywhere above the first.
    void remove(QWidget* page);

    int depth() const { return static_cast<int>(_pages.size()); }
    bool canPop() const { return _pages.size() > 1; }
    QWidget* top() const;
    QWidget* first() const;

    // The nearest stack above a widget, and the outermost one (the root's).
    static PageStack* of(const QWidget* widget);
    static PageStack* rootOf(const QWidget* widget);

signals:
    // After each push, pop or removal.
    void stackChanged();

private:
    void discard(QWidget* page, bool afterNextFrame = false);

    QStackedLayout* _layout;
    std::vector<QPointer<QWidget>> _pages;
};

}  // namespace velorin
