#pragma once
// My page: the active profile's card with its account, the reading settings, further pages and
// links, and facts and licence of the current Bible text.
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "screens/accounts/account_link_dialog.h"
#include "screens/accounts/sign_in_again_dialog.h"

class QVBoxLayout;

namespace velorin {

class AppCopy;
class AppSettings;
class ShownRefresh;

class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    SettingsScreen(ProfileService& profiles, AuthService& auth, FirestoreSyncService& sync, AppSettings& settings,
                   bool admin, std::function<void()> onSwitchProfile, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    // The account operations used here; tests replace them.
    LinkActions linkActions;
    std::function<QCoro::Task<AuthResult>()> deleteAccount;
    std::function<QCoro::Task<>(QString)> useTranslation;
    // The sign-in-again operations for one account.
    std::function<SignInAgainActions(QString)> signInAgainFor;

    // Whether every section is on the page; the lower ones are shown one per turn after the
    // first frame (sectionsShown says when the last one is).
    bool allSectionsShown() const;

    void _confirmDeleteAccount();
    // Deletes the account; a deletion that needs a recent sign-in asks for it and then goes on.
    void _deleteAccount();

signals:
    void sectionsShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Shown;
    Shown _shownNow() const;
    // Rebuilds when what the page shows differs from what it was built from.
    void _refresh();
    // Rebuilds the content whatever it shows.
    void _rebuild();
    QWidget* _buildProfileSection(const AppCopy& copy);
    QWidget* _buildSettingsSection(const AppCopy& copy);
    QWidget* _buildVerseSection(const AppCopy& copy);
    QWidget* _buildAboutSection(const AppCopy& copy);
    QWidget* _buildLicenseSection(const AppCopy& copy);
    // A base text size at the text scale in force here.
    int _scaled(double size) const;
    void _scheduleReveal();
    void _revealNext();
    void _chooseTranslation(const QString& id);
    QString _t(const char* en, const char* mn, const char* ko) const;

    ProfileService& _profiles;
    AuthService& _auth;
    FirestoreSyncService& _sync;
    AppSettings& _settings;
    bool _admin;
    std::function<void()> _onSwitchProfile;
    QVBoxLayout* _list;
    QWidget* _content = nullptr;
    std::unique_ptr<Shown> _shown;  // what the content was built from
    ShownRefresh* _refresher;
    QPointer<QWidget> _column;                         // the page's sections, top to bottom
    QList<std::function<QWidget*()>> _laterSections;  // built one per turn after the first frame
    int _revealGeneration = 0;
    bool _revealWaiting = false;  // hidden when a section was due
};

// The text shown for a failed account deletion's code.
QString deleteErrorText(UiLanguage language, const std::optional<QString>& code);

}  // namespace velorin
