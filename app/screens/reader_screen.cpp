#include "screens/reader_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "widgets/app_copy_scope.h"
#include "l10n/languages.h"
#include "models/date_time.h"
#include "models/profile_records.h"
#include "platform/log.h"
#include "services/bible_service.h"
#include "services/guarded_task.h"
#include "services/parallel_chapter_loader.h"
#include "services/profile_service.h"
#include "services/study_text.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"
#include "widgets/bible_chapter_text.h"
#include "widgets/overlay.h"
#include "widgets/page_stack.h"
#include "widgets/reader_icons.h"
#include "widgets/reader_passage_panel.h"
#include "widgets/spinner.h"
#include "widgets/text_scale.h"

namespace velorin {

namespace {

constexpr double kWideReader = 900;
constexpr int kSidePanelWidth = 300;
constexpr double kColumnWidth = 760;
constexpr int kScrollingColumnWidth = 280;
constexpr int kAutoHideStep = 12;
constexpr int kBarMotionMs = 180;

const QStringList& textTranslations() {
    static const QStringList ids{QStringLiteral("qtz"), QStringLiteral("bsb"), QStringLiteral("web"),
                                 QStringLiteral("kjv")};
    return ids;
}

QString translationTooltip(const QString& id) {
    if (id == QLatin1String("bsb")) return QStringLiteral("Berean Standard Bible");
    if (id == QLatin1String("web")) return QStringLiteral("World English Bible");
    if (id == QLatin1String("kjv")) return QStringLiteral("King James Version");
    if (id == QLatin1String("qtz")) return QStringLiteral("Velorin (QTZ 2015)");
    return QString();
}

// A button showing an icon glyph above a short label (the verse action bar).
QPushButton* actionButton(char16_t glyph, const QString& key, QLabel** iconOut, QLabel** labelOut, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(key);
    button->setProperty("role", QStringLiteral("list-row"));
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumHeight(56);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(button);
    column->setContentsMargins(2, 6, 2, 6);
    column->setSpacing(2);
    QLabel* icon = iconLabel(glyph, 22, button);
    icon->setAlignment(Qt::AlignCenter);
    auto* label = new QLabel(button);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    applyFont(label, 12, 500, 1.3);
    for (QLabel* part : {icon, label}) part->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(label);
    if (iconOut) *iconOut = icon;
    *labelOut = label;
    return button;
}

}  // namespace

double ReaderScreen::readerSidePadding(int n, double width) {
    if (std::isfinite(width) && width > n * kColumnWidth + 16) return (width - n * kColumnWidth) / 2;
    return 8;
}

QStringList ReaderScreen::startingTranslations(const QStringList& given, const QString& current) {
    if (!given.isEmpty()) {
        QString base = QStringLiteral("qtz");
        for (const QString& id : given)
            if (textTranslations().contains(id)) {
                base = id;
                break;
            }
        QStringList result{base};
        for (const QString& id : given)
            if (!result.contains(id)) result << id;
        return result;
    }
    return {textTranslations().contains(current) ? current : QStringLiteral("qtz")};
}

ReaderScreen::ReaderScreen(QString bookId, int chapter, ProfileService& profileService, bool admin,
                           QStringList translations, std::optional<QString> focusVerse, QWidget* parent)
    : QWidget(parent),
      _bookId(std::move(bookId)),
      _chapterNumber(chapter),
      _profiles(profileService),
      _admin(admin),
      _openTranslations(startingTranslations(translations, BibleService::instance().translationId())),
      _focusVerse(std::move(focusVerse)) {
    setObjectName(QStringLiteral("reader-screen"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // The arrow keys go to this scope while it holds the focus itself.
    _keys = new QWidget(this);
    _keys->setObjectName(QStringLiteral("reader-keys"));
    _keys->setFocusPolicy(Qt::StrongFocus);
    outer->addWidget(_keys);
    auto* column = new QVBoxLayout(_keys);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _buildAppBar(column);

    _body = new QWidget(_keys);
    auto* row = new QHBoxLayout(_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QPointer<ReaderScreen> self(this);
    _sidePanel = new ReaderPassagePanel(_bookId, _chapterNumber, [self](const BookMeta& book, int n) {
        if (self) self->_selectPassage(book, n);
    });
    _sidePanel->setParent(_body);
    _sidePanel->setFixedWidth(kSidePanelWidth);
    row->addWidget(_sidePanel);
    _divider = new QFrame(_body);
    _divider->setProperty("role", QStringLiteral("divider"));
    _divider->setFixedWidth(1);
    row->addWidget(_divider);
    _mainColumn = new QWidget(_body);
    _mainLayout = new QVBoxLayout(_mainColumn);
    _mainLayout->setContentsMargins(0, 0, 0, 0);
    _mainLayout->setSpacing(0);
    row->addWidget(_mainColumn, 1);
    column->addWidget(_body, 1);

    _translationArea = new QScrollArea(_mainColumn);
    _translationArea->setWidgetResizable(true);
    _translationArea->setFrameShape(QFrame::NoFrame);
    _translationArea->setFocusPolicy(Qt::NoFocus);
    _translationArea->hide();
    _mainLayout->addWidget(_translationArea);

    _contentStack = new QStackedWidget(_mainColumn);
    _spinnerPage = new QWidget(_contentStack);
    auto* spinnerBox = new QVBoxLayout(_spinnerPage);
    spinnerBox->addWidget(new Spinner(28, 3, _spinnerPage), 0, Qt::AlignCenter);
    _failedLabel = new QLabel(_contentStack);
    _failedLabel->setObjectName(QStringLiteral("reader-chapter-failed"));
    _failedLabel->setAlignment(Qt::AlignCenter);
    _failedLabel->setWordWrap(true);
    applyFont(_failedLabel, 16, 400);
    _scroll = new QScrollArea(_contentStack);
    _scroll->setObjectName(QStringLiteral("reader-content"));
    _scroll->setWidgetResizable(false);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setFocusPolicy(Qt::NoFocus);
    // A scroll bar that comes and goes would change the width and wrap every verse again.
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _contentStack->addWidget(_spinnerPage);
    _contentStack->addWidget(_failedLabel);
    _contentStack->addWidget(_scroll);
    _mainLayout->addWidget(_contentStack, 1);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) { _onScroll(value); });

    // Bottom bars: the verse action bar above the chapter bar.
    _bars = new QWidget(_mainColumn);
    auto* barsColumn = new QVBoxLayout(_bars);
    barsColumn->setContentsMargins(0, 0, 0, 0);
    barsColumn->setSpacing(0);
    _actionBar = new QFrame(_bars);
    _actionBar->setObjectName(QStringLiteral("verse-actions"));
    _actionBar->setProperty("role", QStringLiteral("card"));
    auto* actionColumn = new QVBoxLayout(_actionBar);
    actionColumn->setContentsMargins(12, 4, 8, 4);
    actionColumn->setSpacing(0);
    auto* countRow = new QHBoxLayout();
    _selectedCount = new QLabel(_actionBar);
    _selectedCount->setObjectName(QStringLiteral("verse-selected-count"));
    applyFont(_selectedCount, 14, 600, 1.3);
    countRow->addWidget(_selectedCount, 1);
    auto* clear = iconButton(icon::close, QStringLiteral("Clear"), QStringLiteral("verse-clear-selection"), _actionBar);
    clear->setFocusPolicy(Qt::NoFocus);
    connect(clear, &QToolButton::clicked, this, [this] { _clearSelection(); });
    countRow->addWidget(clear);
    actionColumn->addLayout(countRow);
    auto* actionsRow = new QHBoxLayout();
    actionsRow->setSpacing(4);
    QLabel *copyLabel, *colorLabel, *noteLabel;
    auto* copyAction = actionButton(reader_icon::contentCopy, QStringLiteral("verse-copy"), nullptr, &copyLabel, _actionBar);
    _bookmarkAction = actionButton(reader_icon::bookmarkAdd, QStringLiteral("verse-bookmark"), &_bookmarkIcon,
                                   &_bookmarkLabel, _actionBar);
    auto* colorAction =
        actionButton(reader_icon::formatColorFill, QStringLiteral("verse-color"), nullptr, &colorLabel, _actionBar);
    auto* noteAction = actionButton(reader_icon::noteAdd, QStringLiteral("verse-add-note"), nullptr, &noteLabel, _actionBar);
    // Notes beside the passage are not part of the reader yet; the action shows, disabled.
    noteAction->setEnabled(false);
    for (QPushButton* action : {copyAction, _bookmarkAction, colorAction, noteAction}) actionsRow->addWidget(action);
    actionColumn->addLayout(actionsRow);
    connect(copyAction, &QPushButton::clicked, this, [this] { _copySelectedVerses(); });
    connect(_bookmarkAction, &QPushButton::clicked, this, [self] {
        runGuarded("Bookmarking", [self]() -> QCoro::Task<> {
            if (self) co_await self->_bookmarkSelectedVerses();
        });
    });
    connect(colorAction, &QPushButton::clicked, this, [this] { _showUnderlineColorPicker(); });
    barsColumn->addWidget(_actionBar);
    _actionBar->hide();

    _chapterBar = new QWidget(_bars);
    _chapterBar->setObjectName(QStringLiteral("reader-chapter-bar"));
    _chapterBar->setProperty("page", true);
    _chapterBar->setAttribute(Qt::WA_StyledBackground);
    _chapterBar->setFixedHeight(52);
    auto* chapterRow = new QHBoxLayout(_chapterBar);
    chapterRow->setContentsMargins(8, 4, 8, 4);
    auto* nav = new QFrame(_chapterBar);
    nav->setObjectName(QStringLiteral("reader-chapter-nav"));
    nav->setStyleSheet(QStringLiteral("QFrame#reader-chapter-nav { background: %1; border-radius: 22px; }")
                           .arg(cssColor(currentTheme().colors.surfaceContainerHighest)));
    auto* navRow = new QHBoxLayout(nav);
    navRow->setContentsMargins(4, 0, 4, 0);
    navRow->setSpacing(4);
    _prevButton = iconButton(reader_icon::chevronLeft, QStringLiteral("Previous"), QStringLiteral("bible-prev-chapter"), nav);
    _nextButton = iconButton(icon::chevronRight, QStringLiteral("Next"), QStringLiteral("bible-next-chapter"), nav);
    for (QToolButton* button : {_prevButton, _nextButton}) button->setFocusPolicy(Qt::NoFocus);
    auto* scaleButtons = new TextScaleButtons(_profiles, nav);
    navRow->addWidget(_prevButton);
    navRow->addWidget(scaleButtons);
    navRow->addWidget(_nextButton);
    chapterRow->addStretch(1);
    chapterRow->addWidget(nav);
    chapterRow->addStretch(1);
    connect(_prevButton, &QToolButton::clicked, this, [this] { _goToChapter(_chapterNumber - 1); });
    connect(_nextButton, &QToolButton::clicked, this, [this] { _goToChapter(_chapterNumber + 1); });
    barsColumn->addWidget(_chapterBar);

    _barOpacity = new QGraphicsOpacityEffect(_bars);
    _barOpacity->setEnabled(false);
    _bars->setGraphicsEffect(_barOpacity);
    _barMotion = new QVariantAnimation(this);
    _barMotion->setDuration(kBarMotionMs);
    _barMotion->setEasingCurve(QEasingCurve::Linear);
    connect(_barMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _barOffset = value.toDouble();
        _placeFloatingBars();
    });

    AppCopyScope::follow(this, [this, clear, copyLabel, colorLabel, noteLabel](const AppCopy& copy) {
        clear->setToolTip(copy.clearSelection());
        copyLabel->setText(copy.copyVerse());
        colorLabel->setText(copy.verseColor());
        noteLabel->setText(copy.addToNote());
        _prevButton->setToolTip(copy.previous());
        _nextButton->setToolTip(copy.next());
        _failedLabel->setText(copy.chapterFailed());
        _refreshAppBar();
        _refreshActionBar();
        if (_translationPanelOpen) _buildTranslationPanel();
        if (!_loading) _buildContent();
    });

    connect(&_profiles, &ProfileService::changed, this, [this] { _refreshMarks(); });

    // Filters go on last: they run for the children added while the page is being built.
    _keys->installEventFilter(this);
    _mainColumn->installEventFilter(this);
    _scroll->viewport()->installEventFilter(this);
    qApp->installEventFilter(this);  // presses on the content, see eventFilter
    _applyLayout();
    _refreshChapterBar();
    _startLoad();
}

ReaderScreen::~ReaderScreen() { qApp->removeEventFilter(this); }

bool ReaderScreen::_wideReader() const {
    const QWidget* win = window();
    const int width = win && win != this ? win->width() : this->width();
    return width >= kWideReader;
}

double ReaderScreen::_fontSize() const {
    return (_wideReader() ? 21 : 18) * TextScaleService::scaleAt(this);
}

// ----- Loading and moving -----

void ReaderScreen::_startLoad() {
    QPointer<ReaderScreen> self(this);
    runGuarded("Loading the chapter", [self]() -> QCoro::Task<> {
        if (self) co_await self->_loadChapter();
    });
}

QCoro::Task<> ReaderScreen::_loadChapter() {
    QPointer<ReaderScreen> self(this);
    const quint64 serial = ++_loadSerial;
    _loading = true;
    _contentStack->setCurrentWidget(_spinnerPage);
    const QString bookId = _bookId;
    const int chapter = _chapterNumber;
    const QStringList translations = _openTranslations;
    BibleService& bible = BibleService::instance();
    std::shared_ptr<const Chapter> base;
    std::optional<BookMeta> book;
    std::map<QString, std::shared_ptr<const Chapter>> parallel;
    try {
        if (bible.translationId() != translations.first()) co_await bible.useTranslation(translations.first());
        if (!bible.index()) co_await bible.loadIndex();
        base = co_await bible.loadChapter(bookId, chapter);
        book = bible.getBookById(bookId);
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Chapter" << bookId << chapter << "could not be opened:" << e.what();
        base.reset();
    }
    if (!self) co_return;
    if (base) {
        for (qsizetype i = 1; i < translations.size(); ++i) {
            const QString& id = translations[i];
            try {
                // Arguments are named first: GCC 12 destroys temporaries of a co_await
                // expression twice.
                std::optional<QString> code;
                if (book) code = book->code;
                auto loading = ParallelChapterLoader::load(code, bookId, chapter, id);
                parallel[id] = co_await std::move(loading);
            } catch (const std::exception& e) {
                qCWarning(velorinLog) << "Parallel chapter" << id << "could not be opened:" << e.what();
                parallel[id] = nullptr;
            }
            if (!self) co_return;
        }
    }
    // Only the newest load is applied, so nothing is shown or saved under another chapter.
    if (serial != _loadSerial) co_return;
    _chapter = base;
    if (book) _book = book;
    else if (!_book || _book->id != bookId) _book = bible.getBookById(bookId);
    _parallel = std::move(parallel);
    _shownBookId = bookId;
    _shownChapter = chapter;
    _loading = false;
    _focusDone = false;
    _buildContent();
    _refreshAppBar();
    _refreshChapterBar();
    _sidePanel->setPassage(_bookId, _chapterNumber);
    emit chapterShown();
    if (base) {
        ReadingPosition position(bookId, chapter, std::nullopt, 0, DateTime::now());
        co_await _profiles.updateReadingPosition(std::move(position));
    }
}

void ReaderScreen::_goToChapter(int chapter) {
    if (chapter < 1) return;
    if (!_book) _book = BibleService::instance().getBookById(_bookId);
    if (!_book) {
        // The book is not known yet: wait for the index, then check the bound.
        if (_waitingForBook) return;
        _waitingForBook = true;
        QPointer<ReaderScreen> self(this);
        runGuarded("Waiting for the book", [self, chapter]() -> QCoro::Task<> {
            co_await BibleService::instance().loadIndex();
            if (!self) co_return;
            self->_waitingForBook = false;
            if (!self->_book) self->_book = BibleService::instance().getBookById(self->_bookId);
            if (self->_book) self->_goToChapter(chapter);
        });
        return;
    }
    if (chapter > _book->chapterCount) return;
    _scrollToTop();
    _chapterNumber = chapter;
    _selected.clear();
    _refreshActionBar();
    _refreshAppBar();
    _refreshChapterBar();
    _startLoad();
}

void ReaderScreen::_scrollToTop() { _scroll->verticalScrollBar()->setValue(0); }

void ReaderScreen::_selectPassage(const BookMeta& book, int chapter) {
    if (book.id == _bookId && chapter == _chapterNumber) return;
    _scrollToTop();
    _bookId = book.id;
    _book = book;
    _chapterNumber = chapter;
    _selected.clear();
    _focusVerse.reset();
    _refreshActionBar();
    _refreshAppBar();
    _refreshChapterBar();
    _startLoad();
}

void ReaderScreen::_openPicker() {
    if (!_book && !BibleService::instance().getBookById(_bookId)) return;
    if (_wideReader()) {
        _panelHidden = false;
        _applyLayout();
        return;
    }
    QPointer<ReaderScreen> self(this);
    _refocusAfter(openReaderPassageSheet(this, _bookId, _chapterNumber, [self](const BookMeta& book, int n) {
        if (self) self->_selectPassage(book, n);
    }));
}

void ReaderScreen::_toggleTranslation(const QString& id) {
    QStringList copy = _openTranslations;
    if (copy.contains(id)) copy.removeAll(id);
    else copy << id;
    _openTranslations = startingTranslations(copy, QString());
    if (_openTranslations.first() != copy.value(0)) _selected.clear();  // the base changed
    _refreshAppBar();
    _refreshActionBar();
    _buildTranslationPanel();
    _startLoad();
}

void ReaderScreen::_setBase(const QString& id) {
    if (_openTranslations.first() == id) return;
    QStringList next{id};
    for (qsizetype i = 1; i < _openTranslations.size(); ++i)
        if (_openTranslations[i] != id) next << _openTranslations[i];
    _openTranslations = next;
    // Verses selected in the former base's text must not be copied from the new one.
    _selected.clear();
    _refreshAppBar();
    _refreshActionBar();
    _buildTranslationPanel();
    _startLoad();
}

void ReaderScreen::_goHome() {
    if (PageStack* stack = PageStack::of(this); stack && stack->canPop()) stack->popToFirst();
}

void ReaderScreen::_onScroll(int offset) {
    if (_loading || !_chapter) return;
    const QString bookId = _shownBookId;
    const int chapter = _shownChapter;
    runGuarded("Saving the reading position", [profiles = &_profiles, bookId, chapter, offset]() -> QCoro::Task<> {
        ReadingPosition position(bookId, chapter, std::nullopt, offset, DateTime::now());
        co_await profiles->updateReadingPosition(std::move(position));
    });
    if (!_floating || _wideReader() || !_selected.isEmpty()) return;
    const double delta = offset - _lastScrollOffset;
    _lastScrollOffset = offset;
    if (offset > 0) {
        if (delta > kAutoHideStep && _chapterBarVisible) _setChapterBarVisible(false);
        else if (delta < -kAutoHideStep && !_chapterBarVisible) _setChapterBarVisible(true);
    } else if (!_chapterBarVisible) {
        _setChapterBarVisible(true);
    }
}

// ----- Verse actions -----

void ReaderScreen::_toggleVerse(const QString& number) {
    if (_selected.contains(number)) _selected.removeAll(number);
    else _selected << number;
    _refreshMarks();
    _refreshActionBar();
}

void ReaderScreen::_clearSelection() {
    if (_selected.isEmpty()) return;
    _selected.clear();
    _refreshMarks();
    _refreshActionBar();
}

bool ReaderScreen::_allSelectedBookmarked() const {
    if (_selected.isEmpty()) return false;
    return std::all_of(_selected.begin(), _selected.end(), [this](const QString& number) {
        return _profiles.isBookmarked(VerseReference(_bookId, _chapterNumber, number));
    });
}

QString ReaderScreen::_bookName() const {
    if (_book && _book->id == _shownBookId) return _book->shortName;
    return _shownBookId;
}

void ReaderScreen::_copySelectedVerses() {
    if (_selected.isEmpty() || !_chapter || _loading) return;
    QList<study_text::VerseText> records;
    for (const QString& number : _selected) {
        QString text;
        for (const Verse& verse : _chapter->verses)
            if (verse.number == number) text = verse.plainText();
        records << study_text::VerseText{number, text};
    }
    const QString block = study_text::copyVerseBlock(_bookName(), _shownChapter, records);
    QApplication::clipboard()->setText(block);
    _snack(AppCopyScope::of(this).copiedReference(block.section(QLatin1Char('\n'), -1)));
    _clearSelection();
}

QCoro::Task<> ReaderScreen::_bookmarkSelectedVerses() {
    if (_selected.isEmpty() || !_chapter) co_return;
    QPointer<ReaderScreen> self(this);
    const bool allBookmarked = _allSelectedBookmarked();
    const QStringList selected = _selected;
    const QString bookId = _bookId;
    const int chapter = _chapterNumber;
    ProfileService& profiles = _profiles;
    for (const QString& number : selected) {
        const VerseReference reference(bookId, chapter, number);
        if (allBookmarked) {
            // Every bookmark of the verse goes: copies can arrive through a cloud merge.
            QStringList ids;
            for (const Bookmark& bookmark : profiles.bookmarks())
                if (bookmark.reference() == reference) ids << bookmark.id();
            for (const QString& id : ids) co_await profiles.removeBookmark(id);
        } else if (!profiles.isBookmarked(reference)) {
            co_await profiles.addBookmark(reference);
        }
    }
    if (!self) co_return;
    const AppCopy copy = AppCopyScope::of(this);
    const int n = static_cast<int>(selected.size());
    _snack(allBookmarked ? copy.bookmarksRemoved(n) : copy.bookmarked(n));
    _clearSelection();
    _refreshActionBar();
}

void ReaderScreen::_showUnderlineColorPicker() {
    if (_selected.isEmpty() || !_chapter) return;
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("verse-color-sheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(16);
    const AppCopy copy = AppCopyScope::of(this);
    auto* title = new QLabel(copy.verseColor(), content);
    title->setTextFormat(Qt::PlainText);
    applyFont(title, 18, 600);
    column->addWidget(title);
    auto* swatches = new QHBoxLayout();
    const HighlightColor colors[] = {HighlightColor::yellow, HighlightColor::green, HighlightColor::blue,
                                     HighlightColor::pink, HighlightColor::orange};
    QList<QPushButton*> buttons;
    for (HighlightColor color : colors) {
        const QString name = highlightColorName(color);
        auto* swatch = new QPushButton(content);
        swatch->setObjectName(QStringLiteral("verse-color-") + name);
        swatch->setFixedSize(48, 48);
        swatch->setToolTip(name);
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 24px; }")
                                  .arg(cssColor(AppTheme::getHighlightColor(name, currentTheme().brightness)),
                                       cssColor(currentTheme().colors.outline)));
        swatch->setProperty("color", static_cast<int>(color));
        swatches->addStretch(1);
        swatches->addWidget(swatch);
        buttons << swatch;
    }
    swatches->addStretch(1);
    column->addLayout(swatches);
    auto* remove = new QPushButton(copy.clearColor(), content);
    remove->setObjectName(QStringLiteral("verse-color-remove"));
    remove->setProperty("kind", QStringLiteral("text"));
    column->addWidget(remove, 0, Qt::AlignCenter);
    QPointer<Sheet> sheet = Sheet::open(this, content, QStringLiteral("verse-color-picker"));
    _refocusAfter(sheet);
    QPointer<ReaderScreen> self(this);
    for (QPushButton* swatch : buttons) {
        connect(swatch, &QPushButton::clicked, this, [self, sheet, color = swatch->property("color").toInt()] {
            if (sheet) sheet->dismiss();
            runGuarded("Colouring verses", [self, color]() -> QCoro::Task<> {
                if (self) co_await self->_applyUnderline(color);
            });
        });
    }
    connect(remove, &QPushButton::clicked, this, [self, sheet] {
        if (sheet) sheet->dismiss();
        runGuarded("Removing colours", [self]() -> QCoro::Task<> {
            if (self) co_await self->_removeUnderlines();
        });
    });
}

