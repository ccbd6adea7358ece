/*
 * Builds the My page settings screen. SettingsScreen keeps what it shows as a Shown snapshot;
 * store changes reach _refresh through ShownRefresh. _refresh patches the theme segments in place
 * when only the theme changed and otherwise calls _rebuild. _rebuild builds the profile card and
 * reading settings at once and queues the verse, about and license sections, which _revealNext
 * adds one per frame while the page is visible; a generation counter voids stale reveals. Account
 * deletion, translation switches and setting writes run as tasks whose results deliver hands back
 * to a widget, and deleteErrorText turns deletion error codes into sentences.
 */
#include "screens/my_page.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "app_platform.h"
#include "build_settings.h"
#include "l10n/app_copy.h"
#include "l10n/auth_copy.h"
#include "platform/log.h"
#include "platform/url_launcher.h"
#include "screens/admin_screen.h"
#include "screens/profile_selection_screen.h"
#include "screens/verse_notification_settings_screen.h"
#include "services/app_settings.h"
#include "services/bible_service.h"
#include "services/deliver.h"
#include "services/firestore_sync_service.h"
#include "services/profile_service.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"
#include "widgets/account_link_guide.h"
#include "widgets/after_frame.h"
#include "widgets/app_bar.h"
#include "widgets/app_copy_scope.h"
#include "widgets/app_drawer.h"
#include "widgets/content_width.h"
#include "widgets/copyright_statement.h"
#include "widgets/dialog_fit.h"
#include "widgets/drop_down.h"
#include "widgets/elided_text.h"
#include "widgets/list_row.h"
#include "widgets/overlay.h"
#include "widgets/page_stack.h"
#include "widgets/plain_label.h"
#include "widgets/segment_row.h"
#include "widgets/shown_refresh.h"
#include "widgets/text_scale.h"
#include "widgets/wheel_guard.h"
#include "widgets/page_frame.h"

namespace velorin {
namespace {

// The translation ids offered, in the drop-down's order; a stored id outside this list shows the
// first entry.
const QStringList kTranslations{QStringLiteral("qtz"), QStringLiteral("bsb"), QStringLiteral("web"),
                                QStringLiteral("kjv")};

// Shorthand for plainLabel with the parent first; role is a style property such as "muted" or
// "primary".
QLabel* label(QWidget* parent, const QString& text, double size, int weight = 400, const char* role = nullptr) {
    return plainLabel(text, size, weight, parent, role);
}

// Each button carries its key as object name and its look in the "kind" property, e.g. "filled",
// "outlined", "text" or "danger".
QPushButton* button(QWidget* parent, const QString& key, const QString& text, const char* kind) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(key);
    b->setProperty("kind", QString::fromLatin1(kind));
    b->setCursor(Qt::PointingHandCursor);
    applyFont(b, 14, 500);
    return b;
}

// A line of text led by an icon. The icon is a label of its own in the icon font: in the text's
// font the glyph would send every layout of the line through the system's font fallbacks.
QWidget* iconLine(QWidget* parent, char16_t glyph, QLabel* text, int size, bool centred) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The mark copies the text's role, so both take the same style, e.g. both muted.
    auto* mark = iconLabel(glyph, size, line);
    mark->setProperty("role", text->property("role"));
    // A centred line gets stretches on both sides; otherwise the text takes the remaining width.
    if (centred) row->addStretch(1);
    // Top-aligned so that with wrapped text the icon stays beside the first line.
    row->addWidget(mark, 0, Qt::AlignTop);
    row->addWidget(text, centred ? 0 : 1);
    if (centred) row->addStretch(1);
    return line;
}

// A 1-pixel line styled through its "divider" role.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setProperty("role", QStringLiteral("divider"));
    line->setFixedHeight(1);
    return line;
}

// An 80×80 circle in the profile's colour with its initial drawn in white in the widget's 32-point
// font.
class ProfileAvatar : public QWidget {
public:
    ProfileAvatar(const QColor& color, const QString& initial, QWidget* parent)
        : QWidget(parent), _color(color), _initial(initial) {
        setObjectName(QStringLiteral("my-avatar"));
        setFixedSize(80, 80);
        applyFont(this, 32, 600);
    }

protected:
    // An antialiased ellipse filling the rect, then the initial centred in it.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_color);
        p.drawEllipse(rect());
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, _initial);
    }

private:
    QColor _color;
    QString _initial;
};

// A row of checkable buttons of which exactly one is on.
QWidget* segments(QWidget* parent, const QString& key, const QList<std::pair<QString, QString>>& items,
                  const QString& selected, std::function<void(QString)> onChoose) {
    // Filled when chosen, as the drawer's segments are; stacked when the width is too small.
    auto* box = new SegmentRow(parent);
    box->setObjectName(key);
    // What the store holds; a change of it may mark another segment without a rebuild.
    box->setProperty("chosen", selected);
    for (const auto& [value, text] : items) {
        // Each segment's key joins the row key and the value, e.g. "theme-dark", which _refresh
        // looks up to check it.
        QPushButton* b = box->addSegment(key + QLatin1Char('-') + value, text, value == selected);
        QObject::connect(b, &QPushButton::clicked, box, [box, onChoose, value] {
            // Compares with the row's "chosen" property at click time, so tapping the segment
            // already in force calls nothing, even after an in-place update.
            if (value != box->property("chosen").toString()) onChoose(value);
        });
    }
    return box;
}

