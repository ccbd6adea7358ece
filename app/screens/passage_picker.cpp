/*
 * Builds the page that turns a tapped book into a chosen chapter and pushes it on the caller's
 * page stack. showPassagePicker gathers the Old and New Testament books, wraps the caller's
 * callback so that it first pops back to the page that was on top, and picks a layout by window
 * width. At 600 px or more it pushes DualPickerPage, where a PickerBookList sits beside a
 * PickerChapterList that is rebuilt for each selected book. Narrower windows get ChapterListPage,
 * which has only the tapped book's chapters. Both kinds of list are scroll areas of 48-px button
 * rows.
 */
#include "screens/passage_picker.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/app_copy_scope.h"
#include "widgets/cell_keys.h"
#include "platform/log.h"
#include "screens/reader_route.h"
#include "services/bible_service.h"
#include "theme/text_scale_service.h"
#include "widgets/app_bar.h"
#include "widgets/content_width.h"
#include "widgets/page_stack.h"
#include "widgets/page_frame.h"

namespace velorin {

namespace {

// Every row has this fixed height, and offsetFor counts in these steps, so changing it also moves
// where the book list opens.
constexpr int kRowHeight = 48;

// Creates one fixed-height row button. The key becomes its object name and "role" is a dynamic
// property that style sheets can select on. setSelected later replaces this style sheet, so it has
// to restate the same padding.
QPushButton* pickerRow(const QString& text, const QString& key, QWidget* parent) {
    auto* row = new QPushButton(text, parent);
    row->setObjectName(key);
    row->setProperty("role", QStringLiteral("list-row"));
    row->setFixedHeight(kRowHeight);
    row->setStyleSheet(QStringLiteral("QPushButton { padding: 0 16px; }"));
    row->setCursor(Qt::PointingHandCursor);
    // The list is the Tab stop, not each of its rows.
    row->setFocusPolicy(Qt::NoFocus);
    return row;
}

// Puts the rows in a frameless scroll area that resizes with them and scrolls only vertically.
// setWidget reparents the rows, so callers can create them without a parent.
QScrollArea* rowList(const QString& key, QWidget* rows, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(key);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows->setProperty("transparent", true);
    scroll->setWidget(rows);
    return scroll;
}

// The callers add their content to page->layout(), so they rely on buildPageFrame giving the page
// a layout. The frame's bar is handed back through barOut so that its title can be set.
QWidget* pageWithBar(const QString& key, AppBar** barOut, QWidget* parent) {
    auto* page = new QWidget(parent);
    *barOut = buildPageFrame(page, key, PageLead::back).bar;
    return page;
}

}  // namespace

// One checkable row per book, each storing its id in "bookId" so that setSelected can find it. A
// click only reports the book through onSelect; the bold text and background come from
// setSelected.
PickerBookList::PickerBookList(const QList<BookMeta>& books, const BookMeta& selected, int initialOffset,
                               std::function<void(const BookMeta&)> onSelect, QWidget* parent)
    : QWidget(parent) {
    auto* rows = new QWidget();
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QList<QAbstractButton*> buttons;
    for (const BookMeta& book : books) {
        auto* row = pickerRow(book.shortName, QStringLiteral("picker-book-") + book.id, rows);
        buttons << row;
        row->setProperty("bookId", book.id);
        row->setCheckable(true);
        connect(row, &QPushButton::clicked, this, [onSelect, book] {
            if (onSelect) onSelect(book);
        });
        column->addWidget(row);
    }
    column->addStretch(1);
    _scroll = rowList(QStringLiteral("picker-book-list"), rows, this);
    // CellKeys gets the rows, a column count of 1, and a function for the starting row: the
    // checked row, or else the first. On an empty list QList::value gives a null pointer.
    new CellKeys(_scroll, {[buttons] { return buttons; }, [] { return 1; }, [buttons]() -> QAbstractButton* {
                               for (QAbstractButton* row : buttons)
                                   if (row->isChecked()) return row;
                               return buttons.value(0);
                           }});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_scroll);
    // Marking the selection first lets the bold font count when adjustSize measures the rows.
    // Setting the range by hand keeps setValue from being clamped to the still-empty default
    // range.
    setSelected(selected);
    rows->adjustSize();
    _scroll->verticalScrollBar()->setRange(0, std::max(0, rows->height()));
    _scroll->verticalScrollBar()->setValue(initialOffset);
    // The range is final only once the list has its size.
    QPointer<QScrollArea> scroll(_scroll);
    // The timer is tied to this list and the QPointer guards the scroll area, so a late callback
    // never touches a deleted scroll area.
    QTimer::singleShot(0, this, [scroll, initialOffset] {
        if (scroll) scroll->verticalScrollBar()->setValue(initialOffset);
    });
}

