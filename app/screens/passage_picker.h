#pragma once
// The page through which the books tab turns a tapped book into a chapter to read: every book
// beside the chapters of the selected one on wide windows, the chapters alone on narrow ones.
// showPassagePicker (reader_route.h) pushes it.
#include <QWidget>
#include <functional>

#include "models/bible.h"

class QScrollArea;

namespace velorin {

using PickerChoice = std::function<void(const BookMeta& book, int chapter)>;

// A list of books in 48-px rows; the selected book is bold and marked.
class PickerBookList : public QWidget {
    Q_OBJECT
public:
    PickerBookList(const QList<BookMeta>& books, const BookMeta& selected, int initialOffset,
                   std::function<void(const BookMeta&)> onSelect, QWidget* parent = nullptr);
    void setSelected(const BookMeta& book);
    QScrollArea* scrollArea() const { return _scroll; }

private:
    QScrollArea* _scroll;
};

// Chapters 1 .. count of a book in 48-px rows.
class PickerChapterList : public QWidget {
    Q_OBJECT
public:
    PickerChapterList(const BookMeta& book, std::function<void(int chapter)> onChoose, QWidget* parent = nullptr);
};

class ChapterListPage : public QWidget {
    Q_OBJECT
public:
    ChapterListPage(const BookMeta& book, PickerChoice onChosen, QWidget* parent = nullptr);
};

class DualPickerPage : public QWidget {
    Q_OBJECT
public:
    DualPickerPage(QList<BookMeta> books, const BookMeta& book, PickerChoice onChosen, QWidget* parent = nullptr);

    // Where the book list opens: the tapped book as the third row when it can be.
    static int offsetFor(const QList<BookMeta>& books, const BookMeta& book);

private:
    void _showChapters();

    QList<BookMeta> _books;
    BookMeta _book;
    PickerChoice _onChosen;
    PickerBookList* _bookList;
    QWidget* _chapterSlot;
    QWidget* _chapterList = nullptr;
};

}  // namespace velorin
