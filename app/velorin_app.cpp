#include "velorin_app.h"

#include <QApplication>
#include <QBackingStore>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "app_platform.h"

#include "l10n/app_copy.h"
#include "widgets/after_frame.h"
#include "widgets/app_copy_scope.h"
#include "platform/log.h"
#include "screens/home_screen.h"
#include "screens/accounts/sign_in_again_dialog.h"
#include "screens/profile_selection_screen.h"
#include "screens/start_screens.h"
#include "services/admin_access.h"
#include "services/app_settings.h"
#include "services/auth_service.h"
#include "services/bible_service.h"
#include "services/firestore_sync_service.h"
#include "services/guarded_task.h"
#include "services/usage_ping.h"
#include "platform/cloud_core.h"
#include "app_platform.h"
#include "services/profile_service.h"
#include "theme/accessible_controls.h"
#include "theme/app_theme.h"
#include "theme/focus_ring.h"
#include "theme/icons.h"
#include "theme/system_color_scheme.h"
#include "theme/text_scale_service.h"
#include "screens/launch_prompts.h"
#include "widgets/brand_logo.h"
#include "widgets/notes/note_dialogs.h"
#include "widgets/overlay.h"
#include "widgets/page_stack.h"
#include "widgets/plain_label.h"
#include "widgets/spinner.h"
#include "widgets/text_scale.h"

namespace velorin {
namespace {

QLabel* centredLabel(const QString& text, double size, int weight, QWidget* parent, const char* role = nullptr) {
    QLabel* label = plainLabel(text, size, weight, parent, role);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

QWidget* blankPage(const QString& key) {
    auto* page = new QWidget();
    page->setObjectName(key);
    page->setProperty("page", true);
    page->setAttribute(Qt::WA_StyledBackground);
    return page;
}

// The fonts the first screens lay out with: the theme's text styles at the scale in force, the
// reader's text at the saved size, and the icon font. Loading one the first time costs a font
// match and a face read on this thread (each thread keeps its own font engines).
QList<QFont> firstScreenFonts(const QFont& base, double scale, double readingSize) {
    QList<QFont> fonts;
    QSet<QPair<int, int>> seen;
    auto add = [&](double size, int weight) {
        const int pixels = std::max(1, static_cast<int>(std::lround(size)));
        if (seen.contains({pixels, weight})) return;
        seen.insert({pixels, weight});
        QFont font = base;
        font.setFamilies(appFontFamilies());
        font.setPixelSize(pixels);
        font.setWeight(fontWeight(weight));
        fonts << font;
    };
    const TextTheme& text = currentTheme().text;
    for (const TextStyle* style :
         {&text.titleLarge, &text.titleMedium, &text.titleSmall, &text.bodyLarge, &text.bodyMedium, &text.bodySmall,
          &text.labelLarge, &text.labelMedium, &text.labelSmall, &text.headlineSmall})
        add(style->size * scale, style->weight);
    add(readingSize, 400);
    add(0.7 * readingSize, 600);
    add(1.1 * readingSize, 600);
    for (int pixels : {18, 20, 24, 26}) {
        QFont icons(iconFontFamily());
        icons.setPixelSize(pixels);
        icons.setStyleStrategy(QFont::NoFontMerging);
        fonts << icons;
    }
    return fonts;
}

}  // namespace

VelorinApp::VelorinApp(bool cloudReady, QWidget* parent)
    : QWidget(parent),
      _cloudReady(cloudReady),
      _profiles(new ProfileService(this)),
      _auth(new AuthService(FirebaseConfig::notConfigured(), this)),
      _settings(new AppSettings(this)),
      _adminAccess(new AdminAccess(this)),
      _stack(new PageStack(this)),
      _copyScope(new AppCopyScope(this)),
      _textScale(new TextScaleService(this)) {
    setObjectName(QStringLiteral("velorin-app"));
    useAccessibleControls();
    markOverlayHost(this);
    // Migrated memos are titled with the current translation's book names.
    _profiles->setReferenceFormatter([](const VerseReference& ref) {
        return BibleService::instance().formatReference(ref.bookId(), ref.chapter(), ref.verse());
    });
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_stack);
    _stack->setObjectName(QStringLiteral("root-stack"));
    _stack->setFirst(_loadingPage());