QString webPage(const QString& path) { return QStringLiteral("https://") + settings::webHost + path; }

bool openExternal(const QString& url) {
    // False when no URL launcher plugin is registered or it fails to open the link; callers decide
    // whether to tell the reader.
    auto launcher = platformRegistry().get<platform::UrlLauncher>(platform::PluginKind::UrlLauncher);
    return launcher && launcher->openUrl(QUrl(url));
}

}  // namespace

// With no code the answer is the generic failure; three codes have their own three-language
// sentences, and the not-found, disabled and network codes reuse shared copy.
QString deleteErrorText(UiLanguage language, const std::optional<QString>& code) {
    if (!code) return AuthCopy(language).deleteAccountFailed();
    if (*code == QLatin1String("requires-recent-login"))
        return pickText(language, "For security, sign in again and then delete the account.",
                        "Аюулгүй байдлын үүднээс дахин нэвтэрч байгаад бүртгэлээ устгана уу.",
                        "보안을 위해 다시 로그인한 뒤 계정을 삭제해 주세요.");
    if (*code == QLatin1String("apple-revoke-cancelled"))
        return pickText(
            language, "Account not deleted. Confirm with Apple to disconnect your Apple ID and delete the account.",
            "Бүртгэл устсангүй. Apple ID-гаа салгаж бүртгэлээ устгахын тулд Apple дээр баталгаажуулна уу.",
            "계정이 삭제되지 않았습니다. Apple ID 연결을 해제하고 계정을 삭제하려면 Apple에서 확인해 주세요.");
    if (*code == QLatin1String("apple-revoke-failed"))
        return pickText(language,
                        "Could not disconnect your Apple ID, so the account was not deleted. Please try again.",
                        "Apple ID-г салгаж чадаагүй тул бүртгэл устсангүй. Дахин оролдоно уу.",
                        "Apple ID 연결을 해제하지 못해 계정이 삭제되지 않았습니다. 다시 시도해 주세요.");
    const AuthCopy auth(language);
    // Not-found means the account was deleted elsewhere; _deleteAccount also marks such an account
    // gone in sync.
    if (*code == QLatin1String("user-not-found")) return auth.accountDeletedElsewhere();
    if (*code == QLatin1String("user-disabled")) return auth.accountDisabled();
    if (*code == QLatin1String("network-request-failed")) return AppCopy(language).authError(*code);
    // Any other code or service message is for the log; the person reads a sentence.
    qCWarning(velorinLog).noquote() << "Account deletion failed with" << *code;
    return auth.deleteAccountFailed();
}

SettingsScreen::SettingsScreen(ProfileService& profiles, AuthService& auth, FirestoreSyncService& sync,
                               AppSettings& settings, bool admin, std::function<void()> onSwitchProfile,
                               QWidget* parent)
    : QWidget(parent),
      _profiles(profiles),
      _auth(auth),
      _sync(sync),
      _settings(settings),
      _admin(admin),
      _onSwitchProfile(std::move(onSwitchProfile)) {
    // This and the three hooks below are the page's replaceable functions for linking, deleting,
    // switching translation and signing in again, set here to the real services.
    linkActions = LinkActions::from(auth, sync);
    // Through the QPointer the deletion hook fails with an empty code, instead of using an
    // AuthService that no longer exists.
    QPointer<AuthService> a(&auth);
    deleteAccount = [a]() -> QCoro::Task<AuthResult> {
        if (!a) co_return AuthResult::failure(QString());
        co_return co_await a->deleteAccount();
    };
    // The translation hook goes to the BibleService singleton.
    useTranslation = [](QString id) { return BibleService::instance().useTranslation(id); };
    signInAgainFor = [a](QString uid) { return a ? SignInAgainActions::from(*a, uid) : SignInAgainActions{}; };

    const PageFrame frame = buildPageFrame(this, QStringLiteral("tab-page-myPage"), PageLead::menu);
    auto* outer = frame.column;
    auto* bar = frame.bar;
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("my-page-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // holder becomes the scroll area's widget, and each _rebuild adds its new content to holder's
    // _list layout.
    auto* holder = new QWidget(scroll);
    // The viewport paints no background and the holder is marked transparent, so the page's own
    // background shows through.
    scroll->viewport()->setAutoFillBackground(false);
    holder->setProperty("transparent", true);
    _list = new QVBoxLayout(holder);
    _list->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);

    // Built when first shown; afterwards rebuilt only while shown and only when something the
    // page shows changed (a new bookmark or note leaves it alone).
    _refresher = new ShownRefresh(this, [this] { _refresh(); });
    // Changes to profiles, settings or sign-in, and account-fate changes from sync, only request a
    // refresh; ShownRefresh decides when _refresh actually runs.
    for (Observable* store : std::initializer_list<Observable*>{&_profiles, &_settings, &_auth})
        connect(store, &Observable::changed, _refresher, &ShownRefresh::request);
    connect(&_sync, &FirestoreSyncService::accountFateChanged, _refresher, &ShownRefresh::request);
    // A language change retitles the bar at once and refreshes the content now or when it is next
    // shown.
    AppCopyScope::follow(this, [this, bar](const AppCopy& copy) {
        bar->setTitle(copy.myPage());
        _refresher->runOrDefer();
    });
}