// Checks all QPushButton descendants against the book id. Only the match becomes checked, bold
// (700) and midlight-backed; every other row goes back to weight 400 and the plain padding style.
void PickerBookList::setSelected(const BookMeta& book) {
    for (QPushButton* row : findChildren<QPushButton*>()) {
        const bool selected = row->property("bookId").toString() == book.id;
        row->setChecked(selected);
        applyFont(row, 15, selected ? 700 : 400);
        row->setStyleSheet(selected ? QStringLiteral("QPushButton { padding: 0 16px; background: palette(midlight); }")
                                    : QStringLiteral("QPushButton { padding: 0 16px; }"));
    }
}

// Rows run from 1 to chapterCount, so a count of zero or less gives an empty list. Each row
// reports its 1-based number.
PickerChapterList::PickerChapterList(const BookMeta& book, std::function<void(int)> onChoose, QWidget* parent)
    : QWidget(parent) {
    auto* rows = new QWidget();
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QList<QAbstractButton*> buttons;
    for (int n = 1; n <= book.chapterCount; ++n) {
        auto* row = pickerRow(QString(), QStringLiteral("chapter-button-%1").arg(n), rows);
        applyFont(row, 15, 400);
        connect(row, &QPushButton::clicked, this, [onChoose, n] {
            if (onChoose) onChoose(n);
        });
        column->addWidget(row);
        buttons << row;
    }
    column->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QScrollArea* list = rowList(QStringLiteral("picker-chapter-list-") + book.id, rows, this);
    layout->addWidget(list);
    new CellKeys(list, {[buttons] { return buttons; }, [] { return 1; }, [buttons] { return buttons.value(0); }});
    // The rows are created without text; their labels come only from this callback, as
    // copy.chapterItem(i + 1).
    AppCopyScope::follow(this, [buttons](const AppCopy& copy) {
        for (int i = 0; i < buttons.size(); ++i) buttons[i]->setText(copy.chapterItem(i + 1));
    });
}

// The outer widget takes the page's object name and the inner frame's name is cleared, so only one
// widget carries "picker-chapters-page".
ChapterListPage::ChapterListPage(const BookMeta& book, PickerChoice onChosen, QWidget* parent) : QWidget(parent) {
    AppBar* bar;
    QWidget* page = pageWithBar(QStringLiteral("picker-chapters-page"), &bar, this);
    setObjectName(QStringLiteral("picker-chapters-page"));
    page->setObjectName(QString());
    setProperty("page", true);
    bar->setTitle(book.shortName);
    page->layout()->addWidget(new PickerChapterList(book, [onChosen, book](int n) {
        if (onChosen) onChosen(book, n);
    }, page));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
}

// Finds the book's row index, which is -1 when the id is absent, and clamps it into 0..size, so a
// missing book counts as row 0. The offset is 48 × index − 96, never below 0. For index 10 that
// gives 480 − 96 = 384, so the top row shown is 8 and the book sits third. Index 1 gives −48,
// which becomes 0.
int DualPickerPage::offsetFor(const QList<BookMeta>& books, const BookMeta& book) {
    qsizetype index = -1;
    for (qsizetype i = 0; i < books.size(); ++i)
        if (books[i].id == book.id) {
            index = i;
            break;
        }
    index = std::clamp<qsizetype>(index, 0, books.size());
    return std::max(0, kRowHeight * static_cast<int>(index) - 96);
}