    // The four stores merge into one queued update.
    for (Observable* store : std::initializer_list<Observable*>{_profiles, _settings, _auth, _adminAccess})
        connect(store, &Observable::changed, this, &VelorinApp::_scheduleUpdate);
    // A large profile being loaded shows the loading page.
    connect(_profiles, &ProfileService::loadingChanged, this, &VelorinApp::_scheduleUpdate);
    connect(&SystemColorScheme::instance(), &SystemColorScheme::changed, this, &VelorinApp::_applyTheme);

    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Back)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &VelorinApp::back);
    }
    qApp->installEventFilter(this);
    followFocusSource();

    _syncService = new FirestoreSyncService(*_profiles, this);
    // A change the disk refused was undone; one sentence says so, wherever it was made.
    connect(_profiles, &ProfileService::changeNotSaved, this,
            [this] { SnackBar::show(this, AppCopyScope::of(this).verseActionFailed()); });
    connect(_profiles, &ProfileService::unsavedChangesBack, this,
            [this] { SnackBar::show(this, AppCopyScope::of(this).changesBack()); });
    _applyTheme();
    _startInitialize();
}

VelorinApp::~VelorinApp() {
    if (qApp) qApp->removeEventFilter(this);
    // The pages go before the services they use: an editor that still holds a text the disk
    // refused tries once more as it goes.
    delete _stack;
}

HomeScreen* VelorinApp::homeScreen() const { return qobject_cast<HomeScreen*>(_stack->first()); }

void VelorinApp::_startInitialize() {
    // Started without waiting; the loading page shows meanwhile.
    [](QPointer<VelorinApp> self) -> QCoro::Task<> {
        if (self) co_await self->_initialize();
    }(this);
}

QCoro::Task<> VelorinApp::_initialize() {
    QPointer<VelorinApp> self(this);
    // Failures are noted in the handler and acted on after it: no co_await or co_return there.
    std::optional<AppError> failure;
    bool settingsLoaded = false;
    try {
        // A retry reads the preference file again, so a file fixed meanwhile can succeed.
        if (std::exchange(_retrying, false)) storing([] { preferences().reload(); });
        // The stored profile is parsed off this thread while the texts load: neither waits for
        // the other.
        QCoro::Task<> profilesRead = _profiles->initialize();
        co_await _settings->load();
        settingsLoaded = true;
        if (!self) co_return;
        // The language and welcome steps need nothing more: on a first start they are the
        // window's first frame, while the texts and the cloud load behind them.
        _settingsRead = true;
        if (_kindNow() != _kind) _update();
        if (_cloudReady && !_authStarted) {
            // The stored session is read from the keyring, which answers from another process:
            // the read runs while the texts load instead of after them.
            _authStarted = true;
            _authStart.emplace(_auth->initialize());
        }
        _warmFontsWhileLoading();
        co_await BibleService::instance().useTranslation(_settings->bibleTranslation());
        if (!self) co_return;
        if (!BibleService::instance().index()) co_await BibleService::instance().loadIndex();
        if (!self) co_return;
        co_await profilesRead;
    } catch (const std::exception& e) {
        failure = toAppError(e);
    }
    if (!self) co_return;
    if (failure && !settingsLoaded) {
        // Whatever could be read of the settings gives the error page its language and theme.
        try {
            co_await _settings->load();
        } catch (const std::exception& e) {
            qCInfo(velorinLog) << "Settings not read for the error page:" << e.what();
        }
        if (!self) co_return;
    }
    _ready = true;
    if (failure) {
        qCWarning(velorinLog).noquote() << "Start-up failed:" << failure->what();
        _startupError = failure;
        _scheduleUpdate();
        co_return;
    }
    _startupError.reset();
    // The stored active profile could not be read: the chooser that shows instead says why.
    _tellUnreadableProfile = !_profiles->activeProfile() && _profiles->selectionFailure() &&
                             _profiles->selectionFailure()->kind() == ErrorKind::format;
    // The first screen is built now; the cloud's start (keyring, sign-in, sync) holds it up no
    // longer and goes on behind it.
    _scheduleUpdate();
    if (_cloudReady && !_cloudStarted) {
        // Once per process: a retry must not register listeners or sign in a second time.
        _cloudStarted = true;
        co_await _startCloud();
        if (!self) co_return;
    }
    // Counted once the session is known, so a signed-in start counts as one.
    _usageReady = true;
    _recordUsage();
}

