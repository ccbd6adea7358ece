#include "screens/bible_books_screen.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "l10n/app_copy.h"
#include "widgets/app_copy_scope.h"
#include "platform/log.h"
#include "screens/accounts/account_link_dialog.h"
#include "screens/reader_route.h"
#include "services/app_settings.h"
#include "services/auth_service.h"
#include "services/bible_service.h"
#include "services/daily_verse.h"
#include "services/deliver.h"
#include "services/guarded_task.h"
#include "services/profile_service.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"
#include "widgets/account_link_guide.h"
#include "widgets/app_bar.h"
#include "widgets/page_frame.h"
#include "widgets/app_drawer.h"
#include "widgets/content_width.h"
#include "widgets/page_stack.h"
#include "widgets/shown_refresh.h"
#include "widgets/spinner.h"
#include "widgets/swipe_pager.h"
#include "widgets/state_page.h"
#include "widgets/text_scale.h"

namespace velorin {
namespace {

// The book's order number in a round badge.
class OrderBadge : public QWidget {
public:
    OrderBadge(int order, QWidget* parent) : QWidget(parent), _order(order) {
        setFixedSize(36, 36);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        applyFont(this, 12);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeData& theme = currentTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.badge);
        painter.drawEllipse(rect());
        painter.setPen(theme.muted);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, QString::number(_order));
    }

private:
    int _order;
};

class BookTile : public QPushButton {
public:
    BookTile(const BookMeta& book, QWidget* parent) : QPushButton(parent) {
        setObjectName(QStringLiteral("book-tile-") + book.id);
        setProperty("role", QStringLiteral("list-row"));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(book.shortName);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(20, 8, 16, 8);
        row->setSpacing(16);
        row->addWidget(new OrderBadge(book.order, this));
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* title = new QLabel(book.shortName, this);
        title->setTextFormat(Qt::PlainText);
        applyFont(title, 16, 500);
        _subtitle = new QLabel(this);
        _subtitle->setTextFormat(Qt::PlainText);
        _subtitle->setProperty("role", QStringLiteral("muted"));
        applyFont(_subtitle, 14);
        for (QLabel* label : {title, _subtitle}) {
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(label);
        }
        row->addLayout(texts, 1);
        auto* arrow = iconLabel(icon::chevronRight, 20, this);
        arrow->setProperty("role", QStringLiteral("muted"));
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(arrow);
        AppCopyScope::follow(this, [this, count = book.chapterCount](const AppCopy& copy) {
            _subtitle->setText(copy.chapterCount(count));
        });
    }
    QSize sizeHint() const override { return layout()->sizeHint().expandedTo(QSize(0, 64)); }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    QLabel* _subtitle;
};

// The wheel over a book list moves the whole page first while the page can still scroll down
// (the prompt and banner go out of view), and back up once the list is at its top.
class PageFirstWheel : public QObject {
public:
    PageFirstWheel(QScrollArea* page, QScrollArea* list) : QObject(list), _page(page), _list(list) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Wheel || !_page) return false;
        const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
        QScrollBar* page = _page->verticalScrollBar();
        const bool pageFirst = (dy < 0 && page->value() < page->maximum()) ||
                               (dy > 0 && page->value() > 0 && _list->verticalScrollBar()->value() == 0);
        if (!pageFirst) return false;
        QCoreApplication::sendEvent(page, event);
        return true;
    }

private:
    QPointer<QScrollArea> _page;
    QScrollArea* _list;
};

QScrollArea* bookList(const QList<BookMeta>& books, std::function<void(const BookMeta&)> open, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setProperty("transparent", true);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    for (const BookMeta& book : books) {
        auto* tile = new BookTile(book, body);
        QObject::connect(tile, &QPushButton::clicked, tile, [open, book] { open(book); });
        column->addWidget(tile);
    }
    column->addStretch(1);
    scroll->setWidget(body);
    return scroll;
}

}  // namespace

