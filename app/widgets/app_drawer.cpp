/*
 * Provides the side drawer and what surrounds it. AppMenuScope tells tab pages whether to show a
 * menu button and what it opens, and a menu button follows that scope. A generic single-choice
 * dialog is built here, along with the drawer itself. The drawer rebuilds its rows from a snapshot
 * (Shown) of profile, language, translation, text size, theme and admin state. Setting and profile
 * changes only request a refresh, which rebuilds when the snapshot differs. Row actions either
 * close the enclosing DrawerOverlay before opening a page, or save a setting through a coroutine
 * that logs its failures.
 */
#include "widgets/app_drawer.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

#include "app_platform.h"
#include "build_settings.h"
#include "l10n/app_copy.h"
#include "widgets/app_copy_scope.h"
#include "widgets/dialog_fit.h"
#include "platform/log.h"
#include "services/app_settings.h"
#include "services/bible_service.h"
#include "services/profile_service.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"
#include "widgets/app_bar.h"
#include "widgets/brand_logo.h"
#include "widgets/copyright_statement.h"
#include "widgets/elided_text.h"
#include "widgets/list_row.h"
#include "widgets/overlay.h"
#include "widgets/page_stack.h"
#include "widgets/segment_row.h"
#include "widgets/shown_refresh.h"
#include "theme/scope_lookup.h"
#include "widgets/text_scale.h"

namespace velorin {

// ---- App menu scope ----

AppMenuScope::AppMenuScope(QWidget* host, std::function<void()> openMenu, bool showMenuButton)
    : QObject(host), _openMenu(std::move(openMenu)), _showMenuButton(showMenuButton) {
    setObjectName(QStringLiteral("app-menu-scope"));
}

void AppMenuScope::openMenu() const {
    if (_openMenu) _openMenu();
}

void AppMenuScope::update(std::function<void()> openMenu, bool showMenuButton) {
    _openMenu = std::move(openMenu);
    // The opener is replaced every time, but changed is emitted only when visibility flips, since
    // followers read only showMenuButton.
    if (showMenuButton == _showMenuButton) return;
    _showMenuButton = showMenuButton;
    emit changed();
}

AppMenuScope* AppMenuScope::maybeOf(const QWidget* place) { return findScope<AppMenuScope>(place); }

namespace {

// Keeps the menu button in step with the scope above it, wherever the page is moved. A hidden
// button sees no show of its own, so the bar that holds it is watched too.
class MenuButtonFollower : public ScopeFollower {
public:
    // The holder is watched before the first lookup, so a later show of the bar is already caught.
    explicit MenuButtonFollower(QToolButton* button) : ScopeFollower(button), _button(button) {
        watchHolder();
        rescope();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // When the button is reparented, the watch moves to its new parent widget.
        if (watched == _button && event->type() == QEvent::ParentChange) watchHolder();
        // The bar's show starts a fresh lookup, since the page may have been moved under another
        // scope while hidden.
        if (watched == _holder && event->type() == QEvent::Show) rescope();
        return ScopeFollower::eventFilter(watched, event);
    }

    void rescope() override {
        AppMenuScope* scope = AppMenuScope::maybeOf(_button);
        if (scope != _scope) {
            // Every connection from the old scope to this follower is dropped before the new one
            // is made.
            if (_scope) QObject::disconnect(_scope, nullptr, this, nullptr);
            _scope = scope;
            if (scope) QObject::connect(scope, &AppMenuScope::changed, this, [this] { apply(); });
        }
        apply();
    }

private:
    void watchHolder() {
        QWidget* holder = _button->parentWidget();
        if (holder == _holder) return;
        if (_holder) _holder->removeEventFilter(this);
        _holder = holder;
        if (holder) holder->installEventFilter(this);
    }

    void apply() {
        const bool show = _scope && _scope->showMenuButton();
        // isHidden() equal to show means the state is wrong. For example, show true with the
        // button hidden makes it visible; otherwise nothing is touched.
        if (_button->isHidden() == show) _button->setVisible(show);
    }