void VelorinApp::_warmFontsWhileLoading() {
    if (_kind != ScreenKind::loading) return;
    const auto& data = _profiles->profileData();
    const double readingSize = data ? data->fontSize() : kDefaultReadingFontSize;
    auto fonts = std::make_shared<QList<QFont>>(firstScreenFonts(font(), textScaleFor(readingSize), readingSize));
    // One font a turn while the texts load off this thread; the first screen, once built, loads
    // whatever it still needs itself.
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, fonts, weak = std::weak_ptr<std::function<void()>>(step)] {
        if (fonts->isEmpty() || _kind != ScreenKind::loading) return;
        const QFontMetricsF metrics(fonts->takeFirst());
        // Latin and Cyrillic lines: each script has an engine of its own.
        metrics.horizontalAdvance(QStringLiteral("Ag 0123"));
        metrics.horizontalAdvance(QStringLiteral("Библи"));
        if (auto next = weak.lock()) QTimer::singleShot(0, this, [next] { (*next)(); });
    };
    QTimer::singleShot(0, this, [step] { (*step)(); });
}

namespace {
// The sync service stops writing before the account's documents are deleted.
QCoro::Task<> suspendSync(QPointer<FirestoreSyncService> sync) {
    if (sync) co_await sync->suspendForAccountDeletion();
}
}  // namespace

QCoro::Task<> VelorinApp::_startCloud() {
    // The window may close while the sign-in or the sync service starts; their waits end then.
    QPointer<VelorinApp> self(this);
    try {
        if (!_authStarted) {
            _authStarted = true;
            _authStart.emplace(_auth->initialize());
        }
        co_await *_authStart;
        if (!self) co_return;
        // What the cloud holds already is remembered across starts with the preferences.
        _syncService->setDigestStore(&preferences());
        co_await _syncService->initialize();
        if (!self) co_return;
        QPointer<FirestoreSyncService> sync(_syncService);
        _auth->setBeforeAccountDeletion([sync] { return suspendSync(sync); });
        // Signing in again found the linked account deleted: unlinked as after a deletion.
        connect(_auth, &AuthService::accountGone, _syncService, &FirestoreSyncService::noteAccountGone);
        followAccountMessages(this, *_auth, *_syncService, *_profiles);
        _refreshAdmin();
        connect(_auth, &Observable::changed, this, &VelorinApp::_refreshAdmin);
    } catch (const std::exception& e) {
        qCWarning(velorinLog).noquote() << "Firebase services initialization skipped:" << e.what();
    }
}

void VelorinApp::_refreshAdmin() {
    [](QPointer<AdminAccess> access, std::optional<CloudUser> user) -> QCoro::Task<> {
        try {
            if (access) co_await access->refresh(std::move(user));
        } catch (const std::exception& e) {
            qCWarning(velorinLog) << "Administrator check failed:" << e.what();
        }
    }(_adminAccess, _auth->currentUser());
}

void VelorinApp::_recordUsage() {
    // Sent without waiting, at start-up and at every return to the foreground.
    const auto& user = _auth->currentUser();
    const bool signedIn = user && !user->isAnonymous;
    UsagePing& ping = UsagePing::instance();
    if (ping.endpoint().projectId.isEmpty()) ping.setEndpoint(UsageEndpoint::forProject(_cloudProjectId()));
    runGuarded("Usage count", [signedIn] { return UsagePing::instance().record(signedIn); });
}

QString VelorinApp::_cloudProjectId() const {
    try {
        const auto core = platformRegistry().get<platform::CloudCore>(platform::PluginKind::CloudCore);
        if (core) {
            for (const auto& app : core->apps()) {
                if (!app->options.projectId.isEmpty()) return app->options.projectId;
            }
        }
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "No cloud options for the usage count:" << e.what();
    }
    return _auth->config().projectId.value_or(QString());
}

void VelorinApp::_retry() {
    _startupError.reset();
    _retrying = true;
    _ready = false;
    _settingsRead = false;
    _update();
    _startInitialize();
}