BibleBooksScreen::BibleBooksScreen(ProfileService& profiles, AuthService& auth, FirestoreSyncService& sync,
                                   AppSettings& settings, bool admin, QWidget* parent)
    : QWidget(parent),
      _profiles(profiles),
      _auth(auth),
      _sync(sync),
      _settings(settings),
      _admin(admin),
      _bible(BibleService::instance()) {
    const PageFrame frame = buildPageFrame(this, QStringLiteral("bible-books"), PageLead::menu);
    auto* column = frame.column;
    _bar = frame.bar;
    _tabs = new QTabBar(this);
    _tabs->setObjectName(QStringLiteral("testament-tabs"));
    _tabs->setDrawBase(false);
    _tabs->addTab(QString());
    _tabs->addTab(QString());
    applyFont(_tabs, 14, 500);
    _tabs->hide();
    column->addWidget(_tabs);

    _body = new QStackedWidget(this);
    column->addWidget(_body, 1);
    _spinnerPage = new QWidget(_body);
    auto* spinnerLayout = new QVBoxLayout(_spinnerPage);
    spinnerLayout->addWidget(new Spinner(36, 4, _spinnerPage), 0, Qt::AlignCenter);
    _body->addWidget(_spinnerPage);

    // A failed index load is shown with a way to try again, never an endless spinner.
    _errorPage = new StatePage(QStringLiteral("books-error"), QStringLiteral("books-retry"), _body);
    connect(_errorPage, &StatePage::actionClicked, this, &BibleBooksScreen::_startLoad);
    _body->addWidget(_errorPage);

    auto* inner = new QWidget();
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(0, 0, 0, 0);
    innerColumn->setSpacing(0);
    // The invitation to link this profile to an account, above the continue banner.
    _accountPrompt = new QWidget(inner);
    _accountPrompt->setObjectName(QStringLiteral("account-prompt"));
    auto* promptBox = new QVBoxLayout(_accountPrompt);
    promptBox->setContentsMargins(16, 12, 16, 0);
    innerColumn->addWidget(_accountPrompt);
    _accountPrompt->hide();

    _banner = new QPushButton(inner);
    _banner->setObjectName(QStringLiteral("continue-reading"));
    _banner->setProperty("kind", QStringLiteral("filled"));
    _banner->setCursor(Qt::PointingHandCursor);
    auto* bannerRow = new QHBoxLayout(_banner);
    bannerRow->setContentsMargins(20, 10, 20, 10);
    bannerRow->setSpacing(12);
    auto* bookIcon = iconLabel(icon::autoStories, 22, _banner);
    bannerRow->addWidget(bookIcon);
    auto* bannerTexts = new QVBoxLayout();
    bannerTexts->setSpacing(0);
    _bannerTitle = new QLabel(_banner);
    _bannerPassage = new QLabel(_banner);
    for (QLabel* label : {_bannerTitle, _bannerPassage}) {
        label->setTextFormat(Qt::PlainText);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        bannerTexts->addWidget(label);
    }
    applyFont(_bannerTitle, 14, 500);
    applyFont(_bannerPassage, 12, 500);
    for (QWidget* w : std::initializer_list<QWidget*>{bookIcon, _bannerTitle, _bannerPassage}) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        w->setProperty("role", QStringLiteral("on-primary"));
    }
    bannerRow->addLayout(bannerTexts, 1);
    // At least 56 high, and as high as its two lines need at large text.
    bannerRow->addStrut(36);
    bannerRow->setSizeConstraint(QLayout::SetMinimumSize);
    auto* bannerBox = new QHBoxLayout();
    bannerBox->setContentsMargins(16, 12, 16, 4);
    bannerBox->addWidget(_banner);
    innerColumn->addLayout(bannerBox);
    _banner->hide();
    connect(_banner, &QPushButton::clicked, this, [this] {
        const auto& data = _profiles.profileData();
        if (data && data->lastPosition())
            _navigateToReader(data->lastPosition()->bookId(), data->lastPosition()->chapter());
    });

    _lists = new QStackedWidget(inner);
    innerColumn->addWidget(_lists, 1);
    _copyright = new QLabel(inner);
    _copyright->setObjectName(QStringLiteral("translation-copyright"));
    _copyright->setTextFormat(Qt::PlainText);
    _copyright->setWordWrap(true);
    _copyright->setAlignment(Qt::AlignCenter);
    _copyright->setProperty("role", QStringLiteral("muted"));
    _copyright->setContentsMargins(16, 6, 16, 10);
    applyFont(_copyright, 11);
    innerColumn->addWidget(_copyright);
    _page = new QScrollArea();
    _page->setObjectName(QStringLiteral("books-page"));
    _page->setWidgetResizable(true);
    _page->setFrameShape(QFrame::NoFrame);
    _page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    inner->setProperty("transparent", true);
    _page->setWidget(inner);
    // The lists keep at least half the page; what does not fit then scrolls with them.
    _page->viewport()->installEventFilter(this);
    inner->installEventFilter(this);
    _lists->installEventFilter(this);
    _content = new ContentWidth(_page, 840, _body);
    _body->addWidget(_content);

    connect(_tabs, &QTabBar::currentChanged, _lists, &QStackedWidget::setCurrentIndex);
    new SwipePager(_tabs, _lists);
    // While another tab or the reader covers the page, notifications only mark it stale.
    _refresher = new ShownRefresh(this, [this] { _refresh(); });
    for (Observable* store : std::initializer_list<Observable*>{&_profiles, &_settings, &_auth})
        connect(store, &Observable::changed, _refresher, &ShownRefresh::request);
    // After a translation switch the lists show the new book names at once (or when shown).
    connect(&_bible, &Observable::changed, this, [this] {
        _listsStale = true;
        _refresher->runOrDefer();
    });
    if (auto* scale = TextScaleService::of(this))
        connect(scale, &TextScaleService::changed, this, &BibleBooksScreen::_updateTabs);
    AppCopyScope::follow(this, [this](const AppCopy& copy) {
        _bar->setTitle(copy.bible());
        _errorPage->setActionText(copy.retry());
        _bannerTitle->setText(copy.continueReading());
        _updateTabs();
        _updateBanner();
    });
    _startLoad();
}