QCoro::Task<> ReaderScreen::_applyUnderline(int color) {
    if (_selected.isEmpty()) co_return;
    QPointer<ReaderScreen> self(this);
    const QStringList selected = _selected;
    const QString bookId = _bookId;
    const int chapter = _chapterNumber;
    ProfileService& profiles = _profiles;
    for (const QString& number : selected) {
        VerseReference reference(bookId, chapter, number);
        co_await profiles.addUnderline(std::move(reference), static_cast<HighlightColor>(color));
    }
    if (!self) co_return;
    _snack(AppCopyScope::of(this).colored(static_cast<int>(selected.size())));
    _clearSelection();
}

QCoro::Task<> ReaderScreen::_removeUnderlines() {
    if (_selected.isEmpty()) co_return;
    QPointer<ReaderScreen> self(this);
    const QStringList selected = _selected;
    const QString bookId = _bookId;
    const int chapter = _chapterNumber;
    ProfileService& profiles = _profiles;
    for (const QString& number : selected) {
        VerseReference reference(bookId, chapter, number);
        co_await profiles.removeUnderline(std::move(reference));
    }
    if (self) _clearSelection();
}

void ReaderScreen::_copyChapter() {
    if (!_chapter) return;
    QList<study_text::VerseText> records;
    for (const Verse& verse : _chapter->verses) records << study_text::VerseText{verse.number, verse.plainText()};
    QApplication::clipboard()->setText(study_text::copyVerseBlock(_bookName(), _shownChapter, records));
    _snack(AppCopyScope::of(this).chapterCopied());
}