bool VelorinApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched == window() && !_closeAnyway) {
        // Every note's text goes to the disk first; the window stays while the disk refuses it.
        bool stored = true;
        try {
            stored = _profiles->storeOpenWork();
        } catch (const std::exception& e) {
            qCWarning(velorinLog) << "Storing before closing failed:" << e.what();
            stored = false;
        }
        if (stored) return QWidget::eventFilter(watched, event);
        event->ignore();
        QPointer<VelorinApp> self(this);
        askBeforeClosing(
            this,
            [self] {
                if (self) self->window()->close();
            },
            [self] {
                if (!self) return;
                qCWarning(velorinLog) << "Closing without a note's text, as asked";
                self->_closeAnyway = true;
                self->window()->close();
            });
        return true;
    }
    if (event->type() == QEvent::ApplicationStateChange) {
        if (QGuiApplication::applicationState() == Qt::ApplicationActive && _usageReady) _recordUsage();
    } else if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        if (mouse->button() == Qt::BackButton && (widget == this || isAncestorOf(widget))) {
            back();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void VelorinApp::back() {
    try {
        if (Overlay* overlay = Overlay::topmostIn(this)) {
            overlay->dismiss();
            return;
        }
        if (_stack->maybePop()) return;
        if (HomeScreen* home = homeScreen()) home->_handleBack();
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Back action failed:" << e.what();
    }
}

UiLanguage VelorinApp::_language() const {
    std::optional<UiLanguage> chosen;
    if (_settings->uiLanguageChosen()) chosen = _settings->uiLanguage();
    if (!chosen) return UiLanguage::en;
    if (*chosen == UiLanguage::ko && !_admin()) return UiLanguage::en;
    return *chosen;
}

bool VelorinApp::_admin() const {
    const auto& user = _auth->currentUser();
    if (!user) return false;
    return tokenSaysAdmin(user->email, user->emailVerified.value_or(false)) && _adminAccess->value();
}

void VelorinApp::_scheduleUpdate() {
    if (_updateQueued) return;
    _updateQueued = true;
    QTimer::singleShot(0, this, [this] {
        _updateQueued = false;
        try {
            _update();
        } catch (const std::exception& e) {
            qCWarning(velorinLog) << "Root update failed:" << e.what();
        }
    });
}

VelorinApp::ScreenKind VelorinApp::_kindNow() const {
    if (_ready && _startupError) return ScreenKind::error;
    // The start steps show as soon as the settings are read; the rest waits for the texts.
    if (!_ready && !_settingsRead) return ScreenKind::loading;
    switch (startStepFor(_settings->uiLanguageChosen(), _settings->welcomeSeen())) {
        case StartStep::language:
            return ScreenKind::language;
        case StartStep::welcome:
            return ScreenKind::welcome;
        case StartStep::ready:
            break;
    }
    if (!_ready) return ScreenKind::loading;
    if (_profiles->isLoadingProfile()) return ScreenKind::loading;
    return _profiles->activeProfile() ? ScreenKind::home : ScreenKind::profiles;
}

void VelorinApp::_update() {
    const UiLanguage language = _language();
    const AppCopy copy(language);
    _copyScope->setCopy(copy);
    if (window() && window() != this)
        window()->setWindowTitle(copy.appTitle());
    else
        setWindowTitle(copy.appTitle());
    const auto& data = _profiles->profileData();
    _textScale->setScale(textScaleFor(data ? data->fontSize() : kDefaultReadingFontSize));
    _applyTheme();

    const ScreenKind kind = _kindNow();
    std::optional<QString> profileId;
    if (const auto& active = _profiles->activeProfile()) profileId = active->id();
    const bool newHome = kind == ScreenKind::home && profileId != _homeProfileId;
    const bool newWelcome = kind == ScreenKind::welcome && _welcomeLanguage != language;
    if (kind != _kind || newHome || newWelcome) {
        _kind = kind;
        _homeProfileId = kind == ScreenKind::home ? profileId : std::nullopt;
        _welcomeLanguage = kind == ScreenKind::welcome ? std::optional(language) : std::nullopt;
        _stack->setFirst(_buildHome(kind));
        if (kind == ScreenKind::profiles && std::exchange(_tellUnreadableProfile, false))
            SnackBar::show(this, copy.profileUnreadable());
        if (kind == ScreenKind::home) _tellUnreadableProfile = false;
    } else if (HomeScreen* home = homeScreen()) {
        home->setAdmin(_admin());
        if (auto* prompts = home->findChild<LaunchPrompts*>(QString(), Qt::FindDirectChildrenOnly))
            prompts->setLanguage(language);
    }
    emit updated();
}

QWidget* VelorinApp::_buildHome(ScreenKind kind) {
    switch (kind) {
        case ScreenKind::loading:
            return _loadingPage();
        case ScreenKind::error:
            return _errorPage();
        case ScreenKind::language:
            return new LanguageStartScreen([this](UiLanguage language) { _chooseLanguage(language); });
        case ScreenKind::welcome:
            return new WelcomeStartScreen(
                _language(),
                [this] {
                    [](QPointer<VelorinApp> self) -> QCoro::Task<> {
                        try {
                            if (self) co_await self->_settings->markWelcomeSeen();
                        } catch (const std::exception& e) {
                            if (self) self->_showFailure(QStringLiteral("Welcome step"), e);
                        }
                    }(this);
                },
                [this] { _skipWelcome(); });
        case ScreenKind::profiles:
            return new ProfileSelectionScreen(*_profiles, *_auth, *_syncService, [this] { _scheduleUpdate(); });
        case ScreenKind::home: {
            auto* home =
                new HomeScreen(*_profiles, *_auth, *_syncService, *_settings, _admin(), [this] { _switchProfile(); });
            // Update check, daily-verse question and rescheduling, after the shell's first frame.
            new LaunchPrompts(_language(), home);
            return home;
        }
    }
    return _loadingPage();
}

QWidget* VelorinApp::_loadingPage() {
    QWidget* page = blankPage(QStringLiteral("loading-page"));
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(new BrandLogo(112, page), 0, Qt::AlignHCenter);
    column->addSpacing(24);
    // The same two texts in every interface language.
    auto* word = centredLabel(QStringLiteral("Библи"), 28, 300, page);
    QFont font = word->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    word->setFont(font);
    applyFont(word, 28, 300, kNoScaleCap, 2);
    column->addWidget(word);
    column->addSpacing(24);
    column->addWidget(new Spinner(22, 2, page), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(centredLabel(QStringLiteral("Loading…"), 14, 400, page, "muted"));
    column->addStretch(1);
    return page;
}

QWidget* VelorinApp::_errorPage() {
    QWidget* page = blankPage(QStringLiteral("error-page"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    auto* mark = iconLabel(icon::error, 64, page);
    mark->setProperty("role", QStringLiteral("error-icon"));
    column->addWidget(mark, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    const AppCopy copy(_errorLanguage());
    auto* title = centredLabel(copy.initError(), 20, 600, page);
    title->setObjectName(QStringLiteral("error-title"));
    column->addWidget(title);
    column->addSpacing(8);
    auto* detail = centredLabel(startupError().value_or(QString()), 14, 400, page, "muted");
    detail->setObjectName(QStringLiteral("error-text"));
    // The file's path may be wanted elsewhere.
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detail->setMaximumWidth(560);
    // Centred by stretches, so the label gets the height its wrapped lines need.
    auto* detailRow = new QHBoxLayout();
    detailRow->addStretch(1);
    detailRow->addWidget(detail, 100);
    detailRow->addStretch(1);
    column->addLayout(detailRow);
    column->addSpacing(24);
    auto* retry = new QPushButton(copy.retry(), page);
    retry->setObjectName(QStringLiteral("error-retry"));
    retry->setProperty("kind", QStringLiteral("filled"));
    applyFont(retry, 14, 500);
    connect(retry, &QPushButton::clicked, this, [this] {
        // Replacing the page that holds this button: let the click finish first.
        QTimer::singleShot(0, this, [this] { _retry(); });
    });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

namespace {

bool isPage(const QWidget* w) { return w->property("page").toBool(); }

// How many widgets of a subtree are hidden, and how many pages below its top are shown.
struct Weight {
    int hidden = 0;
    int shownPages = 0;
};

Weight weigh(QWidget* w, QHash<QWidget*, Weight>& weights) {
    Weight total{w->isVisible() ? 0 : 1, 0};
    for (QObject* child : w->children()) {
        if (!child->isWidgetType()) continue;
        auto* c = static_cast<QWidget*>(child);
        const Weight below = weigh(c, weights);
        total.hidden += below.hidden;
        total.shownPages += below.shownPages + (isPage(c) && c->isVisible() ? 1 : 0);
    }
    weights.insert(w, total);
    return total;
}

// A new look reaches the widgets on screen first. Restyling reaches every widget under the one
// whose style sheet changes, and most of a built shell is hidden (other tabs, covered pages), so
// the shown parts get the new sheet as their own at once, and the root takes it after the frame
// is on screen, when those own sheets go again.
class ShownFirst : public QObject {
public:
    static ShownFirst& instance() {
        static auto* restyle = new ShownFirst(qApp);
        return *restyle;
    }

    void apply(QWidget* root, const QString& sheet) {
        QHash<QWidget*, Weight> weights;
        weigh(root, weights);
        _cover(root, sheet, weights);
        _sheet = sheet;
        if (_pendingRoot == root) return;
        _pendingRoot = root;
        // A widget that comes out of hiding before then takes the new look at once.
        qApp->installEventFilter(this);
        afterFrame(root, [this, root] {
            if (_pendingRoot == root) _finish(root);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && _pendingRoot && watched->isWidgetType() &&
            _pendingRoot->isAncestorOf(static_cast<QWidget*>(watched)))
            _finish(_pendingRoot);
        return false;
    }

private:
    using QObject::QObject;

    // Few hidden widgets are restyled with their shown parents; many wait for the root. A shown
    // page is restyled whole, as its own background shows at once.
    static constexpr int kHiddenAlong = 24;

    struct Scope {
        QPointer<QWidget> widget;
        QString own;  // the sheet the widget had of its own
        QString set;
    };

    void _cover(QWidget* w, const QString& sheet, const QHash<QWidget*, Weight>& weights) {
        const Weight weight = weights.value(w);
        if (weight.hidden <= kHiddenAlong || (isPage(w) && weight.shownPages == 0)) {
            QString own = w->styleSheet();
            for (const Scope& scope : _scopes)
                if (scope.widget == w) own = scope.own;
            const QString set = own.isEmpty() ? sheet : sheet + QLatin1Char('\n') + own;
            w->setStyleSheet(set);
            _scopes.append({w, own, set});
            return;
        }
        for (QObject* child : w->children())
            if (child->isWidgetType() && static_cast<QWidget*>(child)->isVisible())
                _cover(static_cast<QWidget*>(child), sheet, weights);
    }

    void _finish(QWidget* root) {
        _pendingRoot = nullptr;
        qApp->removeEventFilter(this);
        // Each own sheet goes back first: nothing paints before the root's is in place.
        for (const Scope& scope : std::as_const(_scopes))
            if (scope.widget && scope.widget->styleSheet() == scope.set) scope.widget->setStyleSheet(scope.own);
        _scopes.clear();
        root->setStyleSheet(_sheet);
    }

    QList<Scope> _scopes;
    QString _sheet;
    QPointer<QWidget> _pendingRoot;
};

}  // namespace

QPixmap VelorinApp::_shownFrame() {
    // The window's last frame is already painted in its backing store: copying it costs little,
    // where grab() paints every shown widget once more.
    QBackingStore* store = backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (device && device->devType() == QInternal::Image) {
        const auto* frame = static_cast<const QImage*>(device);
        const qreal ratio = frame->devicePixelRatio();
        const QRect area(mapTo(window(), QPoint(0, 0)) * ratio, size() * ratio);
        if (!frame->isNull() && frame->rect().contains(area)) {
            QPixmap shown = QPixmap::fromImage(frame->copy(area));
            shown.setDevicePixelRatio(ratio);
            return shown;
        }
    }
    return grab();
}

void VelorinApp::_applyTheme() {
    Brightness brightness = Brightness::light;
    switch (_settings->themeMode()) {
        case ThemeMode::light:
            brightness = Brightness::light;
            break;
        case ThemeMode::dark:
            brightness = Brightness::dark;
            break;
        case ThemeMode::system:
            brightness = SystemColorScheme::instance().brightness();
            break;
    }
    const int key = static_cast<int>(brightness);
    if (key == _themeKey) return;
    const bool animate = _themeKey >= 0 && isVisible() && QApplication::isEffectEnabled(Qt::UI_General);
    _themeKey = key;

    // A change of look fades over 200 ms: the old look lies on top and fades out.
    QLabel* fading = nullptr;
    if (animate) {
        fading = new QLabel(this);
        fading->setPixmap(_shownFrame());
        fading->setGeometry(rect());
        fading->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Shown before the restyle, which finishes at once when anything comes out of hiding.
        fading->show();
        fading->raise();
    }
    const ThemeData theme = brightness == Brightness::dark ? AppTheme::darkTheme() : AppTheme::lightTheme();
    setCurrentTheme(theme);
    setPalette(AppTheme::palette(theme));
    // Windows of Qt's own outside this widget (the file dialogs where no portal runs) take the
    // application's palette: it follows the theme too.
    QApplication::setPalette(AppTheme::palette(theme));
    const QString sheet = AppTheme::styleSheet(theme);
    if (isVisible() && !styleSheet().isEmpty())
        ShownFirst::instance().apply(this, sheet);
    else
        setStyleSheet(sheet);
    QFont base = font();
    base.setFamilies(appFontFamilies());
    setFont(base);
    if (fading) {
        auto* effect = new QGraphicsOpacityEffect(fading);
        fading->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", fading);
        fade->setDuration(200);
        fade->setEasingCurve(QEasingCurve::Linear);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        connect(fade, &QPropertyAnimation::finished, fading, &QObject::deleteLater);
        fade->start();
    }
}

void VelorinApp::_showFailure(const QString& what, const std::exception& error) {
    qCWarning(velorinLog).noquote() << what << "failed:" << error.what();
    _ready = true;
    _startupError = toAppError(error);
    _scheduleUpdate();
}

std::optional<QString> VelorinApp::startupError() const {
    if (!_startupError) return std::nullopt;
    return AppCopy(_errorLanguage()).failure(*_startupError);
}

UiLanguage VelorinApp::_errorLanguage() const {
    if (_settings->uiLanguageChosen()) return _language();
    return QLocale::system().language() == QLocale::Mongolian ? UiLanguage::mn : UiLanguage::en;
}

QCoro::Task<> VelorinApp::_chooseLanguage(UiLanguage language) {
    QPointer<VelorinApp> self(this);
    try {
        // The text service switches before anything is stored: a translation that fails to load
        // leaves the saved one (and the language step) as they were, so the next start works.
        const QString target = _settings->bibleTranslationChosen()
                                   ? _settings->bibleTranslation()
                                   : (language == UiLanguage::mn ? QStringLiteral("qtz") : QStringLiteral("bsb"));
        co_await BibleService::instance().useTranslation(target);
        if (!self) co_return;
        co_await _settings->chooseLanguage(language);
        if (!self) co_return;
        co_await BibleService::instance().useTranslation(_settings->bibleTranslation());
    } catch (const std::exception& e) {
        if (self) self->_showFailure(QStringLiteral("Language choice"), e);
    }
}

QCoro::Task<> VelorinApp::_skipWelcome() {
    if (_welcomeBusy) co_return;
    _welcomeBusy = true;
    QPointer<VelorinApp> self(this);
    try {
        const QString name = AppCopy(_language()).readerName();
        co_await _settings->markWelcomeSeen();
        if (!self) co_return;
        co_await _settings->dismissAccountPrompt();
        if (!self) co_return;
        if (!_profiles->activeProfile()) {
            const UserProfile profile = co_await _profiles->createProfile(name);
            if (!self) co_return;
            co_await _profiles->selectProfile(profile.id());
        }
    } catch (const std::exception& e) {
        // Only a failure lets the step run again (after the retry); success leaves the step.
        if (self) {
            _welcomeBusy = false;
            self->_showFailure(QStringLiteral("Welcome step"), e);
        }
    }
}

QCoro::Task<> VelorinApp::_switchProfile() {
    QPointer<VelorinApp> self(this);
    try {
        co_await _profiles->logout();
        if (self) _scheduleUpdate();
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Profile switch failed:" << e.what();
        // A note's text the disk refused keeps the profile: its editor still holds it.
        if (self && _profiles->activeProfile()) SnackBar::show(this, AppCopyScope::of(this).noteSaveFailed());
    }
}

}  // namespace velorin