    QToolButton* _button;
    QPointer<QWidget> _holder;
    QPointer<AppMenuScope> _scope;
};

}  // namespace

QToolButton* appMenuButton(QWidget* context) {
    // The tooltip starts from the copy in force at creation; follow then applies the tooltip and
    // accessible name at once and on each language change.
    auto* button = iconButton(icon::menu, AppCopyScope::of(context).menu(), QStringLiteral("app-menu-button"), context);
    AppCopyScope::follow(button, [button](const AppCopy& copy) {
        button->setToolTip(copy.menu());
        button->setAccessibleName(copy.menu());
    });
    QObject::connect(button, &QToolButton::clicked, button, [button] {
        // The scope is looked up at click time, so a moved button opens its current scope's menu;
        // with no scope, the click does nothing.
        if (AppMenuScope* scope = AppMenuScope::maybeOf(button)) scope->openMenu();
    });
    new MenuButtonFollower(button);
    return button;
}

// ---- Drawer ----

namespace {

QLabel* sectionHeading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("role", QStringLiteral("section"));
    label->setContentsMargins(20, 16, 20, 4);
    applyFont(label, 14, 700);
    return label;
}

}  // namespace

// Rows are (object name, text) pairs; current is the index drawn with a checked radio, and a value
// matching no row, such as -1, checks none.
QDialog* choiceDialog(QWidget* parent, const QString& key, const QString& title,
                      const QList<std::pair<QString, QString>>& rows, int current, std::function<void(int)> choose) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(key);
    dialog->setWindowTitle(title);
    // The dialog frees itself after closing, so the returned pointer is valid only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(dialogBody(dialog, 400));
    column->setContentsMargins(0, 20, 0, 12);
    auto* heading = new QLabel(title, dialog);
    heading->setTextFormat(Qt::PlainText);
    heading->setContentsMargins(24, 0, 24, 8);
    heading->setWordWrap(true);
    applyFont(heading, 20, 500);
    column->addWidget(heading);
    for (int i = 0; i < rows.size(); ++i) {
        auto* row = new ListRow(rows[i].first, i == current ? icon::radioChecked : icon::radioUnchecked, dialog);
        row->setTitle(rows[i].second);
        if (i == current) row->leadingLabel()->setProperty("role", QStringLiteral("primary"));
        column->addWidget(row);
        QObject::connect(row, &QPushButton::clicked, dialog, [dialog, choose, i] {
            // The dialog is accepted before choose runs, so it is already closing when the choice
            // is acted on.
            dialog->accept();
            choose(i);
        });
    }
    // parent is dereferenced here and must not be null.
    dialog->setPalette(parent->palette());
    // The focus comes back to the drawer, so that Esc (the back action) reaches it again.
    QObject::connect(dialog, &QDialog::finished, parent, [parent = QPointer<QWidget>(parent)] {
        if (!parent) return;
        parent->activateWindow();
        parent->setFocus();
    });
    // open shows the dialog window-modally and returns at once; the choice arrives later through
    // choose.
    dialog->open();
    return dialog;
}

// Everything the drawer's rows are built from.
struct AppDrawer::Shown {
    std::optional<UserProfile> profile;
    UiLanguage language = UiLanguage::en;
    QString translation;
    double fontSize = 0;
    ThemeMode themeMode = ThemeMode::system;
    bool admin = false;

    // The defaulted comparison checks every field, so any difference, including the profile's
    // contents, causes a rebuild.
    bool operator==(const Shown&) const = default;
};

AppDrawer::Shown AppDrawer::_shownNow() const {
    const auto& data = _profiles.profileData();
    // Text size falls back to 18 with no profile data, the same default the text-size row uses.
    return {_profiles.activeProfile(), language(), _settings.bibleTranslation(), data ? data->fontSize() : 18,
            _settings.themeMode(),     _admin};
}

