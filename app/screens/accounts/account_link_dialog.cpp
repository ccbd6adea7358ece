/*
 * Shows a dialog that links a local profile to a cloud account by Google or by email and password,
 * or a plain notice when the account service is not configured. LinkActions wraps the auth and
 * sync services in callables, so the dialog depends only on those callables. Every press goes
 * through _run, which hands signInAndLink to deliver and settles the resulting LinkOutcome in
 * _finish. _busy blocks a second run and disables the buttons, and _waiting lets a close cancel a
 * pending Google wait. Failure codes become localized text through linkMessage and
 * linkFailureMessage.
 */
#include "screens/accounts/account_link_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "app_platform.h"
#include "l10n/app_copy.h"
#include "l10n/auth_copy.h"
#include "platform/google_sign_in.h"
#include "platform/log.h"
#include "services/deliver.h"
#include "services/profile_service.h"
#include "theme/text_scale_service.h"
#include "widgets/app_copy_scope.h"
#include "widgets/dialog_fit.h"
#include "widgets/overlay.h"

namespace velorin {
namespace {

// Plain text with word wrap, so copy is never read as markup. The optional role is set as a
// dynamic property and is left unset when null.
QLabel* dialogLabel(QWidget* parent, const QString& key, double size, int weight = 400, const char* role = nullptr) {
    auto* label = new QLabel(parent);
    label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (role) label->setProperty("role", QString::fromLatin1(role));
    applyFont(label, size, weight);
    return label;
}

// Every dialog button gets size 14 and weight 500. Its kind is stored as a dynamic property.
QPushButton* dialogButton(QWidget* parent, const QString& key, const char* kind) {
    auto* button = new QPushButton(parent);
    button->setObjectName(key);
    button->setProperty("kind", QString::fromLatin1(kind));
    button->setCursor(Qt::PointingHandCursor);
    applyFont(button, 14, 500);
    return button;
}

// A hidden field masks its input as a password.
QLineEdit* dialogField(QWidget* parent, const QString& key, bool hidden) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(key);
    if (hidden) field->setEchoMode(QLineEdit::Password);
    applyFont(field, 16);
    return field;
}

// False when no profile is active, so the caller then selects the dialog's profile.
bool isActive(ProfileService& profiles, const QString& id) {
    return profiles.activeProfile() && profiles.activeProfile()->id() == id;
}

}  // namespace

// Each callable captures a guarded pointer, not the service itself. config reports not configured
// once the auth service is gone.
LinkActions LinkActions::from(AuthService& auth, FirestoreSyncService& sync) {
    QPointer<AuthService> a(&auth);
    QPointer<FirestoreSyncService> s(&sync);
    LinkActions actions;
    actions.config = [a] { return a ? a->config() : FirebaseConfig::notConfigured(); };
    actions.signIn = [a](QString email, QString password) { return a->signInWithEmailPassword(email, password); };
    actions.createAccount = [a](QString email, QString password, QString name) {
        return a->createAccount(email, password, name);
    };
    actions.linkWithGoogle = [a] { return a->linkWithGoogle(); };
    actions.sendPasswordReset = [a](QString email) { return a->sendPasswordResetEmail(email); };
    actions.linkProfile = [s] { return s->linkLocalProfile(); };
    // Reaches the Google sign-in plugin through the platform registry and does nothing when the
    // registry yields none.
    actions.cancelWait = [] {
        if (auto google = platformRegistry().get<platform::GoogleSignIn>(platform::PluginKind::GoogleSignIn))
            google->cancel();
    };
    return actions;
}

