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

class AppCopy;
class CellKeys;
class Sheet;

class ReaderPassagePanel : public QWidget {
    Q_OBJECT
public:
    using OnSelect = std::function<void(const BookMeta& book, int chapter)>;
    using OnClose = std::function<void()>;
    using OnStep = std::function<void(bool showingChapters)>;
    // A held grid is not built until released: the reader keeps its side panel's grid off the
    // way to its first chapter.
    enum class Grid { now, held };

    ReaderPassagePanel(QString bookId, int chapter, OnSelect onSelect, OnClose onClose = {}, OnStep onStep = {},
                       QWidget* parent = nullptr, Grid grid = Grid::now);

    // The reader moved on: the grid and the list follow the new reading book and chapter.
    void setPassage(const QString& bookId, int chapter);
    void showBooks();
    bool showingChapters() const { return _chapterBook().has_value(); }
    // Builds a held grid: at once when the panel is shown, else when it is first shown.
    void releaseGrid();
    // The same after the events already queued (a frame being painted among them).
    void releaseGridLater();
    bool gridHeld() const { return _gridHeld; }

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::optional<BookMeta> _chapterBook() const;
    std::optional<BookMeta> _find() const;
    QList<BookMeta> _allBooks() const;
    void _openChapters(const BookMeta& book);
    void _rebuild();
    void _buildBookStep();
    void _applyBookStepCopy(const AppCopy& copy);
    void _rebuildBookRows();
    void _rebuildGrid(const BookMeta& book);
    void _applyQuery();
    void _revealReadingBook();
    void _step(bool showingChapters);
    bool _keysHoldFocus() const;
    QWidget* _titleBar(QWidget* leading, QLabel* title);

    QString _bookId;
    int _chapter;
    OnSelect _onSelect;
    OnClose _onClose;
    OnStep _onStep;
    std::optional<BookMeta> _chosenBook;
    bool _showBooksFlag = false;
    bool _gridHeld = false;
    bool _releaseOnShow = false;
    QString _query;

    QStackedLayout* _steps;
    // The book step is built when first shown: a resumed reader opens on the grid.
    QWidget* _bookStep = nullptr;
    QLabel* _bookTitle = nullptr;
    QWidget* _chapterStep;
    QLabel* _chapterTitle;
    QScrollArea* _gridScroll;
    QWidget* _grid = nullptr;
    QString _gridKey;
    QLineEdit* _search = nullptr;
    QScrollArea* _bookList = nullptr;
    QWidget* _bookRows = nullptr;
    QLabel* _noMatch = nullptr;
    QList<QAbstractButton*> _bookButtons;
    CellKeys* _gridKeys = nullptr;
    CellKeys* _bookKeys = nullptr;
    const void* _rowsIndex = nullptr;  // the index the rows were built from
};

// The sheet's height for a window height and a keyboard inset.
double readerPassageSheetHeight(double windowHeight, double keyboardInset);

// Opens the panel in a bottom sheet; a chosen chapter closes the sheet before onSelect runs.
Sheet* openReaderPassageSheet(QWidget* from, const QString& bookId, int chapter, ReaderPassagePanel::OnSelect onSelect);

}  // namespace velorin
