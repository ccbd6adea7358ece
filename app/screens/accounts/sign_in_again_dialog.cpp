/*
 * Builds the dialog that signs one known account in again, by password or by Google, and connects
 * the root to the account signals of the sync and auth services. The constructor lays out the
 * widgets. The submit button and the Return key go through _submit, which checks the password
 * before handing an email operation to _run; the Google button hands withGoogle to _run directly.
 * _run marks the dialog busy, awaits the operation through deliver, and on success closes the
 * dialog before calling the waiting callback. followAccountMessages connects once, and each later
 * expiry of the active profile's account opens at most one dialog.
 */
#include "screens/accounts/sign_in_again_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app_platform.h"
#include "l10n/app_copy.h"
#include "l10n/auth_copy.h"
#include "platform/google_sign_in.h"
#include "platform/log.h"
#include "screens/accounts/account_link_dialog.h"
#include "services/deliver.h"
#include "services/firestore_sync_service.h"
#include "services/profile_service.h"
#include "theme/text_scale_service.h"
#include "widgets/app_copy_scope.h"
#include "widgets/dialog_fit.h"
#include "widgets/overlay.h"
#include "widgets/plain_label.h"

namespace velorin {
namespace {

// Starts with no text: _applyCopy fills it, so a language change can rewrite it. The object name
// is the widget's lookup key.
QLabel* textLabel(QWidget* parent, const QString& key, double size, int weight = 400, const char* role = nullptr) {
    QLabel* label = plainLabel(QString(), size, weight, parent, role);
    label->setObjectName(key);
    return label;
}

// The "kind" property picks the button's look in the style sheet; this file uses filled, outlined
// and text.
QPushButton* actionButton(QWidget* parent, const QString& key, const char* kind) {
    auto* button = new QPushButton(parent);
    button->setObjectName(key);
    button->setProperty("kind", QString::fromLatin1(kind));
    button->setCursor(Qt::PointingHandCursor);
    applyFont(button, 14, 500);
    return button;
}

}  // namespace

// Each operation holds a QPointer to the service, so an operation that runs after the AuthService
// is gone fails with "Not available" instead of using it. The uid is captured by value, so every
// operation targets the account the dialog was built for.
SignInAgainActions SignInAgainActions::from(AuthService& auth, QString accountUid) {
    QPointer<AuthService> a(&auth);
    SignInAgainActions actions;
    actions.withEmail = [a, accountUid](QString email, QString password) -> QCoro::Task<AuthResult> {
        if (!a) co_return AuthResult::failure(QStringLiteral("Not available"));
        co_return co_await a->signInAgainWithEmail(accountUid, email, password);
    };
    actions.withGoogle = [a, accountUid]() -> QCoro::Task<AuthResult> {
        if (!a) co_return AuthResult::failure(QStringLiteral("Not available"));
        co_return co_await a->signInAgainWithGoogle(accountUid);
    };
    // Stops only the Google plugin's wait, and only when the registry has that plugin; the
    // AuthService is not involved.
    actions.cancelWait = [] {
        if (auto google = platformRegistry().get<platform::GoogleSignIn>(platform::PluginKind::GoogleSignIn))
            google->cancel();
    };
    return actions;
}

SignInAgainDialog::SignInAgainDialog(SignInAgainActions actions, QString email, QString reason,
                                     std::function<void()> onSignedIn, QWidget* parent)
    : QDialog(parent),
      _actions(std::move(actions)),
      _emailAddress(std::move(email)),
      _reasonText(std::move(reason)),
      _onSignedIn(std::move(onSignedIn)) {
    setObjectName(QStringLiteral("sign-in-again-dialog"));
    // The dialog frees itself once closed, so showSignInAgainDialog can hand it out without the
    // caller owning it.
    setAttribute(Qt::WA_DeleteOnClose);
    // The dialog grows with an error line instead of squeezing its buttons.
    auto* column = new QVBoxLayout(dialogBody(this));
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(0);
    _title = textLabel(this, QStringLiteral("signInAgainTitle"), 20, 500);
    _reason = textLabel(this, QStringLiteral("signInAgainReason"), 14);
    _account = textLabel(this, QStringLiteral("signInAgainAccount"), 14, 500);
    _password = new QLineEdit(this);
    _password->setObjectName(QStringLiteral("signInAgainPassword"));
    _password->setEchoMode(QLineEdit::Password);
    applyFont(_password, 16);
    _google = actionButton(this, QStringLiteral("signInAgainGoogle"), "outlined");
    _error = textLabel(this, QStringLiteral("signInAgainError"), 14, 400, "error");
    _error->hide();
    _cancel = actionButton(this, QStringLiteral("signInAgainCancel"), "text");
    _submitButton = actionButton(this, QStringLiteral("signInAgainSubmit"), "filled");
    for (QWidget* w : std::initializer_list<QWidget*>{_password, _google, _cancel, _submitButton})
        w->setMinimumHeight(44);

    column->addWidget(_title);
    column->addSpacing(12);
    column->addWidget(_reason);
    column->addSpacing(12);
    column->addWidget(_account);
    // An empty address means email sign-in is not offered: the password field and the submit
    // button are hidden, which leaves Google and Cancel. The field is still created, so _applyCopy
    // can set its placeholder either way.
    const bool withPassword = !_emailAddress.isEmpty();
    if (withPassword) {
        column->addSpacing(8);
        column->addWidget(_password);
    }
    _password->setVisible(withPassword);
    column->addSpacing(12);
    column->addWidget(_google);
    column->addSpacing(8);
    column->addWidget(_error);
    column->addSpacing(12);
    QLayout* row = dialogActions();
    row->addWidget(_cancel);
    row->addWidget(_submitButton);
    _submitButton->setVisible(withPassword);
    column->addLayout(row);

    connect(_cancel, &QPushButton::clicked, this, &SignInAgainDialog::reject);
    connect(_submitButton, &QPushButton::clicked, this, [this] { _submit(); });
    connect(_password, &QLineEdit::returnPressed, this, [this] { _submit(); });
    connect(_google, &QPushButton::clicked, this, [this] { _run(_actions.withGoogle); });
    // All visible text comes from _applyCopy, and this hooks it to the app's copy, so a language
    // change rewrites the dialog.
    AppCopyScope::follow(this, [this](const AppCopy&) { _applyCopy(); });
}

void SignInAgainDialog::_applyCopy() {
    const AppCopy copy = AppCopyScope::of(this);
    const AuthCopy auth(copy.language());
    setWindowTitle(auth.signInAgainTitle());
    _title->setText(auth.signInAgainTitle());
    _reason->setText(_reasonText);
    _reason->setVisible(!_reasonText.isEmpty());
    _account->setText(_emailAddress.isEmpty() ? QString() : auth.signInAgainAs(_emailAddress));
    _account->setVisible(!_emailAddress.isEmpty());
    _password->setPlaceholderText(copy.password());
    _google->setText(QStringLiteral("G   ") + auth.linkGoogleAll());
    _cancel->setText(auth.cancel());
    // While busy, the submit button reads as linking; this is why _setBusy ends by calling
    // _applyCopy.
    _submitButton->setText(_busy ? copy.linking() : auth.signInButton());
}

void SignInAgainDialog::_setBusy(bool busy) {
    _busy = busy;
    // Cancel stays usable: a browser sign-in may never come back.
    for (QPushButton* b : {_google, _submitButton}) b->setEnabled(!busy);
    _applyCopy();
}

void SignInAgainDialog::_setError(const QString& text) {
    _error->setText(text);
    _error->setVisible(!text.isEmpty());
}

void SignInAgainDialog::_submit() {
    const QString password = _password->text();
    // Passwords shorter than six characters are refused here, before any request is made. For
    // example, "abc12" (5) shows the email-and-password sentence, and "abc123" (6) goes on.
    if (password.size() < 6) {
        _setError(AppCopyScope::of(this).needEmailPassword());
        return;
    }
    // The operation captures copies of the actions, the address and the password rather than
    // reading the dialog's members when it runs.
    _run([actions = _actions, email = _emailAddress, password] { return actions.withEmail(email, password); });
}

void SignInAgainDialog::_run(std::function<QCoro::Task<AuthResult>()> operation) {
    // A second click while an operation runs does nothing, and so does an empty action, such as a
    // test's actions that leave withGoogle unset.
    if (_busy || !operation) return;
    _setBusy(true);
    _setError(QString());
    deliver(
        operation(), this,
        [this](AuthResult result) {
            _setBusy(false);
            if (result.success) {
                // The callback is copied before accept(). The waiting action therefore runs from a
                // local copy after the dialog has closed.
                auto then = _onSignedIn;
                accept();
                if (then) then();
                return;
            }
            // A cancelled sign-in leaves the dialog open with no error, ready for another try.
            if (result.cancelled) return;
            // The account is gone and its profiles are unlinked: nothing is left to sign in to, and
            // the root says so with the deletion sentence.
            if (result.code == QLatin1String("user-not-found")) {
                reject();
                return;
            }
            // "other-account" gets its own sentence. Every other code goes through linkMessage,
            // the text the link dialog also uses.
            const UiLanguage language = AppCopyScope::of(this).language();
            if (result.code == QLatin1String("other-account"))
                _setError(AuthCopy(language).otherAccount());
            else
                _setError(linkMessage(language, result.code));
        },
        [this](const std::exception& e) {
            // The exception's text is only logged; the user sees the general link-failed sentence.
            qCWarning(velorinLog) << "Signing in again failed:" << e.what();
            _setBusy(false);
            _setError(AppCopyScope::of(this).linkFailed());
        });
}

void SignInAgainDialog::reject() {
    // Closing while busy ends the browser wait through cancelWait, so a Google sign-in that never
    // answers does not keep waiting after Cancel.
    if (_busy && _actions.cancelWait) _actions.cancelWait();
    QDialog::reject();
}

QDialog* showSignInAgainDialog(SignInAgainActions actions, QWidget* context, const QString& email,
                               const QString& reason, std::function<void()> onSignedIn) {
    // The parent is styledHost(context), so the dialog takes the app's style sheet. open() shows
    // it window-modal and returns at once.
    auto* dialog = new SignInAgainDialog(std::move(actions), email, reason, std::move(onSignedIn), styledHost(context));
    dialog->open();
    return dialog;
}

void followAccountMessages(QWidget* host, AuthService& auth, FirestoreSyncService& sync, ProfileService& profiles) {
    // The callbacks hold QPointers and check them first. The host is also each connection's
    // context, so the connections end when the host is destroyed.
    QPointer<QWidget> where(host);
    QObject::connect(&sync, &FirestoreSyncService::accountDeleted, host, [where] {
        if (where) SnackBar::show(where, AuthCopy(AppCopyScope::of(where).language()).accountDeletedElsewhere());
    });
    QObject::connect(&sync, &FirestoreSyncService::accountDisabled, host, [where] {
        if (where) SnackBar::show(where, AuthCopy(AppCopyScope::of(where).language()).accountDisabled());
    });
    QPointer<AuthService> a(&auth);
    QPointer<ProfileService> p(&profiles);
    QObject::connect(&auth, &AuthService::sessionExpired, host, [where, a, p](const QString& uid) {
        if (!where || !a || !p) return;
        const auto& profile = p->activeProfile();
        // Only the active profile's linked account counts. An expiry for another uid, or an expiry
        // when no profile is active, is ignored.
        if (!profile || profile->linkedAccountId() != uid) return;
        // One dialog at a time, whatever number of calls found the session gone.
        if (where->findChild<SignInAgainDialog*>()) return;
        // The address falls back to empty, so an account with no stored address is offered Google
        // only.
        showSignInAgainDialog(SignInAgainActions::from(*a, uid), where,
                              profile->linkedAccountEmail().value_or(QString()),
                              AuthCopy(AppCopyScope::of(where).language()).signInAgainSessionEnded());
    });
}

}  // namespace velorin