// The active profile may change while the sign-in is awaited, so it is checked again before
// linking. A failed sign-in returns before any link and keeps its cancelled flag and code for the
// dialog.
QCoro::Task<LinkOutcome> signInAndLink(LinkActions actions, ProfileService& profiles, QString profileId,
                                       std::function<QCoro::Task<AuthResult>()> operation) {
    // The sign-in always happens with the dialog's profile active.
    if (!isActive(profiles, profileId)) co_await profiles.selectProfile(profileId);
    const AuthResult result = co_await operation();
    if (!result.success) {
        co_return LinkOutcome{LinkOutcome::Kind::signInFailed, result.cancelled, false, result.code};
    }
    if (!isActive(profiles, profileId)) co_await profiles.selectProfile(profileId);
    const LinkResult link = co_await actions.linkProfile();
    // A failed link puts its message in the code slot. _finish passes that slot to
    // linkFailureMessage, not to linkMessage.
    if (!link.success) co_return LinkOutcome{LinkOutcome::Kind::linkFailed, false, false, link.message};
    // Success carries whether the sign-in switched account and whether copying continues; _finish
    // picks the snack bar text from these two flags.
    co_return LinkOutcome{LinkOutcome::Kind::linked, false, result.switchedAccount, std::nullopt, link.copyContinues};
}

// Known codes map to fixed copy. An unknown code containing a space is shown unchanged, and any
// other unknown code goes to authError. No code at all gives the generic link failure. For
// example, "user-disabled" gives the account-disabled text, while "Network is down" is shown as it
// is.
QString linkMessage(UiLanguage language, const std::optional<QString>& code) {
    const AppCopy copy(language);
    if (!code) return copy.linkFailed();
    // Built once as a static table, and each entry builds the copy for the language it is passed,
    // so one table serves every language.
    static const QHash<QString, std::function<QString(UiLanguage)>> rules{
        {QStringLiteral("google-setup"), [](UiLanguage l) { return AppCopy(l).googleSetup(); }},
        {QStringLiteral("apple-phone"), [](UiLanguage l) { return AppCopy(l).applePhoneOnly(); }},
        {QStringLiteral("apple-token"), [](UiLanguage l) { return AppCopy(l).appleNoToken(); }},
        {QStringLiteral("apple-failed"), [](UiLanguage l) { return AppCopy(l).appleFailed(); }},
        {QStringLiteral("apple-setup"), [](UiLanguage l) { return AuthCopy(l).appleSetup(); }},
        {QStringLiteral("need-email-password"), [](UiLanguage l) { return AppCopy(l).needEmailPassword(); }},
        {QStringLiteral("password-mismatch"), [](UiLanguage l) { return AuthCopy(l).passwordMismatch(); }},
        {QStringLiteral("user-disabled"), [](UiLanguage l) { return AuthCopy(l).accountDisabled(); }},
    };
    if (auto rule = rules.find(*code); rule != rules.end()) return (*rule)(language);
    // A code with blanks is already a sentence.
    if (code->contains(QLatin1Char(' '))) return *code;
    return copy.authError(*code);
}

// Only the waiting-for-network text gives the plain link failure. Any other message, an absent one
// included, gives the notes-fetch failure text.
QString linkFailureMessage(UiLanguage language, const std::optional<QString>& message) {
    // The account could not be reached: the profile is not linked.
    if (message == WaitingForNetwork::text) return AppCopy(language).linkFailed();
    return AppCopy(language).notesFetchFailed();
}

// Walks up the parent chain from context and keeps the outermost widget that has its own style
// sheet. When none has one it returns context's window, and a null context gives null.
QWidget* styledHost(QWidget* context) {
    if (!context) return nullptr;
    QWidget* styled = nullptr;
    for (QWidget* w = context; w; w = w->parentWidget())
        if (!w->styleSheet().isEmpty()) styled = w;
    return styled ? styled : context->window();
}