void ReaderScreen::handleMenuAction(const QString& value) {
    if (value == QLatin1String("chapter") || value == QLatin1String("book")) {
        _openPicker();
    } else if (value == QLatin1String("copy-chapter")) {
        _copyChapter();
    } else if (value == QLatin1String("toggle-read")) {
        const bool read = _profiles.isChapterRead(_bookId, _chapterNumber);
        runGuarded("Marking the chapter",
                   [profiles = &_profiles, bookId = _bookId, chapter = _chapterNumber, read]() -> QCoro::Task<> {
                       co_await profiles->setChapterRead(bookId, chapter, !read);
                   });
    }
}

void ReaderScreen::_showFootnote(const Footnote& footnote) {
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("footnote-sheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 0, 8, 16);
    auto* titleRow = new QHBoxLayout();
    auto* title = new QLabel(AppCopyScope::of(this).footnote(), content);
    title->setTextFormat(Qt::PlainText);
    applyFont(title, 18, 600);
    titleRow->addWidget(title, 1);
    auto* close = iconButton(icon::close, AppCopyScope::of(this).close(), QStringLiteral("footnote-close"), content);
    titleRow->addWidget(close);
    column->addLayout(titleRow);
    auto* text = new QLabel(footnote.text, content);
    text->setObjectName(QStringLiteral("footnote-text"));
    text->setTextFormat(Qt::PlainText);  // asset text never goes in as markup
    text->setWordWrap(true);
    applyFont(text, TextStyle{15, 400, 1.5, {}, 0});
    QFont italic = text->font();
    italic.setItalic(true);
    text->setFont(italic);
    column->addWidget(text);
    column->setContentsMargins(16, 0, 16, 16);
    QPointer<Sheet> sheet = Sheet::open(this, content, QStringLiteral("footnote"));
    _refocusAfter(sheet);
    connect(close, &QToolButton::clicked, content, [sheet] {
        if (sheet) sheet->dismiss();
    });
}

std::optional<QColor> ReaderScreen::_highlight(const QString& number) const {
    if (_selected.contains(number)) {
        QColor selection(0x06, 0x2E, 0x62);
        selection.setAlphaF(0.15f);
        return selection;
    }
    if (const auto underline = _profiles.getUnderline(VerseReference(_bookId, _chapterNumber, number)))
        return AppTheme::getHighlightColor(highlightColorName(underline->color()), currentTheme().brightness);
    return std::nullopt;
}

void ReaderScreen::_snack(const QString& text) { SnackBar::show(this, text); }

void ReaderScreen::_refocusAfter(Sheet* sheet) {
    if (!sheet) return;
    connect(sheet, &Overlay::closed, this, [this] {
        if (isVisible()) _keys->setFocus();
    });
}

// ----- Layout -----

void ReaderScreen::_buildAppBar(QVBoxLayout* column) {
    _appBar = new QWidget(_keys);
    _appBar->setObjectName(QStringLiteral("reader-app-bar"));
    _appBar->setProperty("role", QStringLiteral("appbar"));
    _appBar->setAttribute(Qt::WA_StyledBackground);
    _appBar->setFixedHeight(48);
    auto* row = new QHBoxLayout(_appBar);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);

    _panelToggle = iconButton(reader_icon::chevronLeft, QString(), QStringLiteral("reader-panel-toggle"), _appBar);
    connect(_panelToggle, &QToolButton::clicked, this, [this] {
        _panelHidden = !_panelHidden;
        _applyLayout();
    });
    row->addWidget(_panelToggle);

    _translationButton = new QPushButton(_appBar);
    _translationButton->setObjectName(QStringLiteral("translation-accordion"));
    _translationButton->setMaximumWidth(150);
    _translationButton->setMinimumHeight(34);
    _translationButton->setCursor(Qt::PointingHandCursor);
    auto* translationRow = new QHBoxLayout(_translationButton);
    translationRow->setContentsMargins(12, 0, 6, 0);
    translationRow->setSpacing(2);
    _translationLabel = new QLabel(_translationButton);
    _translationLabel->setObjectName(QStringLiteral("translation-current"));
    _translationLabel->setTextFormat(Qt::PlainText);
    applyFixedFont(_translationLabel, 14, 700);
    _translationIcon = iconLabel(reader_icon::expandMore, 20, _translationButton);
    for (QLabel* part : {_translationLabel, _translationIcon}) part->setAttribute(Qt::WA_TransparentForMouseEvents);
    translationRow->addWidget(_translationLabel, 1);
    translationRow->addWidget(_translationIcon);
    connect(_translationButton, &QPushButton::clicked, this, [this] {
        _translationPanelOpen = !_translationPanelOpen;
        _buildTranslationPanel();
        _refreshAppBar();
    });
    row->addWidget(_translationButton);

    _passageButton = new QPushButton(_appBar);
    _passageButton->setObjectName(QStringLiteral("reader-passage"));
    _passageButton->setProperty("role", QStringLiteral("list-row"));
    _passageButton->setMinimumHeight(40);
    _passageButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _passageButton->setCursor(Qt::PointingHandCursor);
    auto* passageRow = new QHBoxLayout(_passageButton);
    passageRow->setContentsMargins(8, 0, 4, 0);
    passageRow->setSpacing(2);
    _passageLabel = new QLabel(_passageButton);
    _passageLabel->setObjectName(QStringLiteral("reader-passage-title"));
    _passageLabel->setTextFormat(Qt::PlainText);
    _passageLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    _passageLabel->setMinimumWidth(20);
    applyFixedFont(_passageLabel, 20, 600);
    QLabel* dropDown = iconLabel(reader_icon::arrowDropDown, 24, _passageButton);
    for (QLabel* part : {_passageLabel, dropDown}) part->setAttribute(Qt::WA_TransparentForMouseEvents);
    passageRow->addWidget(_passageLabel);
    passageRow->addWidget(dropDown);
    passageRow->addStretch(1);
    connect(_passageButton, &QPushButton::clicked, this, [this] { _openPicker(); });
    row->addWidget(_passageButton, 1);

    auto* home = iconButton(reader_icon::home, QStringLiteral("Home"), QStringLiteral("reader-home"), _appBar);
    connect(home, &QToolButton::clicked, this, [this] { _goHome(); });
    row->addWidget(home);
    // The note pane beside the passage is not part of the reader yet.
    _noteButton = iconButton(reader_icon::stickyNote, QString(), QStringLiteral("reader-open-note"), _appBar);
    _noteButton->setEnabled(false);
    row->addWidget(_noteButton);

    _menuButton = iconButton(icon::moreVert, QString(), QStringLiteral("reader-menu"), _appBar);
    _menu = new QMenu(_menuButton);
    _menu->setObjectName(QStringLiteral("reader-menu-items"));
    _menuButton->setMenu(_menu);
    _menuButton->setPopupMode(QToolButton::InstantPopup);
    connect(_menu, &QMenu::aboutToShow, this, [this] {
        _menu->clear();
        const AppCopy copy = AppCopyScope::of(this);
        const bool read = _profiles.isChapterRead(_bookId, _chapterNumber);
        const std::pair<QString, QString> items[] = {
            {QStringLiteral("chapter"), copy.chooseChapter()},
            {QStringLiteral("book"), copy.chooseBook()},
            {QStringLiteral("copy-chapter"), copy.copyChapter()},
            {QStringLiteral("toggle-read"), read ? copy.unmarkChapterRead() : copy.markChapterRead()},
        };
        for (const auto& [value, text] : items) {
            QAction* action = _menu->addAction(text);
            action->setObjectName(value == QLatin1String("toggle-read") ? QStringLiteral("reader-mark-read")
                                                                         : QStringLiteral("reader-menu-") + value);
            connect(action, &QAction::triggered, this, [this, value = value] { handleMenuAction(value); });
        }
    });
    row->addWidget(_menuButton);
    for (QWidget* button : _appBar->findChildren<QAbstractButton*>()) button->setFocusPolicy(Qt::NoFocus);
    column->addWidget(_appBar);
}