SettingsScreen::~SettingsScreen() = default;

// Everything the page's content is built from.
struct SettingsScreen::Shown {
    // language, profile, fontSize and the settings fields feed the first two sections; cloud, the
    // account fields and index feed the account rows and the Bible sections.
    UiLanguage language = UiLanguage::en;
    std::optional<UserProfile> profile;
    double fontSize = 0;
    std::optional<UiLanguage> uiLanguage;
    QString translation;
    ThemeMode themeMode = ThemeMode::system;
    bool cloud = false;
    // Who is signed in, and what became of the accounts, decide the sync-paused line and the
    // delete row.
    std::optional<QString> signedInUid;
    bool signedInGone = false;
    bool linkedDisabled = false;
    std::shared_ptr<const BibleIndex> index;

    // The defaulted comparison counts every field; index is a shared_ptr compared by address, so a
    // newly loaded index rebuilds the page even if its contents match.
    bool operator==(const Shown&) const = default;
};

SettingsScreen::Shown SettingsScreen::_shownNow() const {
    Shown shown;
    shown.language = AppCopyScope::of(this).language();
    shown.profile = _profiles.activeProfile();
    // 18 is the size shown when there is no profile data.
    shown.fontSize = _profiles.profileData() ? _profiles.profileData()->fontSize() : 18.0;
    shown.uiLanguage = _settings.uiLanguage();
    shown.translation = _settings.bibleTranslation();
    shown.themeMode = _settings.themeMode();
    shown.cloud = _auth.config().available;
    // signedInGone is true when the signed-in account is already known to be deleted or turned
    // off.
    if (const auto user = _auth.currentUser()) {
        shown.signedInUid = user->uid;
        shown.signedInGone = _sync.isAccountGone(user->uid) || _sync.isAccountDisabled(user->uid);
    }
    if (shown.profile && shown.profile->linkedAccountId())
        shown.linkedDisabled = _sync.isAccountDisabled(*shown.profile->linkedAccountId());
    // The snapshot holds the index pointer itself, not a copy of it.
    shown.index = BibleService::instance().index();
    return shown;
}

// Rebuilds only when the snapshot differs. When only the theme changed, the theme row is updated
// in place: e.g. system to dark sets the row's chosen value to "dark" and checks "theme-dark",
// leaving the scroll position as it was.
void SettingsScreen::_refresh() {
    const Shown now = _shownNow();
    if (_shown && *_shown == now) return;
    if (_shown) {
        // A new brightness marks another segment; a rebuild would move the page under the pointer.
        Shown before = *_shown;
        before.themeMode = now.themeMode;
        if (before == now) {
            // The stored snapshot takes the new theme, so the next comparison starts from what is
            // on screen.
            _shown->themeMode = now.themeMode;
            if (auto* row = _content ? _content->findChild<SegmentRow*>(QStringLiteral("theme")) : nullptr) {
                const QString name = themeModeName(now.themeMode);
                row->setProperty("chosen", name);
                if (auto* segment = row->findChild<QPushButton*>(QStringLiteral("theme-") + name))
                    segment->setChecked(true);
            }
            return;
        }
    }
    _rebuild();
}

// Picks the English, Mongolian or Korean text by the copy's current language.
QString SettingsScreen::_t(const char* en, const char* mn, const char* ko) const {
    return pickText(AppCopyScope::of(this).language(), en, mn, ko);
}

void SettingsScreen::_rebuild() {
    // Taken first, so the snapshot matches exactly what is built below.
    _shown = std::make_unique<Shown>(_shownNow());
    const AppCopy copy = AppCopyScope::of(this);
    if (_content) {
        // Hidden at once and deleted on a later event-loop turn, so the old content never shows
        // beside the new while it still exists.
        _content->hide();
        _content->deleteLater();
    }
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 24);
    layout->setSpacing(12);
    // Without an active profile there is no card and no divider, and the settings section comes
    // first.
    if (QWidget* card = _buildProfileSection(copy)) {
        layout->addWidget(card);
        layout->addWidget(divider(column));
    }
    layout->addWidget(_buildSettingsSection(copy));
    // The sections below the first screenful are built one per turn once the page is on screen,
    // in page order, so the keyboard still reaches them in that order: building and styling them
    // would delay it.
    _laterSections = {[this, copy] { return _buildVerseSection(copy); },
                      [this, copy] { return _buildAboutSection(copy); },
                      [this, copy] { return _buildLicenseSection(copy); }};
    // The trailing stretch keeps the sections at the top; _revealNext inserts above it, and each
    // queued builder holds this rebuild's copy by value.
    layout->addStretch(1);
    // At most 840 wide and centred; the rows keep their wrapped heights.
    column->setMaximumWidth(840);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // _column is where _revealNext inserts; _content wraps it with stretches for centring and is
    // what the next rebuild deletes.
    _column = column;
    _content = new QWidget();
    auto* centre = new QHBoxLayout(_content);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(0);
    centre->addWidget(column, 1);
    centre->addStretch(0);
    _list->addWidget(_content);
    _content->show();
    // Bumping the generation voids reveals scheduled for the previous content, and its waiting
    // flag is dropped.
    ++_revealGeneration;
    _revealWaiting = false;
    _scheduleReveal();
}

