#pragma once
// The dialog that links a local profile to a cloud account: Google, an existing e-mail account,
// a new e-mail account, or a password-reset mail.
#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>

#include "l10n/languages.h"
#include "models/profile_records.h"
#include "services/auth_service.h"
#include "services/firestore_sync_service.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace velorin {

class ProfileService;

// The account operations the dialog runs; the default form reaches the sign-in and sync
// services, tests give their own.
struct LinkActions {
    std::function<FirebaseConfig()> config;
    std::function<QCoro::Task<AuthResult>(QString, QString)> signIn;
    std::function<QCoro::Task<AuthResult>(QString, QString, QString)> createAccount;
    std::function<QCoro::Task<AuthResult>()> linkWithGoogle;
    std::function<QCoro::Task<std::optional<QString>>(QString)> sendPasswordReset;
    std::function<QCoro::Task<LinkResult>()> linkProfile;
    // Ends a sign-in that waits for the browser.
    std::function<void()> cancelWait;

    static LinkActions from(AuthService& auth, FirestoreSyncService& sync);
};

// What a sign-in followed by the link came to.
struct LinkOutcome {
    enum class Kind { linked, signInFailed, linkFailed };
    Kind kind = Kind::linked;
    bool cancelled = false;
    bool switchedAccount = false;
    std::optional<QString> code;  // the sign-in's code or the link's message
    bool copyContinues = false;   // linked; the copy of the data goes on in the background
};

// Makes the profile active, signs in and links the profile; used whether or not the dialog is
// still there to see the answer.
QCoro::Task<LinkOutcome> signInAndLink(LinkActions actions, ProfileService& profiles, QString profileId,
                                       std::function<QCoro::Task<AuthResult>()> operation);

// The text the dialog shows for a sign-in code.
QString linkMessage(UiLanguage language, const std::optional<QString>& code);
// The text shown when linking failed after the sign-in: a sentence, never a transport's text.
QString linkFailureMessage(UiLanguage language, const std::optional<QString>& message);

// Where the account dialogs live: the topmost widget above `context` that carries the program's
// style sheet (the app's root), else its window. The host's own window is outside that style.
QWidget* styledHost(QWidget* context);

class LinkAccountDialog : public QDialog {
    Q_OBJECT
public:
    LinkAccountDialog(LinkActions actions, UserProfile profile, ProfileService& profiles, QWidget* parent);
    ~LinkAccountDialog() override;

    bool isBusy() const { return _busy; }

    void _signIn(bool create);
    void _resetPassword();
    void reject() override;

private:
    void _run(std::function<QCoro::Task<AuthResult>()> operation);
    void _finish(const LinkOutcome& outcome);
    void _setBusy(bool busy);
    void _setError(const std::optional<QString>& text);
    void _setInfo(const std::optional<QString>& text);
    void _applyCopy();

    LinkActions _actions;
    UserProfile _profile;
    ProfileService& _profiles;
    QPointer<QWidget> _snackHost;
    bool _busy = false;
    bool _waiting = false;  // a sign-in runs; closing ends its wait

    QLabel* _title;
    QScrollArea* _scroll;
    QLabel* _body;
    QLabel* _reassurance;
    QPushButton* _google;
    QLabel* _orEmail;
    QLabel* _emailLabel;
    QLineEdit* _email;
    QLabel* _passwordLabel;
    QLineEdit* _password;
    QLabel* _confirmLabel;
    QLineEdit* _confirm;
    QPushButton* _forgot;
    QLabel* _info;
    QLabel* _error;
    QPushButton* _close;
    QPushButton* _newAccount;
    QPushButton* _linkEmail;
};

// Shows the link dialog, or a notice when the cloud cannot be used. Not modal-blocking: returns
// the dialog shown, which deletes itself once closed.
QDialog* showAccountLinkDialog(LinkActions actions, QWidget* context, const UserProfile& profile,
                               ProfileService& profiles);
QDialog* showAccountLinkDialog(AuthService& auth, QWidget* context, const UserProfile& profile,
                               ProfileService& profiles, FirestoreSyncService& sync);

}  // namespace velorin