void ReaderScreen::_refreshAppBar() {
    const AppCopy copy = AppCopyScope::of(this);
    QStringList labels;
    for (qsizetype i = 0; i < _openTranslations.size(); ++i)
        labels << (i == 0 ? QString() : QStringLiteral("+")) + copy.chipLabel(_openTranslations[i]);
    // One line, cut with an ellipsis inside the button's 150 px.
    const QString joined = labels.join(QLatin1Char(' '));
    _translationLabel->setText(_translationLabel->fontMetrics().elidedText(joined, Qt::ElideRight, 150 - 12 - 6 - 2 - 20));
    _translationLabel->setToolTip(joined);
    // A button's size hint ignores the layout inside it.
    _translationButton->setFixedWidth(
        std::min(150, 12 + _translationLabel->fontMetrics().horizontalAdvance(_translationLabel->text()) + 2 + 20 + 6 + 4));
    setIconGlyph(_translationIcon, _translationPanelOpen ? reader_icon::expandLess : reader_icon::expandMore, 20);
    const ThemeData& theme = currentTheme();
    const QColor fill = _translationPanelOpen ? theme.colors.primary : theme.colors.secondaryContainer;
    const QColor ink = _translationPanelOpen ? theme.colors.onPrimary : theme.colors.onSecondaryContainer;
    _translationButton->setStyleSheet(
        QStringLiteral("QPushButton#translation-accordion { background: %1; border: none; border-radius: 17px; }"
                       "QPushButton#translation-accordion QLabel { color: %2; }")
            .arg(cssColor(fill), cssColor(ink)));
    const bool sameBook = _book && _book->id == _bookId;
    _passageLabel->setText(sameBook ? copy.chapterTitle(_book->shortName, _chapterNumber) : QString::number(_chapterNumber));
    _noteButton->setToolTip(copy.openNoteHere());
    _menuButton->setToolTip(copy.chooseChapter());
    if (auto* home = _appBar->findChild<QToolButton*>(QStringLiteral("reader-home"))) home->setToolTip(copy.home());
    _panelToggle->setVisible(_wideReader());
    setIconGlyph(_panelToggle, _panelHidden ? reader_icon::sidebar : reader_icon::chevronLeft, 24);
    _panelToggle->setToolTip(_panelHidden ? copy.showBookList() : copy.hideBookList());
}