// One reveal per frame: each callback carries the generation it was scheduled under and does
// nothing after a rebuild.
void SettingsScreen::_scheduleReveal() {
    if (_laterSections.isEmpty()) return;
    afterFrame(this, [this, generation = _revealGeneration] {
        if (generation == _revealGeneration) _revealNext();
    });
}

void SettingsScreen::_revealNext() {
    // An empty queue or a missing column leaves nothing to reveal.
    if (_laterSections.isEmpty() || !_column) return;
    // Behind another tab the sections wait, so coming back shows a page as quickly as now.
    if (!isVisible()) {
        _revealWaiting = true;
        return;
    }
    auto* layout = static_cast<QVBoxLayout*>(_column->layout());
    // The stretch is the last item, so inserting at count − 1 lands just above it: with card,
    // divider, settings and stretch the count is 4, the divider goes to 3, the section to 4, and
    // the stretch moves to 5.
    const int beforeStretch = layout->count() - 1;
    // Sections leave the queue in page order: verse, about, license.
    QWidget* section = _laterSections.takeFirst()();
    QFrame* line = divider(_column);
    layout->insertWidget(beforeStretch, line);
    layout->insertWidget(beforeStretch + 1, section);
    // Both are shown explicitly because they join a layout whose widget is already visible.
    line->show();
    section->show();
    // After the last section, sectionsShown fires once per rebuild; otherwise the next reveal is
    // queued.
    if (_laterSections.isEmpty())
        emit sectionsShown();
    else
        _scheduleReveal();
}

// Scales a point size by the text scale at this widget, rounded and at least 1; e.g. 12 at a scale
// of 1.25 gives 15.
int SettingsScreen::_scaled(double size) const {
    return std::max(1, static_cast<int>(std::lround(size * TextScaleService::scaleAt(this))));
}

bool SettingsScreen::allSectionsShown() const { return _laterSections.isEmpty(); }

// Resumes a reveal that stopped while the page was hidden.
void SettingsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_revealWaiting) {
        _revealWaiting = false;
        _scheduleReveal();
    }
}