AppDrawer::AppDrawer(ProfileService& profiles, AppSettings& settings, bool admin, std::function<void()> openMyPage,
                     std::function<void()> openReadingChart, DailyVersePage dailyVersePage, QWidget* parent)
    : QWidget(parent),
      _profiles(profiles),
      _settings(settings),
      _admin(admin),
      _openMyPage(std::move(openMyPage)),
      _openReadingChart(std::move(openReadingChart)),
      _dailyVersePage(std::move(dailyVersePage)) {
    setObjectName(QStringLiteral("app-drawer"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setProperty("transparent", true);
    _column = new QVBoxLayout(body);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    // Built when first opened; while closed, changes are only noted.
    _refresher = new ShownRefresh(this, [this] {
        // The rows are rebuilt on the first run, when there is no snapshot yet, or when the live
        // state differs from the snapshot they were built from; otherwise a change notice costs
        // nothing.
        if (!_shown || !(*_shown == _shownNow())) _rebuild();
    });
    connect(&_profiles, &Observable::changed, _refresher, &ShownRefresh::request);
    connect(&_settings, &Observable::changed, _refresher, &ShownRefresh::request);
    _refresher->runOrDefer();
}

AppDrawer::~AppDrawer() = default;

void AppDrawer::setAdmin(bool admin) {
    if (admin == _admin) return;
    _admin = admin;
    // Admin state decides whether Korean can be shown and offered, so it goes through the same
    // refresh.
    _refresher->request();
}

UiLanguage AppDrawer::language() const {
    const UiLanguage language = _settings.uiLanguage().value_or(UiLanguage::en);
    // Korean is kept only for admins. For example, saved ko with admin false gives en, and no
    // saved language gives en.
    return language == UiLanguage::ko && !_admin ? UiLanguage::en : language;
}

void AppDrawer::_rebuild() {
    // The snapshot is taken before building, so later refreshes compare against exactly what these
    // rows show.
    _shown = std::make_unique<Shown>(_shownNow());
    // A rebuild must not leave the window without a focus, or Esc would reach nothing.
    const bool hadFocus = _content && _content->isAncestorOf(QApplication::focusWidget());
    if (hadFocus) setFocus();
    if (_content) {
        _content->hide();
        // The old content is hidden at once so it no longer shows in the column, and it is deleted
        // on a later event-loop turn.
        _content->deleteLater();
    }
    // The column's parent widget is the scroll body, so the new content lands inside the scroll
    // area.
    _content = new QWidget(_column->parentWidget());
    _content->setProperty("transparent", true);
    _column->addWidget(_content);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Every text of one rebuild comes from a single copy in the drawer's effective language.
    const AppCopy copy(language());

    // Header
    auto* header = new QWidget(_content);
    header->setObjectName(QStringLiteral("drawer-header"));
    header->setProperty("role", QStringLiteral("drawer-header"));
    header->setAttribute(Qt::WA_StyledBackground);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 24, 16, 16);
    headerRow->setSpacing(14);
    headerRow->addWidget(new BrandLogo(56, header), 0, Qt::AlignTop);
    auto* headerText = new QVBoxLayout();
    auto* title = new QLabel(copy.appTitle(), header);
    title->setTextFormat(Qt::PlainText);
    applyFont(title, 18, 700);
    headerText->addWidget(title);
    if (const auto& profile = _profiles.activeProfile()) {
        // Only the name (or address) is cut: the account's state below it always reads whole.
        auto* who = new ElidedText(2, header);
        who->setObjectName(QStringLiteral("drawer-profile"));
        applyFont(who, 14);
        headerText->addWidget(who);
        if (profile->linkedAccountId()) {
            // A linked profile shows its account address, falling back to the name; only an
            // unlinked profile gets the state line.
            who->setText(profile->linkedAccountEmail().value_or(profile->name()));
        } else {
            who->setText(profile->name());
            auto* state = new QLabel(copy.unlinked(), header);
            state->setObjectName(QStringLiteral("drawer-account-state"));
            state->setTextFormat(Qt::PlainText);
            state->setWordWrap(true);
            applyFont(state, 14);
            headerText->addWidget(state);
        }
    }
    headerText->addStretch();
    headerRow->addLayout(headerText, 1);
    column->addWidget(header);

    // Each row is parented to _content and appended to its column, so the next rebuild removes it
    // with the rest.
    auto row = [&](const QString& key, char16_t glyph, const QString& titleText, const QString& subtitle) {
        auto* r = new ListRow(key, glyph, _content);
        r->setTitle(titleText);
        r->setSubtitle(subtitle);
        column->addWidget(r);
        return r;
    };

    column->addWidget(sectionHeading(copy.menuAccount(), _content));
    auto* account = row(QStringLiteral("drawer-account"), icon::accountCircle, copy.profileSettings(), copy.myPage());
    connect(account, &QPushButton::clicked, this, [this] { _closeThen(_openMyPage); });

    column->addWidget(sectionHeading(copy.menuLanguageTranslation(), _content));
    auto* languageRow =
        row(QStringLiteral("drawer-language"), icon::language, copy.uiLanguage(), copy.languageName(language()));
    connect(languageRow, &QPushButton::clicked, this, &AppDrawer::_chooseLanguage);
    auto* translationRow = row(QStringLiteral("drawer-translation"), icon::book, copy.translation(),
                               copy.translationName(_settings.bibleTranslation()));
    connect(translationRow, &QPushButton::clicked, this, &AppDrawer::_chooseTranslation);

    column->addWidget(sectionHeading(copy.menuDisplay(), _content));
    const auto& data = _profiles.profileData();
    const double size = data ? data->fontSize() : 18;
    auto* textSize =
        row(QStringLiteral("drawer-text-size"), icon::formatSize, copy.textSize(), QString::number(qRound(size)));
    // No click handler is connected to this row; the static role and arrow cursor mark it as
    // inert, and only its trailing buttons act.
    textSize->setProperty("role", QStringLiteral("list-row-static"));
    textSize->setCursor(Qt::ArrowCursor);
    // The buttons keep their size like icons, so the narrow drawer has room for the title.
    auto* scaleButtons = new TextScaleButtons(_profiles, textSize);
    scaleButtons->setFixedTextSize();
    textSize->setTrailing(scaleButtons);

    auto* themes = new QWidget(_content);
    themes->setObjectName(QStringLiteral("drawer-theme"));
    auto* themeRow = new QHBoxLayout(themes);
    themeRow->setContentsMargins(20, 8, 20, 8);
    themeRow->setSpacing(0);
    auto* segments = new SegmentRow(themes);
    themeRow->addWidget(segments);
    const std::pair<ThemeMode, QString> modes[] = {{ThemeMode::system, copy.themeSystem()},
                                                   {ThemeMode::light, copy.themeLight()},
                                                   {ThemeMode::dark, copy.themeDark()}};
    // The names give each segment a stable object name apart from its translated label; for
    // example, drawer-theme-dark.
    const char* names[] = {"system", "light", "dark"};
    for (int i = 0; i < 3; ++i) {
        QPushButton* segment = segments->addSegment(QStringLiteral("drawer-theme-%1").arg(QLatin1String(names[i])),
                                                    modes[i].second, _settings.themeMode() == modes[i].first);
        connect(segment, &QPushButton::clicked, this, [this, mode = modes[i].first] {
            // The coroutine holds a QPointer, so nothing is saved if the drawer is gone when it
            // runs; failures are logged, not shown.
            [](QPointer<AppDrawer> self, ThemeMode mode) -> QCoro::Task<> {
                try {
                    if (self) co_await self->_settings.setThemeMode(mode);
                } catch (const std::exception& e) {
                    qCWarning(velorinLog) << "Theme not saved:" << e.what();
                }
            }(this, mode);
        });
    }
    column->addWidget(themes);

    column->addWidget(sectionHeading(copy.menuReading(), _content));
    auto* chart = row(QStringLiteral("drawer-reading-chart"), icon::checklist, copy.readingPlanTitle(), QString());
    connect(chart, &QPushButton::clicked, this, [this] { _closeThen(_openReadingChart); });
    auto* daily = row(QStringLiteral("drawer-daily-verse"), icon::notificationsNone, copy.dailyVerse(), QString());
    // The language is captured at build time; a language change rebuilds the rows and captures the
    // new one.
    connect(daily, &QPushButton::clicked, this, [this, language = copy.language()] {
        if (_dailyVersePage) _push(_dailyVersePage(language));
    });

    column->addWidget(sectionHeading(copy.menuHelp(), _content));
    auto* copyrightRow =
        row(QStringLiteral("drawer-copyright"), icon::copyright, copy.copyright(), QStringLiteral("Kestrova (QTZ)"));
    connect(copyrightRow, &QPushButton::clicked, this,
            [this, title = copy.copyright()] { _push(makeCopyrightPage(title)); });
    auto* privacy = row(QStringLiteral("drawer-privacy"), icon::privacyTip, copy.privacyPolicy(), QString());
    // The address is built from settings::webHost when the row is clicked.
    connect(privacy, &QPushButton::clicked, this,
            [] { openExternalUrl(QUrl(QStringLiteral("https://%1/privacy").arg(settings::webHost))); });
    auto* support = row(QStringLiteral("drawer-support"), icon::helpOutline, copy.support(), QString());
    connect(support, &QPushButton::clicked, this,
            [] { openExternalUrl(QUrl(QStringLiteral("https://%1/support").arg(settings::webHost))); });
    auto* version = row(QStringLiteral("drawer-version"), icon::infoOutline, copy.appVersion(), settings::appVersion);
    version->setProperty("role", QStringLiteral("list-row-static"));
    version->setCursor(Qt::ArrowCursor);
    // The trailing stretch keeps the rows at the top when they are shorter than the scroll area.
    column->addSpacing(8);
    column->addStretch(1);
    // Shown now, not on the layout's next turn: the drawer is built as it opens.
    _content->show();
}

void AppDrawer::_close() {
    // This walks up the parents to the first DrawerOverlay and dismisses it; outside one, nothing
    // happens.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* overlay = qobject_cast<DrawerOverlay*>(w)) {
            overlay->dismiss();
            return;
        }
    }
}