void ReaderScreen::_buildTranslationPanel() {
    if (!_translationPanelOpen) {
        _translationArea->hide();
        return;
    }
    const AppCopy copy = AppCopyScope::of(this);
    auto* panel = new QWidget();
    panel->setObjectName(QStringLiteral("translation-panel"));
    panel->setProperty("transparent", true);
    const ThemeData& theme = currentTheme();
    panel->setStyleSheet(QStringLiteral("QPushButton[role=\"chip\"] { background: transparent; color: %1; border: 1px "
                                        "solid %2; border-radius: 8px; padding: 4px 12px; }"
                                        "QPushButton[role=\"chip\"]:checked { background: %3; color: %4; border: 1px "
                                        "solid %3; }")
                             .arg(cssColor(theme.colors.onSurface), cssColor(theme.colors.outline),
                                  cssColor(theme.colors.secondaryContainer), cssColor(theme.colors.onSecondaryContainer)));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 4, 8, 4);
    column->setSpacing(0);
    const QStringList chips = readerTranslationChips(_admin);
    QPointer<ReaderScreen> self(this);
    auto addRow = [&](const QString& label, const QStringList& ids, bool base) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        auto* title = new QLabel(label, panel);
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        title->setMaximumWidth(96);
        title->setFixedHeight(40);
        applyFont(title, 13, 500, 1.2);
        row->addWidget(title);
        auto* strip = new QScrollArea(panel);
        strip->setFrameShape(QFrame::NoFrame);
        strip->setWidgetResizable(true);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setFixedHeight(40);
        strip->setFocusPolicy(Qt::NoFocus);
        auto* chipsBox = new QWidget();
        chipsBox->setProperty("transparent", true);
        auto* chipsRow = new QHBoxLayout(chipsBox);
        chipsRow->setContentsMargins(0, 0, 0, 0);
        chipsRow->setSpacing(6);
        for (const QString& id : ids) {
            auto* chip = new QPushButton(copy.chipLabel(id), chipsBox);
            chip->setObjectName((base ? QStringLiteral("translation-base-") : QStringLiteral("translation-chip-")) + id);
            chip->setProperty("role", QStringLiteral("chip"));
            chip->setCheckable(true);
            chip->setChecked(base ? _openTranslations.first() == id : _openTranslations.contains(id));
            chip->setToolTip(translationTooltip(id));
            chip->setFocusPolicy(Qt::NoFocus);
            chip->setCursor(Qt::PointingHandCursor);
            applyFont(chip, 13, 500, 1.2);
            chipsRow->addWidget(chip);
            connect(chip, &QPushButton::clicked, this, [self, id, base] {
                if (!self) return;
                // Rebuilding the panel deletes this chip: do it after the click has finished.
                QTimer::singleShot(0, self, [self, id, base] {
                    if (!self) return;
                    if (base) self->_setBase(id);
                    else self->_toggleTranslation(id);
                    if (self) self->_buildTranslationPanel();
                });
            });
        }
        chipsRow->addStretch(1);
        strip->setWidget(chipsBox);
        row->addWidget(strip, 1);
        if (base) {
            auto* done = iconButton(reader_icon::expandLess, copy.done(), QStringLiteral("translation-panel-done"), panel);
            done->setFocusPolicy(Qt::NoFocus);
            connect(done, &QToolButton::clicked, this, [self] {
                if (!self) return;
                self->_translationPanelOpen = false;
                self->_buildTranslationPanel();
                self->_refreshAppBar();
            });
            row->addWidget(done);
        }
        column->addLayout(row);
    };
    QStringList baseIds, compareIds;
    for (const QString& id : chips)
        if (textTranslations().contains(id)) baseIds << id;
    for (const QString& id : chips)
        if (id != _openTranslations.first()) compareIds << id;
    addRow(copy.readerMainTranslation(), baseIds, true);
    addRow(copy.readerCompareWith(), compareIds, false);
    _translationArea->setWidget(panel);  // deletes the previous panel
    _translationPanel = panel;
    _translationArea->setMaximumHeight(static_cast<int>(0.6 * _mainColumn->height()));
    _translationArea->setFixedHeight(std::min(panel->sizeHint().height() + 2, std::max(60, _translationArea->maximumHeight())));
    _translationArea->show();
}

