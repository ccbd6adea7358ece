#include "screens/reader_route.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "l10n/app_copy.h"
#include "widgets/app_copy_scope.h"
#include "platform/log.h"
#include "services/bible_service.h"
#include "theme/text_scale_service.h"
#include "widgets/app_bar.h"
#include "widgets/overlay.h"
#include "widgets/page_stack.h"
#include "screens/reader_screen.h"

namespace velorin {

QWidget* createReaderPage(const ReaderRoute& route, QWidget* parent) {
    if (!route.profiles) {
        qCWarning(velorinLog) << "The reader needs the profile store";
        return new QWidget(parent);
    }
    auto* reader =
        new ReaderScreen(route.bookId, route.chapter, *route.profiles, route.admin, {}, route.focusVerse, parent);
    if (route.noteOpen) reader->openNote(route.note);
    return reader;
}

namespace {

PageStack* stackOf(QWidget* from) {
    PageStack* stack = qobject_cast<PageStack*>(from);
    if (!stack) stack = PageStack::of(from);
    if (!stack) qCWarning(velorinLog) << "No page stack to open the reader on";
    return stack;
}

}  // namespace

void pushReader(QWidget* from, const ReaderRoute& route) {
    // Made inside the stack: moving a built page under its new parent would restyle it all again.
    if (PageStack* stack = stackOf(from)) stack->push(createReaderPage(route, stack));
}

void pushReaderInTwoTurns(QWidget* from, const ReaderRoute& route, std::function<void()> settled) {
    PageStack* stack = stackOf(from);
    if (!stack) {
        if (settled) settled();
        return;
    }
    // A hidden child of the stack until it is pushed.
    QPointer<QWidget> page = createReaderPage(route, stack);
    const QWidget* top = stack->top();
    // A timer, not a queued call: input and other due timers get their turn in between.
    QTimer::singleShot(1, stack, [stack, page, top, settled = std::move(settled)] {
        if (page && stack->top() == top) {
            stack->push(page);
        } else {
            delete page.data();
        }
        if (settled) settled();
    });
}

}  // namespace velorin
