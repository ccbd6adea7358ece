#include "screens/reader_route.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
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

void pushReader(QWidget* from, const ReaderRoute& route) {
    PageStack* stack = qobject_cast<PageStack*>(from);
    if (!stack) stack = PageStack::of(from);
    if (!stack) {
        qCWarning(velorinLog) << "No page stack to open the reader on";
        return;
    }
    // Made inside the stack: moving a built page under its new parent would restyle it all again.
    stack->push(createReaderPage(route, stack));
}

}  // namespace velorin
