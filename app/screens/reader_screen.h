#pragma once
// The page on which a chapter is read: one translation, or several side by side (the base is
// the text service's current translation, the others parallel columns). Wires a ReaderSession
// (state, loading, verse actions) to the bars and the chapter columns; UI thread only.
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

#include "models/bible.h"
#include "models/note.h"
#include "services/reader/reader_session.h"
#include "widgets/page_stack.h"

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QVariantAnimation;
class QGraphicsOpacityEffect;

namespace velorin {

class BibleChapterText;
class ProfileService;
class ReaderActionBar;
class ReaderAppBar;
class ReaderChapterBar;
class NoteCompanion;
class ReaderPassagePanel;
class ReadingWorkspace;
class Sheet;

class ReaderScreen : public QWidget, public PageWillPop {
    Q_OBJECT
public:
    ReaderScreen(QString bookId, int chapter, ProfileService& profileService, bool admin = false,
                 QStringList translations = {}, std::optional<QString> focusVerse = std::nullopt,
                 QWidget* parent = nullptr);
    ~ReaderScreen() override;

    // The back action closes an open translation panel first. The page goes once the pane's note
    // is on disk; a write that fails keeps it, with its text.
    bool willPop() override;

    // The side padding of the chapter content for n columns in a space of that width.
    static double readerSidePadding(int n, double width);
    // The open translations to start with: base first, always one of the four with text.
    static QStringList startingTranslations(const QStringList& given, const QString& current) {
        return ReaderSession::startingTranslations(given, current);
    }

    ReaderSession& session() { return *_session; }
    const QString& bookId() const { return _session->bookId(); }
    int chapterNumber() const { return _session->chapterNumber(); }
    const QStringList& openTranslations() const { return _session->openTranslations(); }
    const QStringList& selected() const { return _session->selected(); }
    // Loading until the loaded chapter is on the page (also while a column is added).
    bool isLoading() const { return _session->isLoading() || _buildPending; }
    bool chapterBarVisible() const { return _chapterBarVisible; }
    bool hasChapter() const { return _session->baseChapter() != nullptr; }

    // The reader's menu: "chapter", "book", "copy-chapter", "toggle-read".
    void handleMenuAction(const QString& value);

    // The note pane beside the passage: opens with that note (none: the chapter's own note).
    void openNote(std::optional<Note> note);
    bool noteOpen() const { return _noteOpen; }
    bool bibleShownBesideNote() const { return _showBible; }
    NoteCompanion* companion() const;
    void _openNote();
    void _closeNote();
    // Takes the pane away as it is.
    void _dropNote();
    void _toggleBible();
    void _addSelectedToNote();
    void _goToReference(const VerseReference& reference);

signals:
    // A load finished and its result is shown (also when it failed).
    void chapterShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The widgets of one translation column.
    struct Column {
        QString translationId;
        QWidget* box = nullptr;
        QLabel* chip = nullptr;     // the translation's label, with two or more columns
        QLabel* message = nullptr;  // the missing-text or failed message instead of text
        QWidget* holder = nullptr;  // what is placed in the box: the text or its focus holder
        BibleChapterText* text = nullptr;
    };

    void _onChapterLoaded();
    void _buildContent();
    Column _buildColumn(const ReaderColumn& column, bool base);
    // The text's accessible name: the passage and the translation's label.
    void _nameText(const Column& column) const;
    void _addColumn(int index);
    void _removeColumn(const QString& id);
    void _updateChips();
    void _orderTabs();
    void _layoutContent();
    void _refreshMarks();
    void _refreshSelection();
    void _refreshPassage();
    void _applyLayout();
    void _placeFloatingBars();
    void _setChapterBarVisible(bool visible);
    void _focusVerseIntoView();
    void _takeFocus();
    bool _wideReader() const;
    double _fontSize() const;
    std::optional<QColor> _highlight(const QString& number) const;

    void _goToChapter(int chapter);
    void _selectPassage(const BookMeta& book, int chapter);
    void _openPicker();
    void _goHome();
    void _onScroll(int offset);
    void _buildTranslationPanel();
    void _closeTranslationPanel();
    void _copySelectedVerses();
    void _bookmarkSelectedVerses();
    void _showUnderlineColorPicker();
    void _copyChapter();
    bool _copyTextSelection();
    void _showFootnote(const Footnote& footnote);
    void _snack(const QString& text);
    void _failed(const char* what, const std::exception& error);
    // The sheet's closing gives the arrow keys back to the page.
    void _refocusAfter(Sheet* sheet);

    void _followPassageWithNote();
    QString _chapterTitle() const;

    ReaderSession* _session;
    bool _admin;
    bool _noteOpen = false;
    bool _showBible = true;
    std::optional<Note> _note;
    QPointer<NoteCompanion> _companion;
    ReadingWorkspace* _workspace = nullptr;
    QString _companionBook;
    bool _buildPending = false;
    bool _focusDone = false;
    bool _chapterBarVisible = true;
    double _lastScrollOffset = 0;
    bool _panelHidden = false;
    bool _translationPanelOpen = false;
    bool _themePending = false;

    QWidget* _keys;
    ReaderAppBar* _appBar;
    QWidget* _body;
    ReaderPassagePanel* _sidePanel;
    QWidget* _divider;
    QWidget* _mainColumn;
    QVBoxLayout* _mainLayout;
    QScrollArea* _translationArea;
    QStackedWidget* _contentStack;
    QWidget* _spinnerPage;
    QLabel* _failedLabel;
    QScrollArea* _scroll;
    QWidget* _content = nullptr;
    std::vector<Column> _columns;
    QWidget* _bars;
    ReaderActionBar* _actionBar;
    ReaderChapterBar* _chapterBar;
    QVariantAnimation* _barMotion;
    QGraphicsOpacityEffect* _barOpacity;
    double _barOffset = 0;  // 0 shown, 1 slid down by its height
    bool _floating = true;
    bool _scaleWatched = false;
};

}  // namespace velorin
