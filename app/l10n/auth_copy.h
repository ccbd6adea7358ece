#pragma once
// Texts of the account link dialog and its guide, in the three interface languages.
#include <QString>

#include "l10n/languages.h"

namespace velorin {

class AuthCopy {
public:
    explicit AuthCopy(UiLanguage language = UiLanguage::en) : _language(language) {}

    QString forgotPassword() const;
    QString confirmPassword() const;
    QString orEmail() const;
    QString linkGoogleAll() const;
    QString linkAppleAll() const;
    QString passwordMismatch() const;
    QString appleSetup() const;
    QString resetNeedEmail() const;
    QString resetSent(const QString& address) const;

    // Shared by the dialog and the guide.
    QString guideTitle() const;
    QString guideBody() const;
    QString reassurance() const;
    QString close() const;
    QString connect() const;
    QString later() const;

    // Signing in again and the account's fate on other devices.
    QString accountDeletedElsewhere() const;
    // The account exists but was turned off: sync waits, the profile stays linked.
    QString accountDisabled() const;
    // A deletion that failed for a reason without a sentence of its own.
    QString deleteAccountFailed() const;
    QString signInAgain() const;
    QString signInAgainTitle() const;
    QString signInAgainSyncPaused() const;
    QString signInAgainSessionEnded() const;
    QString signInAgainAs(const QString& address) const;
    QString signInButton() const;
    QString cancel() const;
    QString otherAccount() const;
    // Linked; the copy of the profile's data goes on after the dialog has closed.
    QString linkedCopyContinues() const;

private:
    QString pick(const char* en, const char* mn, const char* ko) const;
    UiLanguage _language;
};

}  // namespace velorin