void AppDrawer::_closeThen(const std::function<void()>& callback) {
    _close();
    try {
        // The callback runs after the dismiss has begun, and a std::exception from it is only
        // logged, so the menu closes even when the action fails.
        if (callback) callback();
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Menu action failed:" << e.what();
    }
}

void AppDrawer::_push(QWidget* page) {
    // The root stack is found before _close runs, using the drawer's place in the tree as it is
    // now.
    PageStack* stack = PageStack::rootOf(this);
    _close();
    page->setObjectName(QStringLiteral("menu-page"));
    if (stack)
        stack->push(page);
    else
        page->deleteLater();
}

void AppDrawer::_chooseLanguage() {
    const AppCopy copy(language());
    const std::vector<UiLanguage> languages = settingsLanguages(_admin);
    QList<std::pair<QString, QString>> rows;
    // current stays -1 when the effective language is not among those offered, and then no row is
    // checked.
    int current = -1;
    for (size_t i = 0; i < languages.size(); ++i) {
        rows.append(
            {QStringLiteral("drawer-language-") + uiLanguageName(languages[i]), copy.languageName(languages[i])});
        if (languages[i] == language()) current = static_cast<int>(i);
    }
    QPointer<AppDrawer> self(this);
    choiceDialog(this, QStringLiteral("drawer-language-dialog"), copy.uiLanguage(), rows, current,
                 [self, languages](int index) {
                     [](QPointer<AppDrawer> self, UiLanguage language) -> QCoro::Task<> {
                         try {
                             // setLanguage gets the admin flag as it stands when the choice is
                             // saved.
                             if (self) co_await self->_settings.setLanguage(language, self->_admin);
                         } catch (const std::exception& e) {
                             qCWarning(velorinLog) << "Language not saved:" << e.what();
                         }
                     }(self, languages[static_cast<size_t>(index)]);
                 });
}