void ReaderScreen::_buildContent() {
    if (!_chapter) {
        _contentStack->setCurrentWidget(_failedLabel);
        _texts.clear();
        _baseText = nullptr;
        _columns.clear();
        delete _scroll->takeWidget();
        _content = nullptr;
        return;
    }
    const AppCopy copy = AppCopyScope::of(this);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("reader-columns"));
    content->setProperty("transparent", true);
    _columns.clear();
    _texts.clear();
    _baseText = nullptr;
    const bool wide = _wideReader();
    const double size = _fontSize();
    const int n = static_cast<int>(_openTranslations.size());
    QPointer<ReaderScreen> self(this);
    auto highlight = [self](const QString& number) -> std::optional<QColor> {
        return self ? self->_highlight(number) : std::nullopt;
    };
    auto bookmarked = [self](const QString& number) {
        return self && self->_profiles.isBookmarked(VerseReference(self->_bookId, self->_chapterNumber, number));
    };
    for (int i = 0; i < n; ++i) {
        const QString& id = _openTranslations[i];
        auto* column = new QWidget(content);
        column->setObjectName(QStringLiteral("parallel-column-") + id);
        if (n >= 2) {
            auto* chip = new QLabel(copy.chipLabel(id), column);
            chip->setObjectName(QStringLiteral("column-label"));
            chip->setTextFormat(Qt::PlainText);
            chip->setProperty("role", QStringLiteral("primary"));
            applyFont(chip, 13, 700);
        }
        std::shared_ptr<const Chapter> chapter = i == 0 ? _chapter : nullptr;
        if (i > 0) {
            const auto found = _parallel.find(id);
            if (found != _parallel.end()) chapter = found->second;
        }
        if (!chapter) {
            auto* missing = new QLabel(copy.translationMissing(), column);
            missing->setObjectName(QStringLiteral("translation-missing"));
            missing->setTextFormat(Qt::PlainText);
            missing->setWordWrap(true);
            missing->setProperty("role", QStringLiteral("muted"));
            applyFont(missing, 15, 400);
        } else if (i == 0) {
            auto* focusHolder = new QWidget(column);
            focusHolder->setObjectName(QStringLiteral("focus-%1-%2").arg(_chapterNumber).arg(_focusSerial));
            _baseText = new BibleChapterText(
                chapter->verses, size, highlight, bookmarked,
                [self](const QString& number) {
                    if (self) self->_toggleVerse(number);
                },
                [self](const Footnote& footnote) {
                    if (self) self->_showFootnote(footnote);
                },
                true, wide, focusHolder);
            _texts << _baseText;
        } else {
            _texts << new BibleChapterText(chapter->verses, size, highlight, bookmarked, {}, {}, false, wide, column);
        }
        _columns << column;
    }
    delete _scroll->takeWidget();
    _content = content;
    _scroll->setWidget(content);
    _contentStack->setCurrentWidget(_scroll);
    _layoutContent();
    _lastScrollOffset = 0;
    QPointer<ReaderScreen> guard(this);
    QTimer::singleShot(0, this, [guard] {
        if (guard) guard->_focusVerseIntoView();
    });
}