// The snack host is the parent's window. It is kept so the success message can still be shown
// after this dialog closes and deletes itself.
LinkAccountDialog::LinkAccountDialog(LinkActions actions, UserProfile profile, ProfileService& profiles,
                                     QWidget* parent)
    : QDialog(parent),
      _actions(std::move(actions)),
      _profile(std::move(profile)),
      _profiles(profiles),
      _snackHost(parent ? parent->window() : nullptr) {
    setObjectName(QStringLiteral("account-link-dialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A dialog is its own window and does not inherit the parent's palette, so the palette is
    // copied explicitly.
    if (parent) setPalette(parent->palette());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    _title = dialogLabel(this, QStringLiteral("linkTitle"), 20, 500);
    outer->addWidget(_title);

    QScrollArea* scroll = dialogScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    // The dialog's own background shows through in either theme.
    scroll->viewport()->setAutoFillBackground(false);
    content->setProperty("transparent", true);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    _body = dialogLabel(content, QStringLiteral("linkBody"), 14);
    _reassurance = dialogLabel(content, QStringLiteral("linkReassurance"), 14, 400, "muted");
    _google = dialogButton(content, QStringLiteral("linkGoogle"), "outlined");
    _orEmail = dialogLabel(content, QStringLiteral("linkOrEmail"), 12, 400, "muted");
    _orEmail->setAlignment(Qt::AlignCenter);
    _emailLabel = dialogLabel(content, QString(), 12, 500, "muted");
    _email = dialogField(content, QStringLiteral("linkEmail"), false);
    _email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    _passwordLabel = dialogLabel(content, QString(), 12, 500, "muted");
    _password = dialogField(content, QStringLiteral("linkPassword"), true);
    _confirmLabel = dialogLabel(content, QString(), 12, 500, "muted");
    _confirm = dialogField(content, QStringLiteral("linkConfirmPassword"), true);
    _forgot = dialogButton(content, QStringLiteral("forgotPassword"), "text");
    // The answers to a press sit under the form, outside the scrolling part, so they are seen
    // however short the window.
    _info = dialogLabel(this, QStringLiteral("linkInfo"), 14, 400, "primary");
    _error = dialogLabel(this, QStringLiteral("linkError"), 14, 400, "error");
    _info->hide();
    _error->hide();

    column->addWidget(_body);
    column->addSpacing(6);
    column->addWidget(_reassurance);
    column->addSpacing(12);
    // Sign in with Apple is not offered in the desktop build.
    column->addWidget(_google);
    column->addSpacing(12);
    column->addWidget(_orEmail);
    // Each label and field pair gets 8 units of space above the label and 4 between the label and
    // its field.
    for (auto [label, field] :
         {std::pair{_emailLabel, _email}, std::pair{_passwordLabel, _password}, std::pair{_confirmLabel, _confirm}}) {
        column->addSpacing(8);
        column->addWidget(label);
        column->addSpacing(4);
        column->addWidget(field);
    }
    auto* forgotRow = new QHBoxLayout();
    forgotRow->addStretch(1);
    forgotRow->addWidget(_forgot);
    column->addLayout(forgotRow);
    column->addStretch(1);
    scroll->setWidget(content);
    _scroll = scroll;
    outer->addWidget(scroll, 1);
    outer->addSpacing(4);
    outer->addWidget(_info);
    outer->addSpacing(4);
    outer->addWidget(_error);
    outer->addSpacing(8);

    QLayout* actionsRow = dialogActions();
    _close = dialogButton(this, QStringLiteral("linkClose"), "text");
    _newAccount = dialogButton(this, QStringLiteral("linkNewAccount"), "text");
    _linkEmail = dialogButton(this, QStringLiteral("linkWithEmail"), "filled");
    actionsRow->addWidget(_close);
    actionsRow->addWidget(_newAccount);
    actionsRow->addWidget(_linkEmail);
    outer->addLayout(actionsRow);

    // Close goes through reject, so closing during a run cancels a pending Google wait.
    connect(_close, &QPushButton::clicked, this, &LinkAccountDialog::reject);
    // Both email buttons share _signIn; true asks for a new account named after the profile.
    connect(_newAccount, &QPushButton::clicked, this, [this] { _signIn(true); });
    connect(_linkEmail, &QPushButton::clicked, this, [this] { _signIn(false); });
    connect(_forgot, &QPushButton::clicked, this, [this] { _resetPassword(); });
    connect(_google, &QPushButton::clicked, this, [this] { _run(_actions.linkWithGoogle); });

    // Re-texts every label through _applyCopy when the copy scope reports a change of copy.
    AppCopyScope::follow(this, [this](const AppCopy&) { _applyCopy(); });
    // The form scrolls when the window is short; the title, the answers and the buttons stay.
    fitDialog(this);
}

LinkAccountDialog::~LinkAccountDialog() = default;

// The link button shows the linking text while busy, which is why _setBusy calls this after every
// change of state.
void LinkAccountDialog::_applyCopy() {
    const AppCopy copy = AppCopyScope::of(this);
    const AuthCopy auth(copy.language());
    setWindowTitle(auth.guideTitle());
    _title->setText(auth.guideTitle());
    _body->setText(auth.guideBody());
    _reassurance->setText(auth.reassurance());
    _google->setText(QStringLiteral("G   ") + auth.linkGoogleAll());
    _orEmail->setText(auth.orEmail());
    _emailLabel->setText(copy.email());
    _passwordLabel->setText(copy.password());
    _confirmLabel->setText(auth.confirmPassword());
    _forgot->setText(auth.forgotPassword());
    _close->setText(auth.close());
    _newAccount->setText(copy.newEmailAccount());
    _linkEmail->setText(_busy ? copy.linking() : copy.linkWithEmail());
}

void LinkAccountDialog::_setBusy(bool busy) {
    _busy = busy;
    // Close stays usable: a browser sign-in may never come back.
    for (QPushButton* b : {_google, _forgot, _newAccount, _linkEmail}) b->setEnabled(!busy);
    _applyCopy();
}

// An empty optional hides the line. Any value shows it, even an empty text.
void LinkAccountDialog::_setError(const std::optional<QString>& text) {
    _error->setText(text.value_or(QString()));
    _error->setVisible(text.has_value());
    // The answer lines sit outside the scroll area, so showing or hiding one changes the dialog's
    // height and needs a refit.
    refitDialog(this);
}

void LinkAccountDialog::_setInfo(const std::optional<QString>& text) {
    _info->setText(text.value_or(QString()));
    _info->setVisible(text.has_value());
    refitDialog(this);
}

// The email is trimmed but the passwords are taken exactly as typed. A form problem is shown
// through linkMessage, clears any info line and starts no run.
void LinkAccountDialog::_signIn(bool create) {
    const QString email = _email->text().trimmed();
    const QString password = _password->text();
    const QString confirm = _confirm->text();
    if (auto problem = emailPasswordFormError(confirm, create, email, password)) {
        _setInfo(std::nullopt);
        _setError(linkMessage(AppCopyScope::of(this).language(), problem));
        return;
    }
    if (create) {
        // The lambda captures copies of the actions, the email and password, and the profile name.
        // The operation therefore never reads the dialog, which may close before the operation is
        // started.
        _run([actions = _actions, email, password, name = _profile.name()] {
            return actions.createAccount(email, password, name);
        });
    } else {
        _run([actions = _actions, email, password] { return actions.signIn(email, password); });
    }
}

// Ignored while busy. The old error is cleared and _waiting is set before the task starts, so a
// close from this point cancels the wait.
void LinkAccountDialog::_run(std::function<QCoro::Task<AuthResult>()> operation) {
    if (_busy) return;
    _setBusy(true);
    _setError(std::nullopt);
    _waiting = true;
    // The sign-in and the link complete even when the dialog is closed meanwhile.
    deliver(
        signInAndLink(_actions, _profiles, _profile.id(), std::move(operation)), this,
        [this](LinkOutcome outcome) { _finish(outcome); },
        [this](const std::exception& e) {
            qCWarning(velorinLog) << "Account link failed:" << e.what();
            _finish(LinkOutcome{LinkOutcome::Kind::signInFailed, false, false, std::nullopt});
        });
}

void LinkAccountDialog::_finish(const LinkOutcome& outcome) {
    // Cleared first, so a later close no longer tries to cancel anything.
    _waiting = false;
    const AppCopy copy = AppCopyScope::of(this);
    switch (outcome.kind) {
        case LinkOutcome::Kind::linked: {
            // The host and the text are taken before accept(), which closes the dialog and
            // schedules its deletion. The host is checked again because that window may be gone by
            // then.
            QPointer<QWidget> host = _snackHost;
            // Copying that continues wins over a switched account. For example, with both flags
            // true the copy-continues text is shown.
            const QString text = outcome.copyContinues ? AuthCopy(copy.language()).linkedCopyContinues()
                                 : outcome.switchedAccount ? copy.switchedAccount()
                                                           : copy.linkedNotes();
            accept();
            if (host) SnackBar::show(host, text);
            return;
        }
        case LinkOutcome::Kind::linkFailed:
            // Busy ends on every failure, so the buttons work again for a retry.
            _setBusy(false);
            _setError(linkFailureMessage(copy.language(), outcome.code));
            return;
        case LinkOutcome::Kind::signInFailed:
            _setBusy(false);
            // A cancelled sign-in clears the error line instead of reporting a failure.
            if (outcome.cancelled)
                _setError(std::nullopt);
            else
                _setError(linkMessage(copy.language(), outcome.code));
            return;
    }
}

// Needs a non-empty email containing "@". Otherwise it shows the reset-needs-email error and sends
// nothing.
void LinkAccountDialog::_resetPassword() {
    const QString email = _email->text().trimmed();
    const AuthCopy auth(AppCopyScope::of(this).language());
    if (email.isEmpty() || !email.contains(QLatin1Char('@'))) {
        _setInfo(std::nullopt);
        _setError(auth.resetNeedEmail());
        return;
    }
    _setBusy(true);
    _setError(std::nullopt);
    _setInfo(std::nullopt);
    deliver(
        _actions.sendPasswordReset(email), this,
        [this, email](std::optional<QString> code) {
            _setBusy(false);
            const AppCopy copy = AppCopyScope::of(this);
            if (code)
                _setError(copy.authError(*code));
            else
                _setInfo(AuthCopy(copy.language()).resetSent(email));
        },
        [this](const std::exception& e) {
            qCWarning(velorinLog) << "Password reset failed:" << e.what();
            _setBusy(false);
            // An exception is logged and shown as the generic link failure.
            _setError(AppCopyScope::of(this).linkFailed());
        });
}

void LinkAccountDialog::reject() {
    // Cancels only while a run is pending and a cancel action exists, then closes as usual.
    if (_waiting && _actions.cancelWait) _actions.cancelWait();
    QDialog::reject();
}

QDialog* showAccountLinkDialog(LinkActions actions, QWidget* context, const UserProfile& profile,
                               ProfileService& profiles) {
    // A missing config callable counts as not configured.
    const FirebaseConfig config = actions.config ? actions.config() : FirebaseConfig::notConfigured();
    // The app's root holds the dialog: the page that opened it may be replaced while it runs,
    // and the root carries the program's style.
    context = styledHost(context);
    // When the account service is available the full dialog opens. Otherwise a notice shows the
    // config's message, or the reassurance text when the config gives none.
    if (config.available) {
        auto* dialog = new LinkAccountDialog(std::move(actions), profile, profiles, context);
        dialog->open();
        return dialog;
    }
    const AppCopy copy = AppCopyScope::of(context);
    auto* notice = new QDialog(context);
    notice->setObjectName(QStringLiteral("account-link-notice"));
    notice->setAttribute(Qt::WA_DeleteOnClose);
    if (context) notice->setPalette(context->palette());
    notice->setWindowTitle(copy.connectAccount());
    auto* column = new QVBoxLayout(dialogBody(notice));
    column->setContentsMargins(24, 20, 24, 16);
    auto* title = dialogLabel(notice, QString(), 20, 500);
    title->setText(copy.connectAccount());
    auto* text = dialogLabel(notice, QStringLiteral("linkNoticeText"), 14);
    text->setText(config.message.value_or(AuthCopy(copy.language()).reassurance()));
    QLayout* row = dialogActions();
    auto* close = dialogButton(notice, QStringLiteral("linkNoticeClose"), "text");
    close->setText(copy.close());
    QObject::connect(close, &QPushButton::clicked, notice, &QDialog::reject);
    row->addWidget(close);
    column->addWidget(title);
    column->addWidget(text);
    column->addLayout(row);
    // open() shows the notice window-modal and returns at once. Both dialogs delete themselves on
    // close, so the returned pointer lives only while the dialog is shown.
    notice->open();
    return notice;
}

QDialog* showAccountLinkDialog(AuthService& auth, QWidget* context, const UserProfile& profile,
                               ProfileService& profiles, FirestoreSyncService& sync) {
    // Builds the actions from the live services and delegates to the overload above.
    return showAccountLinkDialog(LinkActions::from(auth, sync), context, profile, profiles);
}

}  // namespace velorin