void AppDrawer::_chooseTranslation() {
    const AppCopy copy(language());
    const QStringList ids = knownTranslations();
    QList<std::pair<QString, QString>> rows;
    for (const QString& id : ids) rows.append({QStringLiteral("drawer-translation-") + id, copy.translationName(id)});
    // indexOf gives -1 for a saved id not among the known translations, and then no row is
    // checked.
    const int current = static_cast<int>(ids.indexOf(_settings.bibleTranslation()));
    QPointer<AppDrawer> self(this);
    choiceDialog(this, QStringLiteral("drawer-translation-dialog"), copy.translation(), rows, current,
                 [self, ids](int index) {
                     [](QPointer<AppDrawer> self, QString id) -> QCoro::Task<> {
                         if (!self) co_return;
                         AppSettings& settings = self->_settings;
                         const QString previous = settings.bibleTranslation();
                         std::optional<AppError> failure;
                         try {
                             // The choice is saved first and loaded second; a failure in either
                             // step leads to the rollback below.
                             co_await settings.setBibleTranslation(id);
                             co_await BibleService::instance().useTranslation(id);
                         } catch (const std::exception& e) {
                             // The failure is kept as an AppError so its message can be shown
                             // after the rollback.
                             failure = toAppError(e);
                         }
                         if (!failure) co_return;
                         qCWarning(velorinLog).noquote() << "Translation switch failed:" << failure->what();
                         // Keep the translation that works as the saved one, so the next start does.
                         std::optional<QString> again;
                         try {
                             co_await settings.setBibleTranslation(previous);
                             co_await BibleService::instance().useTranslation(previous);
                         } catch (const std::exception& e) {
                             again = QString::fromUtf8(e.what());
                         }
                         // A failed rollback is only logged; the user is told of the first failure
                         // alone.
                         if (again) qCWarning(velorinLog).noquote() << "Previous translation not restored:" << *again;
                         // The snack bar appears only if the drawer still exists, using the texts
                         // in force at the drawer.
                         if (self) SnackBar::show(self, AppCopyScope::of(self).failure(*failure));
                     }(self, ids[index]);
                 });
}

}  // namespace velorin