QWidget* SettingsScreen::_buildProfileSection(const AppCopy& copy) {
    const auto& active = _profiles.activeProfile();
    if (!active) return nullptr;
    // Copied, because the lambdas below keep the profile after the store's one may have changed.
    const UserProfile profile = *active;
    auto* box = new QWidget();
    box->setObjectName(QStringLiteral("my-profile-card"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(8);
    column->addWidget(new ProfileAvatar(avatarColor(profile.avatarColor()), profileInitial(profile.name()), box), 0,
                      Qt::AlignHCenter);
    // A name of any length (an address without spaces) wraps within the page, never widens it.
    auto* name = new ElidedText(3, box);
    name->setObjectName(QStringLiteral("my-profile-name"));
    name->setText(profile.name());
    name->setAlignment(Qt::AlignHCenter);
    applyFont(name, 22, 500);
    column->addWidget(name);
    QLabel* account;
    // An unlinked profile shows a muted "unlinked" line; a linked one shows the account email, or
    // the generic linked text, led by a link icon.
    if (!profile.linkedAccountId()) {
        account = label(box, copy.unlinked(), 12, 400, "muted");
        account->setAlignment(Qt::AlignCenter);
        column->addWidget(account);
    } else {
        account = label(box, profile.linkedAccountEmail().value_or(copy.linked()), 12);
        account->setAlignment(Qt::AlignCenter);
        column->addWidget(iconLine(box, icon::link, account, _scaled(12), true));
    }
    account->setObjectName(QStringLiteral("my-account-line"));
    const bool cloud = _auth.config().available;
    if (!profile.linkedAccountId()) {
        std::function<void()> onConnect;
        // onConnect stays empty when the cloud is unavailable; otherwise it opens the link dialog
        // for this profile.
        if (cloud) {
            onConnect = [this, profile] { showAccountLinkDialog(linkActions, this, profile, _profiles); };
        }
        column->addWidget(new AccountLinkGuide(onConnect, {}, cloud, box));
    }
    // Linked to an account that is not signed in: its sync waits until that account is back.
    const auto& signedIn = _auth.currentUser();
    // Paused when the profile is linked and nobody is signed in, another account is signed in, or
    // the linked account is turned off; e.g. linked to account A while B is signed in counts as
    // paused.
    const bool paused = profile.linkedAccountId() && (!signedIn || signedIn->uid != *profile.linkedAccountId() ||
                                                      _sync.isAccountDisabled(*profile.linkedAccountId()));
    if (cloud && paused) {
        const AuthCopy auth(copy.language());
        // A turned-off account gets the disabled sentence; otherwise the sign-in-again sentence
        // shows.
        const bool turnedOff = _sync.isAccountDisabled(*profile.linkedAccountId());
        auto* paused =
            label(box, turnedOff ? auth.accountDisabled() : auth.signInAgainSyncPaused(), 12, 400, "muted");
        paused->setObjectName(QStringLiteral("sync-paused-line"));
        paused->setAlignment(Qt::AlignCenter);
        column->addWidget(paused);
        auto* again = button(box, QStringLiteral("sign-in-again"), auth.signInAgain(), "filled");
        // The dialog targets the profile's linked account and passes its email when known.
        connect(again, &QPushButton::clicked, this, [this, profile] {
            showSignInAgainDialog(signInAgainFor(*profile.linkedAccountId()), this,
                                  profile.linkedAccountEmail().value_or(QString()),
                                  AuthCopy(AppCopyScope::of(this).language()).signInAgainSyncPaused());
        });
        column->addWidget(again, 0, Qt::AlignHCenter);
    }
    auto* switcher = button(box, QStringLiteral("switch-profile"), copy.switchProfile(), "outlined");
    connect(switcher, &QPushButton::clicked, this, [this] {
        if (_onSwitchProfile) _onSwitchProfile();
    });
    column->addWidget(switcher);
    // Deleting is offered only for this profile's own account, never for another one signed in,
    // nor for an account already known to be deleted or turned off.
    const bool accountGone = signedIn && (_sync.isAccountGone(signedIn->uid) || _sync.isAccountDisabled(signedIn->uid));
    if (cloud && signedIn && !paused && !accountGone) {
        auto* remove = button(
            box, QStringLiteral("delete-account"),
            _t("Delete account and cloud data", "Бүртгэл ба үүлэн өгөгдлийг устгах", "계정 및 클라우드 데이터 삭제"),
            "danger-text");
        connect(remove, &QPushButton::clicked, this, [this] { _confirmDeleteAccount(); });
        column->addWidget(remove, 0, Qt::AlignHCenter);
    }
    return box;
}

void SettingsScreen::_confirmDeleteAccount() {
    const UiLanguage language = AppCopyScope::of(this).language();
    // Deletes itself on close, and its palette comes from the page.
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("delete-account-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPalette(palette());
    const QString title = pickText(language, "Delete account?", "Бүртгэлийг устгах уу?", "계정을 삭제할까요?");
    dialog->setWindowTitle(title);
    auto* column = new QVBoxLayout(dialogBody(dialog));
    column->setContentsMargins(24, 20, 24, 16);
    column->addWidget(label(dialog, title, 20, 500));
    column->addWidget(label(
        dialog,
        pickText(
            language,
            "Your sign-in account and the notes, bookmarks, highlights and reading marks synced to the cloud will be "
            "permanently deleted. This profile will also be removed from this device. This cannot be undone.",
            "Таны нэвтрэх бүртгэл болон үүлэнд хадгалагдсан тэмдэглэл, хавчуурга, тодруулга, уншлагын тэмдэглэгээ "
            "бүрмөсөн устана. Энэ профайл мөн энэ төхөөрөмжөөс устана. Үүнийг буцаах боломжгүй.",
            "로그인 계정과 클라우드에 동기화된 노트, 북마크, 형광펜, 읽기 표시가 영구적으로 삭제됩니다. 이 프로필도 이 "
            "기기에서 제거됩니다. 되돌릴 수 없습니다."),
        14));
    QLayout* row = dialogActions();
    auto* cancel =
        button(dialog, QStringLiteral("cancel-delete-account"), pickText(language, "Cancel", "Болих", "취소"), "text");
    auto* confirm = button(dialog, QStringLiteral("confirm-delete-account"),
                           pickText(language, "Delete", "Устгах", "삭제"), "danger");
    row->addWidget(cancel);
    row->addWidget(confirm);
    column->addLayout(row);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    // Only accepting starts the deletion; cancel and closing reject.
    connect(dialog, &QDialog::accepted, this, [this] { _deleteAccount(); });
    dialog->open();
}

void SettingsScreen::_deleteAccount() {
    // The root that holds the pages outlives this one: the end of the deletion is shown there, in
    // the program's colours.
    QPointer<QWidget> host = overlayHost(this);
    QPointer<SettingsScreen> self(this);
    const UiLanguage language = AppCopyScope::of(this).language();
    // Captured now, so the profile removed is the one active when the deletion began, even if
    // another becomes active meanwhile.
    const std::optional<QString> profileId =
        _profiles.activeProfile() ? std::optional(_profiles.activeProfile()->id()) : std::nullopt;
    const std::optional<CloudUser> user = _auth.currentUser();
    // The deletion runs to its end even when this page goes away meanwhile; its answer goes to
    // the window.
    auto steps = [](std::function<QCoro::Task<AuthResult>()> remove, ProfileService* profiles,
                    std::optional<QString> id) -> QCoro::Task<AuthResult> {
        // The local profile is deleted only after the account deletion succeeded, and only when a
        // profile was active.
        AuthResult result = co_await remove();
        if (result.success && id) co_await profiles->deleteProfile(*id);
        co_return result;
    };
    // Without a host there is nowhere to report, so nothing starts.
    if (!host) return;
    // deliver hands the result to host, not to this page, so it arrives even after the page is
    // gone; self is checked before any use of the page.
    deliver(
        steps(deleteAccount, &_profiles, profileId), host.data(),
        [self, host, language, user, switchProfile = _onSwitchProfile](AuthResult result) {
            if (result.success) {
                SnackBar::show(host, pickText(language, "Account deleted.", "Бүртгэл устлаа.", "계정이 삭제되었습니다."));
                // After the success message, the profile-switch callback runs, when one was given.
                if (switchProfile) switchProfile();
                return;
            }
            // A stale sign-in needs both the page and the user: the sign-in dialog opens with the
            // matching sentence, and completing it calls _deleteAccount again.
            if (result.code == QLatin1String("requires-recent-login") && self && user) {
                // Sign in again, then the deletion goes on.
                showSignInAgainDialog(self->signInAgainFor(user->uid), self, user->email.value_or(QString()),
                                      deleteErrorText(language, result.code), [self] {
                                          if (self) self->_deleteAccount();
                                      });
                return;
            }
            // The account was deleted elsewhere already: sync stops writing to it and the
            // delete row goes.
            if (result.code == QLatin1String("user-not-found") && self && user) self->_sync.noteAccountGone(user->uid);
            SnackBar::show(host, deleteErrorText(language, result.code));
        },
        [host, language](const std::exception& e) {
            qCWarning(velorinLog) << "Account deletion failed:" << e.what();
            SnackBar::show(host, AppCopy(language).linkFailed());
        });
}

QWidget* SettingsScreen::_buildSettingsSection(const AppCopy& copy) {
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(label(box, copy.readingSettings(), 14, 600, "primary"));

    // Language: Korean only for the administrator; English stands in otherwise.
    UiLanguage inForce = _settings.uiLanguage().value_or(UiLanguage::en);
    // e.g. a saved Korean on a non-administrator shows English selected and as the subtitle.
    if (inForce == UiLanguage::ko && !_admin) inForce = UiLanguage::en;
    auto* languageRow = new ListRow(QStringLiteral("language-row"), icon::language, box);
    languageRow->setTitle(copy.uiLanguage());
    languageRow->setSubtitle(copy.languageName(inForce));
    column->addWidget(languageRow);
    QList<std::pair<QString, QString>> languages;
    // Segment values are language indices as text, and the choice parses them back into the enum.
    for (UiLanguage language : settingsLanguages(_admin)) {
        const QString text = language == UiLanguage::en   ? QStringLiteral("English")
                             : language == UiLanguage::mn ? QString::fromUtf8("Монгол")
                                                          : copy.languageKorean();
        languages.append({QString::number(languageIndex(language)), text});
    }
    column->addWidget(segments(
        box, QStringLiteral("language"), languages, QString::number(languageIndex(inForce)), [this](QString value) {
            const auto language = static_cast<UiLanguage>(value.toInt());
            // Success needs no action here; the settings store's change notice refreshes the page,
            // and only a failure is logged.
            deliver(
                _settings.setLanguage(language, _admin), this, [] {},
                [](const std::exception& e) { qCWarning(velorinLog) << "Language not saved:" << e.what(); });
        }));

    // Translation: a stored id the list cannot offer shows as the first one.
    auto* translationRow = new ListRow(QStringLiteral("translation-row"), icon::menuBook, box);
    translationRow->setTitle(copy.translation());
    column->addWidget(translationRow);
    auto* combo = new DropDown(box);
    combo->setObjectName(QStringLiteral("translation"));
    // The wheel over the drop-down scrolls the page instead of changing the translation.
    leaveWheelToPage(combo);
    applyFont(combo, 14);
    for (const QString& id : kTranslations) combo->addItem(copy.translationName(id), id);
    const int stored = kTranslations.indexOf(_settings.bibleTranslation());
    // e.g. a stored "kjv" selects index 3, and an id not in the list selects index 0.
    combo->setCurrentIndex(stored >= 0 ? stored : 0);
    // activated fires only on a choice by the person, so setting the index above starts no switch.
    connect(combo, &QComboBox::activated, this,
            [this, combo](int index) { _chooseTranslation(combo->itemData(index).toString()); });
    column->addWidget(combo);

    auto* sizeRow = new ListRow(QStringLiteral("text-size-row"), icon::formatSize, box);
    sizeRow->setTitle(copy.textSize());
    const double size = _profiles.profileData() ? _profiles.profileData()->fontSize() : 18.0;
    // The size is shown rounded to a whole number, e.g. 18.4 as 18.
    sizeRow->setSubtitle(QString::fromUtf8("A−  A+   ") + QString::number(qRound(size)));
    sizeRow->setTrailing(new TextScaleButtons(_profiles, sizeRow));
    column->addWidget(sizeRow);

    column->addWidget(label(box, copy.brightness(), 14, 600));
    const QList<std::pair<QString, QString>> modes{{themeModeName(ThemeMode::system), copy.themeSystem()},
                                                   {themeModeName(ThemeMode::light), copy.themeLight()},
                                                   {themeModeName(ThemeMode::dark), copy.themeDark()}};
    column->addWidget(
        segments(box, QStringLiteral("theme"), modes, themeModeName(_settings.themeMode()), [this](QString value) {
            // The chosen name is matched back to its mode, and only that mode is written.
            for (ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark}) {
                if (themeModeName(mode) != value) continue;
                deliver(
                    _settings.setThemeMode(mode), this, [] {},
                    [](const std::exception& e) { qCWarning(velorinLog) << "Theme not saved:" << e.what(); });
            }
        }));
    return box;
}

// The same id as stored does nothing. Otherwise the new id is saved and then loaded; if loading
// throws, the failure is logged, the previous id is saved again, and the task yields false.
void SettingsScreen::_chooseTranslation(const QString& id) {
    const QString previous = _settings.bibleTranslation();
    if (id == previous) return;
    auto steps = [](AppSettings* settings, std::function<QCoro::Task<>(QString)> use, QString id,
                    QString previous) -> QCoro::Task<bool> {
        co_await settings->setBibleTranslation(id);
        try {
            co_await use(id);
            co_return true;
        } catch (const std::exception& e) {
            qCWarning(velorinLog) << "Translation switch failed:" << e.what();
        }
        // Keep the translation that still works.
        co_await settings->setBibleTranslation(previous);
        co_return false;
    };
    // Both outcomes rebuild the page so the drop-down shows the translation actually stored; false
    // and an exception from a save show the same message.
    deliver(
        steps(&_settings, useTranslation, id, previous), this,
        [this](bool switched) {
            if (!switched)
                SnackBar::show(this, _t("Could not switch the Bible translation.", "Библийн орчуулгыг сольж чадсангүй.",
                                        "성경 번역본을 바꾸지 못했습니다."));
            _rebuild();
        },
        [this](const std::exception& e) {
            qCWarning(velorinLog) << "Translation not saved:" << e.what();
            SnackBar::show(this, _t("Could not switch the Bible translation.", "Библийн орчуулгыг сольж чадсангүй.",
                                    "성경 번역본을 바꾸지 못했습니다."));
            _rebuild();
        });
}

// Rows that open pages push onto the stack holding this page, and with no stack nothing opens.
QWidget* SettingsScreen::_buildVerseSection(const AppCopy&) {
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* verseRow = new ListRow(QStringLiteral("open-verse-settings"), icon::schedule, box);
    verseRow->setTitle(_t("Daily verse", "Өдрийн үг", "오늘의 구절"));
    verseRow->setSubtitle(_t("Morning, noon, and evening", "Өглөө, үд, орой", "아침, 낮, 저녁"));
    connect(verseRow, &QPushButton::clicked, this, [this] {
        if (PageStack* stack = PageStack::of(this))
            stack->push(new VerseNotificationSettingsScreen(AppCopyScope::of(this).language()));
    });
    column->addWidget(verseRow);
    auto* copyrightRow = new ListRow(QStringLiteral("open-copyright"), icon::copyright, box);
    copyrightRow->setTitle(_t("Copyright", "Зохиогчийн эрх", "저작권"));
    connect(copyrightRow, &QPushButton::clicked, this, [this] {
        PageStack* stack = PageStack::of(this);
        if (!stack) return;
        auto* page = new QWidget();
        auto* layout = buildPageFrame(page, QStringLiteral("copyright-page"), PageLead::back,
                                      _t("Copyright", "Зохиогчийн эрх", "저작권"))
                           .column;
        auto* scroll = new QScrollArea(page);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(new ContentWidth(new CopyrightStatement(true)));
        layout->addWidget(scroll, 1);
        stack->push(page);
    });
    column->addWidget(copyrightRow);
    const QList<std::tuple<QString, char16_t, QString, QString>> links{
        {QStringLiteral("open-privacy"), icon::privacyTip,
         _t("Privacy policy", "Нууцлалын бодлого", "개인정보 처리방침"), QStringLiteral("/privacy")},
        {QStringLiteral("open-support"), icon::helpOutline, _t("Support", "Тусламж", "지원"),
         QStringLiteral("/support")},
    };
    for (const auto& [key, glyph, title, path] : links) {
        auto* row = new ListRow(key, glyph, box);
        row->setTitle(title);
        // Nothing is shown when the page cannot be opened.
        connect(row, &QPushButton::clicked, this, [path] { openExternal(webPage(path)); });
        column->addWidget(row);
    }
    // The versions row is added only for the administrator and pushes the admin page.
    if (_admin) {
        auto* versions = new ListRow(QString(), icon::systemUpdate, box);
        versions->setTitle(QStringLiteral("Versions"));
        connect(versions, &QPushButton::clicked, this, [this] {
            if (PageStack* stack = PageStack::of(this)) stack->push(new ConnectedAdminPage(_admin, _auth));
        });
        column->addWidget(versions);
    }
    return box;
}

QWidget* SettingsScreen::_buildAboutSection(const AppCopy& copy) {
    // With no index loaded, the name row shows the generic Bible label and an empty subtitle.
    const auto& index = BibleService::instance().index();
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(label(box, copy.bibleInfo(), 14, 600, "primary"));
    auto* nameRow = new ListRow(QStringLiteral("bible-name"), icon::book, box);
    nameRow->setTitle(index ? index->name : copy.bible());
    nameRow->setSubtitle(index ? index->version : QString());
    column->addWidget(nameRow);
    // The counts appear only when the index reports at least one book.
    if (index && index->stats.bookCount > 0) {
        const BibleStats& s = index->stats;
        const QList<std::pair<QString, QString>> rows{{copy.books(s.bookCount), copy.bookCountLabel()},
                                                      {copy.chapterCount(s.chapterCount), copy.chapterCountLabel()},
                                                      {copy.verses(s.verseCount), copy.verseCountLabel()},
                                                      {copy.footnotes(s.footnoteCount), copy.footnoteCountLabel()}};
        for (const auto& [title, subtitle] : rows) {
            auto* row = new ListRow(QString(), icon::infoOutline, box);
            row->setTitle(title);
            row->setSubtitle(subtitle);
            column->addWidget(row);
        }
    }
    return box;
}

QWidget* SettingsScreen::_buildLicenseSection(const AppCopy& copy) {
    const auto& index = BibleService::instance().index();
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(label(box, copy.licenseHeading(), 14, 600, "primary"));
    auto* card = new QFrame(box);
    card->setObjectName(QStringLiteral("license-card"));
    card->setProperty("role", QStringLiteral("card"));
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(16, 12, 16, 12);
    inner->setSpacing(6);
    if (index && !index->copyright.isEmpty()) inner->addWidget(label(card, index->copyright, 14, 500));
    if (index && !index->license.type.isEmpty()) {
        const LicenseInfo& license = index->license;
        inner->addWidget(
            iconLine(card, icon::factCheck, label(card, copy.licenseType(license.type), 14), _scaled(14), false));
        if (index->version == QLatin1String("KJV")) {
            // The asset's note is the program's own Crown-patent sentence in English: the
            // sentence in the interface language stands for both.
            const QString note = license.note.trimmed();
            // The asset note shows only when it differs from the crown sentence in both English
            // and the interface language, and the local sentence always follows it.
            if (!note.isEmpty() && note != AppCopy(UiLanguage::en).kjvCrownPatent() && note != copy.kjvCrownPatent()) {
                auto* assetNote = label(card, license.note, 12);
                assetNote->setObjectName(QStringLiteral("kjv-crown-patent"));
                inner->addWidget(assetNote);
            }
            auto* local = label(card, copy.kjvCrownPatent(), 12);
            local->setObjectName(QStringLiteral("kjv-crown-patent-local"));
            inner->addWidget(local);
        } else {
            inner->addWidget(label(card, license.note, 12));
        }
        // A validity range appears only when an end date is given.
        if (!license.validTo.isEmpty())
            inner->addWidget(label(card, copy.validRange(license.validFrom, license.validTo), 12));
        // Public-domain texts label their links "Source text" and the Bible's name, or "Publisher"
        // when the name is empty; other texts use the license type and a fixed publisher label.
        const bool publicDomain = license.type == QLatin1String("Public Domain");
        const QList<std::pair<QString, QString>> links{
            {publicDomain ? _t("Source text", "Эх бичвэр", "원문") : license.type, license.url},
            {publicDomain ? (index->name.isEmpty() ? _t("Publisher", "Хэвлэгч", "발행처") : index->name)
                          : QStringLiteral("Kestrova"),
             license.publisherUrl}};
        auto* row = new QHBoxLayout();
        for (const auto& [text, url] : links) {
            auto* link = button(card, QString(), text, "text");
            connect(link, &QPushButton::clicked, this, [this, url] {
                // When the link cannot be opened, the address itself shows in a snackbar.
                if (!openExternal(url)) SnackBar::show(this, url);
            });
            row->addWidget(link);
        }
        row->addStretch(1);
        inner->addLayout(row);
    }
    column->addWidget(card);
    // A muted, centred line closes the section below the card.
    auto* offline = label(box, copy.offlineLine(), 12, 400, "muted");
    offline->setAlignment(Qt::AlignCenter);
    column->addWidget(offline);
    return box;
}

}  // namespace velorin
