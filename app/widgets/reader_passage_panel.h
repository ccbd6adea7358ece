#pragma once
// The reader's own chooser of book and chapter: the chapter grid of a book, and a searchable
// list of all books. Shown as the wide reader's side panel or inside a bottom sheet.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/bible.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QAbstractButton;

namespace velorin {

class Sheet;

class ReaderPassagePanel : public QWidget {
    Q_OBJECT
public:
    using OnSelect = std::function<void(const BookMeta& book, int chapter)>;
    using OnClose = std::function<void()>;
    using OnStep = std::function<void(bool showingChapters)>;

    ReaderPassagePanel(QString bookId, int chapter, OnSelect onSelect, OnClose onClose = {}, OnStep onStep = {},
                       QWidget* parent = nullptr);

    // The reader moved on: the grid and the list follow the new reading book and chapter.
    void setPassage(const QString& bookId, int chapter);
    void showBooks();
    bool showingChapters() const { return _chapterBook().has_value(); }

protected:
    void changeEvent(QEvent* event) override;

private:
    std::optional<BookMeta> _chapterBook() const;
    std::optional<BookMeta> _find() const;
    QList<BookMeta> _allBooks() const;
    void _openChapters(const BookMeta& book);
    void _rebuild();
    void _rebuildBookRows();
    void _rebuildGrid(const BookMeta& book);
    void _applyQuery();
    void _revealReadingBook();
    void _step(bool showingChapters);
    QWidget* _titleBar(QWidget* leading, QLabel* title);

    QString _bookId;
    int _chapter;
    OnSelect _onSelect;
    OnClose _onClose;
    OnStep _onStep;
    std::optional<BookMeta> _chosenBook;
    bool _showBooksFlag = false;
    QString _query;

    QStackedLayout* _steps;
    QWidget* _bookStep;
    QWidget* _chapterStep;
    QLabel* _chapterTitle;
    QScrollArea* _gridScroll;
    QWidget* _grid = nullptr;
    QString _gridKey;
    QLineEdit* _search;
    QScrollArea* _bookList;
    QWidget* _bookRows = nullptr;
    QLabel* _noMatch;
    QList<QAbstractButton*> _bookButtons;
    const void* _rowsIndex = nullptr;  // the index the rows were built from
};

// The sheet's height for a window height and a keyboard inset.
double readerPassageSheetHeight(double windowHeight, double keyboardInset);

// Opens the panel in a bottom sheet; a chosen chapter closes the sheet before onSelect runs.
Sheet* openReaderPassageSheet(QWidget* from, const QString& bookId, int chapter, ReaderPassagePanel::OnSelect onSelect);

}  // namespace velorin
