#include "screens/reader_route.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "l10n/app_copy.h"
#include "l10n/app_copy_scope.h"
#include "platform/log.h"
#include "services/bible_service.h"
#include "theme/text_scale_service.h"
#include "widgets/app_bar.h"
#include "widgets/overlay.h"
#include "widgets/page_stack.h"

namespace velorin {

QWidget* createReaderPage(const ReaderRoute& route) {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("reader-page"));
    page->setProperty("page", true);
    page->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new AppBar(QString(), page);
    bar->addBackButton();
    layout->addWidget(bar);
    const auto book = BibleService::instance().getBookById(route.bookId);
    QString passage = QStringLiteral("%1 %2").arg(book ? book->shortName : route.bookId).arg(route.chapter);
    if (route.focusVerse) passage += QLatin1Char(':') + *route.focusVerse;
    auto* label = new QLabel(passage, page);
    label->setObjectName(QStringLiteral("reader-passage"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    applyFont(label, 22, 500);
    layout->addWidget(label, 1);
    AppCopyScope::follow(bar, [bar, name = book ? book->shortName : route.bookId, chapter = route.chapter](const AppCopy& copy) {
        bar->setTitle(copy.chapterTitle(name, chapter));
    });
    return page;
}

void pushReader(QWidget* from, const ReaderRoute& route) {
    PageStack* stack = qobject_cast<PageStack*>(from);
    if (!stack) stack = PageStack::of(from);
    if (!stack) {
        qCWarning(velorinLog) << "No page stack to open the reader on";
        return;
    }
    stack->push(createReaderPage(route));
}

void showPassagePicker(QWidget* context, const BookMeta& book, PassageChosen onChosen) {
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 4, 16, 4);
    auto* title = new QLabel(book.shortName, content);
    title->setTextFormat(Qt::PlainText);
    applyFont(title, 18, 500);
    column->addWidget(title);
    auto* scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* grid = new QWidget(scroll);
    grid->setProperty("transparent", true);
    auto* cells = new QGridLayout(grid);
    cells->setSpacing(8);
    scroll->setWidget(grid);
    column->addWidget(scroll);
    content->setMinimumHeight(std::min(420, 80 + 52 * ((book.chapterCount + 5) / 6)));
    QList<QPushButton*> chapters;
    for (int chapter = 1; chapter <= book.chapterCount; ++chapter) {
        auto* cell = new QPushButton(QString::number(chapter), grid);
        cell->setObjectName(QStringLiteral("picker-chapter-%1").arg(chapter));
        cell->setProperty("kind", QStringLiteral("outlined"));
        cell->setMinimumWidth(56);
        applyFont(cell, 14, 500);
        cells->addWidget(cell, (chapter - 1) / 6, (chapter - 1) % 6);
        chapters << cell;
    }
    QPointer<Sheet> sheet = Sheet::open(context, content, QStringLiteral("passage-picker"));
    for (int i = 0; i < chapters.size(); ++i) {
        QObject::connect(chapters[i], &QPushButton::clicked, sheet, [sheet, book, chapter = i + 1, onChosen] {
            if (!sheet || !sheet->isOpen()) return;
            sheet->dismiss();
            try {
                if (onChosen) onChosen(book, chapter);
            } catch (const std::exception& e) {
                qCWarning(velorinLog) << "Opening the chapter failed:" << e.what();
            }
        });
    }
}

}  // namespace velorin