int BibleBooksScreen::currentTestament() const { return _tabs->currentIndex(); }

void BibleBooksScreen::_startLoad() {
    _loading = true;
    _failed = false;
    _body->setCurrentWidget(_spinnerPage);
    runGuarded("Book list", [self = QPointer<BibleBooksScreen>(this)]() -> QCoro::Task<> {
        if (self) co_await self->_loadBible();
    });
}

QCoro::Task<> BibleBooksScreen::_loadBible() {
    QPointer<BibleBooksScreen> self(this);
    std::optional<AppError> failure;
    try {
        co_await _bible.loadIndex();
    } catch (const std::exception& e) {
        failure = toAppError(e);
    }
    if (!self) co_return;
    _loading = false;
    if (failure) {
        qCWarning(velorinLog).noquote() << "Bible index failed:" << failure->what();
        _failed = true;
        _errorPage->setText(AppCopyScope::of(this).failure(*failure));
        _body->setCurrentWidget(_errorPage);
        _updateTabs();
        co_return;
    }
    _body->setCurrentWidget(_content);
    _resumeLastPlace();
    // A resumed reader covers this page: its lists are built when the page is first shown,
    // not on the way to the reader's first frame.
    _listsStale = true;
    _refresher->runOrDefer();
}

void BibleBooksScreen::_resumeLastPlace() {
    if (_resumed) return;
    const auto& data = _profiles.profileData();
    if (!data || !data->lastPosition()) return;
    _resumed = true;
    // A verse opened from outside brings its own reader (also one that waits for the launch
    // prompts); one reader opens, not two.
    if (verseOpenBus().pending() || verseOpenBus().waiting()) return;
    if (PageStack* stack = PageStack::of(this); stack && stack->depth() > 1) return;
    const auto position = *data->lastPosition();
    // A stored position outside its book (an old or damaged value) is not reopened.
    const auto book = _bible.getBookById(position.bookId());
    if (!book || position.chapter() < 1 || position.chapter() > book->chapterCount) return;
    if (PageStack::of(this)) {
        _resumeReader(position.bookId(), position.chapter());
        return;
    }
    // Still being built: the page enters its stack right after. Until the reader covers it,
    // the page builds no lists: they are built when the page is shown again. A timer, not a
    // queued call: input and other due timers get their turn between the shell's build and
    // the reader's, which would otherwise run back to back.
    _resumeQueued = true;
    QPointer<BibleBooksScreen> self(this);
    QTimer::singleShot(1, this, [self, bookId = position.bookId(), chapter = position.chapter()] {
        if (!self) return;
        self->_resumeQueued = false;
        PageStack* stack = PageStack::of(self);
        const VerseOpenBus& bus = verseOpenBus();
        if (!bus.pending() && !bus.waiting() && stack && stack->depth() == 1) self->_resumeReader(bookId, chapter);
        self->_refresher->request();
    });
}