void ReaderScreen::_layoutContent() {
    if (!_content) return;
    const int viewportWidth = _scroll->viewport()->width();
    const int n = static_cast<int>(_columns.size());
    if (n == 0 || viewportWidth <= 0) return;
    const double pad = readerSidePadding(n, viewportWidth);
    int columnWidth;
    int contentWidth = viewportWidth;
    if (n >= 3) {
        columnWidth = kScrollingColumnWidth;
        contentWidth = std::max(viewportWidth, static_cast<int>(2 * pad) + n * kScrollingColumnWidth);
    } else {
        columnWidth = static_cast<int>((viewportWidth - 2 * pad) / n);
    }
    const int top = 4;
    int tallest = 0;
    for (int i = 0; i < n; ++i) {
        QWidget* column = _columns[i];
        const int inner = columnWidth - 8;
        int y = 0;
        if (auto* chip = column->findChild<QLabel*>(QStringLiteral("column-label"), Qt::FindDirectChildrenOnly)) {
            chip->setGeometry(4, 0, inner, chip->sizeHint().height());
            y += chip->sizeHint().height() + 4;
        }
        if (auto* missing = column->findChild<QLabel*>(QStringLiteral("translation-missing"), Qt::FindDirectChildrenOnly)) {
            y += 12;
            const int height = missing->heightForWidth(inner);
            missing->setGeometry(4, y, inner, height);
            y += height;
        }
        for (QWidget* child : column->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            auto* text = qobject_cast<BibleChapterText*>(child);
            QWidget* holder = child;
            if (!text) text = child->findChild<BibleChapterText*>(QString(), Qt::FindDirectChildrenOnly);
            if (!text) continue;
            const int height = text->heightForWidth(inner);
            holder->setGeometry(4, y, inner, height);
            if (holder != text) text->setGeometry(0, 0, inner, height);
            y += height;
        }
        column->setGeometry(static_cast<int>(pad) + i * columnWidth, top, columnWidth, y);
        tallest = std::max(tallest, y);
    }
    // Floating bars must never hide the end of the chapter: the last verse can always scroll
    // above them.
    const int bottom = _floating ? std::max(68, _bars->sizeHint().height() + 16) : 4;
    _content->resize(contentWidth, top + tallest + bottom);
}

