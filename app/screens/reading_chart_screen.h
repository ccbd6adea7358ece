#pragma once
// The reading tab's first page: how much of the Bible the active profile has read, for the
// whole Bible, each testament and each book, with a sheet per book to tick chapters off, mark
// or clear the book, and open a chapter in the reader. The counts come from ReadingChart; the
// widgets are built once per book list and updated in place on every change of the profile.
#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include "models/bible.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace velorin {

class AppBar;
class ProfileService;
class ReadingChart;
class Sheet;
class StatePage;

namespace chart_parts {
class BookRow;
class SectionHeader;
class SummaryCard;
}  // namespace chart_parts

class ReadingChartScreen : public QWidget {
    Q_OBJECT
public:
    ReadingChartScreen(ProfileService& profiles, bool admin, QWidget* parent = nullptr);
    ~ReadingChartScreen() override;

    void setAdmin(bool admin) { _admin = admin; }
    ReadingChart& chart() const { return *_chart; }
    // The open book sheet, if any.
    Sheet* bookSheet() const;

    void _openBook(const QString& bookId);
    // Pushes the reader at the chapter on this page's own stack.
    void _openReader(const QString& bookId, int chapter);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void _update();
    void _rebuildRows();
    void _buildRows(int count);
    // One more batch of rows, unless the rows were begun anew since.
    void _buildMoreRows(int generation);

    struct PendingRow {
        BookMeta book;
        bool newTestament;
    };
    static constexpr int kFirstRows = 10;
    static constexpr int kRowsPerTurn = 8;

    ProfileService& _profiles;
    bool _admin;
    ReadingChart* _chart;
    QStringList _rowIds;  // the books the rows were built for

    AppBar* _bar;
    QStackedWidget* _body;
    QWidget* _spinnerPage;
    StatePage* _errorPage;
    QWidget* _content;
    QVBoxLayout* _column;
    chart_parts::SummaryCard* _summary;
    QLabel* _hint;
    chart_parts::SectionHeader* _oldHeader;
    chart_parts::SectionHeader* _newHeader;
    QWidget* _oldRows;
    QWidget* _newRows;
    QHash<QString, chart_parts::BookRow*> _rows;
    QList<PendingRow> _pendingRows;  // rows not built yet, in order
    int _rowGeneration = 0;
    QPointer<Sheet> _sheet;
};

}  // namespace velorin
