#pragma once
// The small dialog that signs one known account in again (its password, or Google), reached from
// a deletion that needs a recent sign-in, from a profile whose sync waits for its account, and
// from a session that ended. After it succeeds the action that waited goes on. Also the root's
// follow-up of the account's fate: the sentence when the account was deleted on another device or
// turned off.
#include <QCoroTask>
#include <QDialog>
#include <functional>

#include "services/auth_service.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace velorin {

class FirestoreSyncService;
class ProfileService;
struct UserProfile;

// The sign-in operations the dialog runs; tests give their own.
struct SignInAgainActions {
    std::function<QCoro::Task<AuthResult>(QString, QString)> withEmail;
    std::function<QCoro::Task<AuthResult>()> withGoogle;
    std::function<void()> cancelWait;

    static SignInAgainActions from(AuthService& auth, QString accountUid);
};

class SignInAgainDialog : public QDialog {
    Q_OBJECT
public:
    // `email` is the account's address (empty: only Google is offered); `reason` says why.
    SignInAgainDialog(SignInAgainActions actions, QString email, QString reason, std::function<void()> onSignedIn,
                      QWidget* parent);

    bool isBusy() const { return _busy; }
    void reject() override;

private:
    void _run(std::function<QCoro::Task<AuthResult>()> operation);
    void _submit();
    void _setBusy(bool busy);
    void _setError(const QString& text);
    void _applyCopy();

    SignInAgainActions _actions;
    QString _emailAddress;
    QString _reasonText;
    std::function<void()> _onSignedIn;
    bool _busy = false;

    QLabel* _title;
    QLabel* _reason;
    QLabel* _account;
    QLineEdit* _password;
    QPushButton* _google;
    QLabel* _error;
    QPushButton* _cancel;
    QPushButton* _submitButton;
};

QDialog* showSignInAgainDialog(SignInAgainActions actions, QWidget* context, const QString& email,
                               const QString& reason, std::function<void()> onSignedIn = {});

// Shows the account's fate in `host`: the sentence when it was deleted on another device or turned
// off, and the sign-in-again dialog when the session of the active profile's account ended.
void followAccountMessages(QWidget* host, AuthService& auth, FirestoreSyncService& sync, ProfileService& profiles);

}  // namespace velorin