void ReaderScreen::_refreshMarks() {
    for (BibleChapterText* text : _texts) text->refreshMarks();
    _layoutContent();
    _refreshActionBar();
}

void ReaderScreen::_refreshActionBar() {
    const AppCopy copy = AppCopyScope::of(this);
    const bool show = !_selected.isEmpty();
    _selectedCount->setText(copy.selectedCount(static_cast<int>(_selected.size())));
    const bool all = _allSelectedBookmarked();
    _bookmarkLabel->setText(all ? copy.removeBookmark() : copy.bookmark());
    setIconGlyph(_bookmarkIcon, all ? reader_icon::bookmarkRemove : reader_icon::bookmarkAdd, 22);
    if (show != _actionBar->isVisibleTo(_bars)) {
        _actionBar->setVisible(show);
        if (show && _barOffset > 0) _setChapterBarVisible(true);
        _placeFloatingBars();
        _layoutContent();
    }
}

void ReaderScreen::_refreshChapterBar() {
    _prevButton->setEnabled(_chapterNumber >= 2);
    const bool known = _book && _book->id == _bookId;
    _nextButton->setEnabled(known && _chapterNumber < _book->chapterCount);
}

void ReaderScreen::_applyLayout() {
    const bool wide = _wideReader();
    const bool side = wide && !_panelHidden;
    _sidePanel->setVisible(side);
    _divider->setVisible(side);
    const bool floating = !side;
    if (floating != _floating) {
        _floating = floating;
        if (floating) {
            _mainLayout->removeWidget(_bars);
            _bars->setParent(_mainColumn);
            _bars->show();
            _bars->raise();
        } else {
            _barMotion->stop();
            _barOffset = 0;
            _barOpacity->setEnabled(false);
            _chapterBarVisible = true;
            _bars->show();
            _mainLayout->addWidget(_bars);
        }
    }
    _refreshAppBar();
    _placeFloatingBars();
    _layoutContent();
}

void ReaderScreen::_placeFloatingBars() {
    if (!_floating) return;
    const int height = _bars->sizeHint().height();
    const int y = _mainColumn->height() - height + static_cast<int>(std::lround(_barOffset * height));
    _bars->setGeometry(0, y, _mainColumn->width(), height);
    _barOpacity->setOpacity(1 - _barOffset);
    _barOpacity->setEnabled(_barOffset > 0);  // no offscreen drawing while the bars stand still
    _bars->setVisible(_barOffset < 1);  // hidden bars take no pointer
    _bars->raise();
}

void ReaderScreen::_setChapterBarVisible(bool visible) {
    if (_chapterBarVisible == visible) return;
    _chapterBarVisible = visible;
    _barMotion->stop();
    // No motion where the platform turns animations off.
    _barMotion->setDuration(QApplication::isEffectEnabled(Qt::UI_General) ? kBarMotionMs : 0);
    _barMotion->setStartValue(_barOffset);
    _barMotion->setEndValue(visible ? 0.0 : 1.0);
    _barMotion->start();
}

void ReaderScreen::_focusVerseIntoView() {
    if (_focusDone || !_focusVerse || !_baseText || !_content) return;
    QWidget* block = _baseText->verseBlock(*_focusVerse);
    if (!block) return;
    _focusDone = true;
    const int y = block->mapTo(_content, QPoint(0, _baseText->rowOffset(block))).y();
    const int viewport = _scroll->viewport()->height();
    _scroll->verticalScrollBar()->setValue(std::max(0, y - static_cast<int>(0.15 * viewport)));
}

bool ReaderScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _keys && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (_keys->hasFocus() && !key->isAutoRepeat() && key->modifiers() == Qt::NoModifier) {
            if (key->key() == Qt::Key_Left) {
                _goToChapter(_chapterNumber - 1);
                return true;
            }
            if (key->key() == Qt::Key_Right) {
                _goToChapter(_chapterNumber + 1);
                return true;
            }
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        // A press anywhere on the content (verse rows included) brings the hidden bar back.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && (widget == _scroll->viewport() || _scroll->viewport()->isAncestorOf(widget))) {
            if (_floating && !_chapterBarVisible) _setChapterBarVisible(true);
            _keys->setFocus();  // the arrow keys work again after a field or a sheet had the focus
        }
    } else if (watched == _scroll->viewport() && event->type() == QEvent::Resize) {
        _layoutContent();
    } else if (watched == _mainColumn && event->type() == QEvent::Resize) {
        _placeFloatingBars();
        if (_translationPanelOpen) _translationArea->setMaximumHeight(static_cast<int>(0.6 * _mainColumn->height()));
    }
    return QWidget::eventFilter(watched, event);
}

void ReaderScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (BibleChapterText* text : _texts) text->setFontSize(_fontSize());
    _applyLayout();
}

void ReaderScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The page is built before it is placed under the window's text scale.
    if (auto* scale = TextScaleService::of(this); scale && !_scaleWatched) {
        _scaleWatched = true;
        connect(scale, &TextScaleService::changed, this, [this] {
            for (BibleChapterText* text : _texts) text->setFontSize(_fontSize());
            _layoutContent();
        });
    }
    for (BibleChapterText* text : _texts) text->setFontSize(_fontSize());
    _keys->setFocus();
    _applyLayout();
}

}  // namespace velorin