DualPickerPage::DualPickerPage(QList<BookMeta> books, const BookMeta& book, PickerChoice onChosen, QWidget* parent)
    : QWidget(parent), _books(std::move(books)), _book(book), _onChosen(std::move(onChosen)) {
    AppBar* bar;
    QWidget* page = pageWithBar(QStringLiteral("passage-picker-page-body"), &bar, this);
    setObjectName(QStringLiteral("passage-picker-page"));
    setProperty("page", true);
    AppCopyScope::follow(bar, [bar](const AppCopy& copy) { bar->setTitle(copy.chooseChapter()); });
    auto* inner = new QWidget();
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A book tap records the book, moves the marking to it, and rebuilds the chapter column.
    // _bookList is read only at click time, after the assignment has finished.
    _bookList = new PickerBookList(_books, _book, offsetFor(_books, _book), [this](const BookMeta& chosen) {
        _book = chosen;
        _bookList->setSelected(chosen);
        _showChapters();
    }, inner);
    row->addWidget(_bookList, 3);
    auto* divider = new QFrame(inner);
    divider->setProperty("role", QStringLiteral("divider"));
    divider->setFixedWidth(1);
    row->addWidget(divider);
    _chapterSlot = new QWidget(inner);
    auto* slotLayout = new QVBoxLayout(_chapterSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_chapterSlot, 2);
    page->layout()->addWidget(new ContentWidth(inner, 840, page));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    _showChapters();
}

void DualPickerPage::_showChapters() {
    // A fresh list per book, so it starts at its top.
    if (_chapterList) _chapterList->deleteLater();
    // Choosing a chapter reports _book, which at that point is always the book this list was built
    // for, because every book change replaces the list.
    _chapterList = new PickerChapterList(_book, [this](int n) {
        if (_onChosen) _onChosen(_book, n);
    }, _chapterSlot);
    _chapterSlot->layout()->addWidget(_chapterList);
    // A list made later still comes right after the books for Tab.
    if (auto* chapters = _chapterList->findChild<QScrollArea*>())
        QWidget::setTabOrder(_bookList->scrollArea(), chapters);
}

// Does nothing but log when the context is not inside a PageStack. When the testament lists are
// empty, the tapped book alone fills the list.
void showPassagePicker(QWidget* context, const BookMeta& book, PassageChosen onChosen) {
    PageStack* stack = PageStack::of(context);
    if (!stack) {
        qCWarning(velorinLog) << "No page stack to open the passage picker on";
        return;
    }
    QPointer<QWidget> caller = stack->top();
    QPointer<PageStack> guardedStack(stack);
    const BibleService& bible = BibleService::instance();
    QList<BookMeta> books = bible.oldTestamentBooks() + bible.newTestamentBooks();
    if (books.isEmpty()) books << book;
    // The caller page is captured before the push. If it still exists, pages are popped until it
    // is on top again or pop returns false; if it is gone, one page is popped. An exception from
    // onChosen is logged and goes no further.
    PickerChoice choose = [guardedStack, caller, onChosen](const BookMeta& chosen, int chapter) {
        if (!guardedStack) return;
        if (!caller) guardedStack->pop();
        else
            while (guardedStack->top() != caller && guardedStack->pop()) {
            }
        try {
            if (onChosen) onChosen(chosen, chapter);
        } catch (const std::exception& e) {
            qCWarning(velorinLog) << "Opening the chapter failed:" << e.what();
        }
    };
    const QWidget* win = context->window();
    // The width check uses the context's window, not the page stack. At 600 px or more the page
    // shows the two columns.
    QWidget* page = win->width() >= 600 ? static_cast<QWidget*>(new DualPickerPage(books, book, choose))
                                        : static_cast<QWidget*>(new ChapterListPage(book, choose));
    stack->push(page);
}

}  // namespace velorin
