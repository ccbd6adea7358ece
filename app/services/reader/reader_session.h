#pragma once
// What the reader page shows and does, without widgets: the passage and the open translations,
// loading the base chapter and the parallel columns (only the newest load is applied), the verse
// selection and the actions on it, and the saved reading position. UI thread only. Loads never
// throw to the caller: a failed chapter or column becomes a state; the actions' tasks throw what
// the profile store throws.
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

#include "models/bible.h"
#include "models/profile_records.h"

namespace velorin {

class BibleService;
class ProfileService;

// One translation's column as loaded for the shown passage.
struct ReaderColumn {
    enum class State { text, missing, failed };
    QString translationId;
    State state = State::failed;
    std::shared_ptr<const Chapter> chapter;  // set with State::text only
};

class ReaderSession : public QObject {
    Q_OBJECT
public:
    // `translations` as given by the route (empty: the text service's current one).
    ReaderSession(QString bookId, int chapter, ProfileService& profiles, QStringList translations = {},
                  std::optional<QString> focusVerse = std::nullopt, BibleService* bible = nullptr,
                  QObject* parent = nullptr);
    ~ReaderSession() override;

    // The open translations to start with: base first, always one of the four with text.
    static QStringList startingTranslations(const QStringList& given, const QString& current);
    static const QStringList& textTranslations();

    // The passage asked for; the shown one (after a load) is shownBookId()/shownChapter().
    const QString& bookId() const { return _bookId; }
    int chapterNumber() const { return _chapterNumber; }
    const std::optional<BookMeta>& book() const { return _book; }
    const QStringList& openTranslations() const { return _translations; }
    const QString& shownBookId() const { return _shownBookId; }
    int shownChapter() const { return _shownChapter; }
    const std::optional<QString>& focusVerse() const { return _focusVerse; }
    ProfileService& profiles() const { return _profiles; }

    // True from the start of a load until it is applied, and while a column is being added.
    bool isLoading() const { return _loading || _pendingColumns > 0; }
    // The base chapter of the shown passage; none when it failed (or before the first load).
    std::shared_ptr<const Chapter> baseChapter() const;
    // The shown columns, base first, in the order of openTranslations() (a column still being
    // added is not among them).
    const QList<ReaderColumn>& columns() const { return _columns; }
    bool canGoBack() const { return _chapterNumber >= 2; }
    bool canGoForward() const { return _book && _book->id == _bookId && _chapterNumber < _book->chapterCount; }

    // Starts loading the passage (the first load, or again after a failure).
    void start();
    // Steps to another chapter of the same book; false when it is outside the book. The focus
    // verse stays: the same verse number of the new chapter is brought into view.
    bool goToChapter(int chapter);
    // The verse to bring into view (again) once the passage shows.
    void setFocusVerse(QString verse) { _focusVerse = std::move(verse); }
    void selectPassage(const BookMeta& book, int chapter);
    // Adds or removes a parallel column; a change of the base loads the whole passage again.
    void toggleTranslation(const QString& id);
    void setBase(const QString& id);

    // Selection of verses of the base column (by label).
    const QStringList& selected() const { return _selected; }
    bool isSelected(const QString& number) const { return _selected.contains(number); }
    void toggleVerse(const QString& number);
    void clearSelection();
    bool allSelectedBookmarked() const;
    bool isBookmarked(const QString& number) const;
    std::optional<HighlightColor> underline(const QString& number) const;

    // The selected verses as a copied block ("16 text ... — Book 3:16-17"). Empty when nothing
    // is selected or no chapter is shown.
    QString selectedText() const;
    // The same, and the selection is cleared.
    QString takeSelectedText();
    // The whole shown chapter as a copied block; empty without one.
    QString chapterText() const;
    QString shownBookName() const;

    struct BookmarkOutcome {
        bool removed = false;
        int count = 0;
    };
    // Bookmarks the selected verses, or removes every bookmark of them when all have one.
    QCoro::Task<BookmarkOutcome> bookmarkSelected();
    // Colours the selected verses; returns how many.
    QCoro::Task<int> colourSelected(HighlightColor color);
    QCoro::Task<> removeColours();
    // Marks the shown chapter read or unread; returns the new state.
    QCoro::Task<bool> toggleChapterRead();
    // The reading position with a scroll offset (only while a chapter is shown).
    void saveScrollOffset(int offset);

signals:
    // A load of the whole passage began (the page shows its spinner).
    void loadStarted();
    // The newest load was applied: columns() and baseChapter() describe it (also on failure).
    void chapterShown();
    // A column was added to the shown passage at that index, or removed.
    void columnAdded(int index);
    void columnRemoved(const QString& translationId);
    void selectionChanged();
    // The passage or the open translations changed (titles, chapter steps).
    void passageChanged();

private:
    QCoro::Task<> _load();
    QCoro::Task<> _addColumn(QString id, quint64 serial);
    QCoro::Task<ReaderColumn> _loadColumn(std::optional<QString> code, QString bookId, int chapter, QString id);
    void _startLoad();
    VerseReference _ref(const QString& number) const;

    // The bookmarks and colours of the asked chapter by verse label, gathered in one pass over
    // the profile's lists and kept while those lists stay the same: a chapter of 176 verses
    // asks for every verse, and a large profile holds thousands of marks.
    struct ChapterMarks {
        bool valid = false;
        QString bookId;
        int chapter = 0;
        bool hadData = false;
        QList<Bookmark> bookmarksFrom;  // held, so their storage cannot pass for a new list
        QList<Underline> underlinesFrom;
        QHash<QString, bool> bookmarked;
        QHash<QString, HighlightColor> colours;  // the first colour in list order wins
    };
    const ChapterMarks& _chapterMarks() const;

    QString _bookId;
    int _chapterNumber;
    ProfileService& _profiles;
    BibleService& _bible;
    QStringList _translations;
    std::optional<QString> _focusVerse;
    std::optional<BookMeta> _book;
    QList<ReaderColumn> _columns;
    QString _shownBookId;
    int _shownChapter = 0;
    bool _loading = false;
    int _pendingColumns = 0;
    quint64 _loadSerial = 0;
    QStringList _selected;
    mutable ChapterMarks _marks;
};

}  // namespace velorin