ReaderRoute BibleBooksScreen::_routeTo(const QString& bookId, int chapter) const {
    ReaderRoute route;
    route.bookId = bookId;
    route.chapter = chapter;
    route.profiles = &_profiles;
    route.admin = _admin;
    route.noteOpen = false;
    return route;
}

void BibleBooksScreen::_resumeReader(const QString& bookId, int chapter) {
    // On the way to the first chapter: the reader's build and its first layout are a turn each,
    // and this page builds no lists in between.
    _resumeQueued = true;
    QPointer<BibleBooksScreen> self(this);
    pushReaderInTwoTurns(this, _routeTo(bookId, chapter), [self] {
        if (!self) return;
        self->_resumeQueued = false;
        self->_refresher->request();
    });
}

void BibleBooksScreen::_navigateToReader(const QString& bookId, int chapter) {
    pushReader(this, _routeTo(bookId, chapter));
}

bool BibleBooksScreen::eventFilter(QObject* watched, QEvent* event) {
    const bool sizes = event->type() == QEvent::Resize || event->type() == QEvent::Move;
    if (sizes && (watched == _page->viewport() || watched == _page->widget() || watched == _lists)) _fitLists();
    return QWidget::eventFilter(watched, event);
}

void BibleBooksScreen::_fitLists() {
    // While the prompt, the banner and the copyright line leave the lists half the page or more,
    // the lists take what is left and nothing scrolls. Beyond that the lists are as tall as the
    // page without the copyright line, and the prompt and the banner scroll out of view above.
    const int page = _page->viewport()->height();
    const int above = _lists->y();
    const int below = _page->widget()->height() - _lists->geometry().bottom() - 1;
    _lists->setMinimumHeight(above + below > page / 2 ? std::max(0, page - below) : 0);
}

void BibleBooksScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The reader saves the position without telling anyone: read it again when shown.
    _updateBanner();
}

void BibleBooksScreen::_refresh() {
    if (_loading || _failed || _resumeQueued) return;
    if (std::exchange(_listsStale, false)) {
        // Rebuilt only when the books themselves differ (a translation with other names).
        QStringList books;
        for (const QList<BookMeta>& list : {_bible.oldTestamentBooks(), _bible.newTestamentBooks()}) {
            for (const BookMeta& book : list)
                books << book.id + QLatin1Char('\n') + book.shortName + QLatin1Char('\n') +
                             QString::number(book.chapterCount);
            books << QString();
        }
        if (books != _listBooks) {
            _listBooks = books;
            _rebuildLists();
        }
    }
    _updateBanner();
    _updateTabs();
    const auto& index = _bible.index();
    _copyright->setText(index ? index->copyright : QString());
    _updateAccountPrompt();
}

