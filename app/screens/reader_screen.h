#pragma once
// The page on which a chapter is read: one translation, or several side by side (the base is
// the text service's current translation, the others parallel columns). Moves between chapters
// and books, selects verses and acts on them, and saves the reading position.
#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "models/bible.h"

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;
class QGraphicsOpacityEffect;

namespace velorin {

class BibleChapterText;
class ProfileService;
class ReaderPassagePanel;
class Sheet;

class ReaderScreen : public QWidget {
    Q_OBJECT
public:
    ReaderScreen(QString bookId, int chapter, ProfileService& profileService, bool admin = false,
                 QStringList translations = {}, std::optional<QString> focusVerse = std::nullopt,
                 QWidget* parent = nullptr);
    ~ReaderScreen() override;

    // The side padding of the chapter content for n columns in a space of that width.
    static double readerSidePadding(int n, double width);
    // The open translations to start with: base first, always one of the four with text.
    static QStringList startingTranslations(const QStringList& given, const QString& current);

    const QString& bookId() const { return _bookId; }
    int chapterNumber() const { return _chapterNumber; }
    const QStringList& openTranslations() const { return _openTranslations; }
    const QStringList& selected() const { return _selected; }
    bool isLoading() const { return _loading; }
    bool chapterBarVisible() const { return _chapterBarVisible; }
    bool hasChapter() const { return _chapter != nullptr; }

    // The reader's menu: "chapter", "book", "copy-chapter", "toggle-read".
    void handleMenuAction(const QString& value);

signals:
    // A load finished and its result is shown (also when it failed).
    void chapterShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // State logic.
    void _startLoad();
    QCoro::Task<> _loadChapter();
    void _goToChapter(int chapter);
    void _scrollToTop();
    void _selectPassage(const BookMeta& book, int chapter);
    void _openPicker();
    void _toggleTranslation(const QString& id);
    void _setBase(const QString& id);
    void _goHome();
    void _onScroll(int offset);
    bool _wideReader() const;

    // Verse actions.
    void _toggleVerse(const QString& number);
    void _clearSelection();
    bool _allSelectedBookmarked() const;
    QString _bookName() const;
    void _copySelectedVerses();
    QCoro::Task<> _bookmarkSelectedVerses();
    void _showUnderlineColorPicker();
    QCoro::Task<> _applyUnderline(int color);
    QCoro::Task<> _removeUnderlines();
    void _copyChapter();
    void _showFootnote(const Footnote& footnote);
    std::optional<QColor> _highlight(const QString& number) const;
    void _snack(const QString& text);
    // The sheet's closing gives the arrow keys back to the page.
    void _refocusAfter(Sheet* sheet);

    // Layout.
    void _buildAppBar(QVBoxLayout* column);
    void _buildTranslationPanel();
    void _buildContent();
    void _layoutContent();
    void _refreshMarks();
    void _refreshAppBar();
    void _refreshActionBar();
    void _refreshChapterBar();
    void _applyLayout();
    void _placeFloatingBars();
    void _setChapterBarVisible(bool visible);
    void _focusVerseIntoView();
    double _fontSize() const;

    QString _bookId;
    int _chapterNumber;
    ProfileService& _profiles;
    bool _admin;
    QStringList _openTranslations;
    std::optional<QString> _focusVerse;
    std::optional<BookMeta> _book;
    std::shared_ptr<const Chapter> _chapter;
    std::map<QString, std::shared_ptr<const Chapter>> _parallel;
    // The passage that the shown text belongs to (copied references are built from it).
    QString _shownBookId;
    int _shownChapter = 0;
    bool _loading = true;
    QStringList _selected;
    int _focusSerial = 0;
    bool _focusDone = false;
    bool _chapterBarVisible = true;
    double _lastScrollOffset = 0;
    bool _panelHidden = false;
    bool _translationPanelOpen = false;
    quint64 _loadSerial = 0;
    bool _waitingForBook = false;

    QWidget* _keys;
    QWidget* _appBar;
    QToolButton* _panelToggle;
    QPushButton* _translationButton;
    QLabel* _translationLabel;
    QLabel* _translationIcon;
    QPushButton* _passageButton;
    QLabel* _passageLabel;
    QToolButton* _noteButton;
    QToolButton* _menuButton;
    QMenu* _menu;
    QWidget* _body;
    ReaderPassagePanel* _sidePanel;
    QWidget* _divider;
    QWidget* _mainColumn;
    QVBoxLayout* _mainLayout;
    QScrollArea* _translationArea;
    QWidget* _translationPanel = nullptr;
    QStackedWidget* _contentStack;
    QWidget* _spinnerPage;
    QLabel* _failedLabel;
    QScrollArea* _scroll;
    QWidget* _content = nullptr;
    QList<QWidget*> _columns;
    QList<BibleChapterText*> _texts;  // one per column with text, base first when it has text
    BibleChapterText* _baseText = nullptr;
    QWidget* _bars;
    QWidget* _actionBar;
    QLabel* _selectedCount;
    QPushButton* _bookmarkAction;
    QLabel* _bookmarkIcon;
    QLabel* _bookmarkLabel;
    QWidget* _chapterBar;
    QToolButton* _prevButton;
    QToolButton* _nextButton;
    QVariantAnimation* _barMotion;
    QGraphicsOpacityEffect* _barOpacity;
    double _barOffset = 0;  // 0 shown, 1 slid down by its height
    bool _floating = true;
    bool _scaleWatched = false;
};

}  // namespace velorin