void BibleBooksScreen::_updateAccountPrompt() {
    const bool visible = _accountPromptVisible() && !_loading && !_failed;
    auto* guide = _accountPrompt->findChild<AccountLinkGuide*>();
    if (visible && !guide) {
        QPointer<BibleBooksScreen> self(this);
        auto connect = [self] {
            if (!self || !self->_profiles.activeProfile()) return;
            showAccountLinkDialog(self->_auth, self, *self->_profiles.activeProfile(), self->_profiles, self->_sync);
        };
        // Put off for good, on every profile; the settings' change hides it.
        auto later = [self] {
            if (!self) return;
            deliver(
                self->_settings.dismissAccountPrompt(), self.data(), [] {},
                [](const std::exception& e) { qCWarning(velorinLog) << "Account prompt not dismissed:" << e.what(); });
        };
        _accountPrompt->layout()->addWidget(new AccountLinkGuide(connect, later, true, _accountPrompt));
    } else if (!visible && guide) {
        guide->hide();
        guide->setParent(nullptr);
        guide->deleteLater();
    }
    _accountPrompt->setVisible(visible);
}

bool BibleBooksScreen::_accountPromptVisible() const {
    const auto& profile = _profiles.activeProfile();
    return profile && !profile->linkedAccountId() && _auth.config().available &&
           !_settings.accountLinkPromptDismissed();
}

void BibleBooksScreen::_rebuildLists() {
    const int current = _tabs->currentIndex();
    while (_lists->count() > 0) {
        QWidget* old = _lists->widget(0);
        _lists->removeWidget(old);
        old->deleteLater();
    }
    auto open = [this](const BookMeta& book) { _showChapterPicker(book); };
    for (const QList<BookMeta>& books : {_bible.oldTestamentBooks(), _bible.newTestamentBooks()}) {
        QScrollArea* list = bookList(books, open, _lists);
        list->viewport()->installEventFilter(new PageFirstWheel(_page, list));
        _lists->addWidget(list);
    }
    _lists->setCurrentIndex(std::max(0, current));
    const auto& index = _bible.index();
    _copyright->setText(index ? index->copyright : QString());
    _updateTabs();
    _updateBanner();
}

void BibleBooksScreen::_updateTabs() {
    const AppCopy copy = AppCopyScope::of(this);
    _tabs->setTabText(0, copy.oldTestament(static_cast<int>(_bible.oldTestamentBooks().size())));
    _tabs->setTabText(1, copy.newTestament(static_cast<int>(_bible.newTestamentBooks().size())));
    // Large labels scroll sideways, centred; otherwise the two tabs share the width.
    const bool large = largeTabText(this);
    _tabs->setExpanding(!large);
    _tabs->setUsesScrollButtons(large);
    if (auto* column = qobject_cast<QBoxLayout*>(layout()))
        column->setAlignment(_tabs, large ? Qt::AlignHCenter : Qt::Alignment());
    _tabs->setVisible(!_loading && !_failed);
}

void BibleBooksScreen::_updateBanner() {
    const auto& data = _profiles.profileData();
    std::optional<BookMeta> book;
    if (data && data->lastPosition()) book = _bible.getBookById(data->lastPosition()->bookId());
    if (!book || _loading) {
        _banner->hide();
        return;
    }
    const AppCopy copy = AppCopyScope::of(this);
    _bannerPassage->setText(copy.chapterTitle(book->shortName, data->lastPosition()->chapter()));
    _banner->show();
}

void BibleBooksScreen::_showChapterPicker(const BookMeta& book) {
    QPointer<BibleBooksScreen> self(this);
    showPassagePicker(this, book, [self](const BookMeta& chosen, int chapter) {
        if (self) self->_navigateToReader(chosen.id, chapter);
    });
}

}  // namespace velorin
