#pragma once
// The root of the app: owns the long-lived services, runs the start-up task, applies theme,
// interface texts and text scale to everything below it, and chooses the first screen.
#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "l10n/languages.h"
#include "models/app_error.h"

namespace velorin {

class AdminAccess;
class AppCopyScope;
class AppSettings;
class AuthService;
class FirestoreSyncService;
class HomeScreen;
class PageStack;
class ProfileService;
class TextScaleService;

class VelorinApp : public QWidget {
    Q_OBJECT
public:
    enum class ScreenKind { loading, error, language, welcome, profiles, home };

    explicit VelorinApp(bool cloudReady, QWidget* parent = nullptr);
    ~VelorinApp() override;

    bool cloudReady() const { return _cloudReady; }
    ProfileService& profiles() const { return *_profiles; }
    AuthService& auth() const { return *_auth; }
    AppSettings& settings() const { return *_settings; }
    AdminAccess& adminAccess() const { return *_adminAccess; }
    FirestoreSyncService& sync() const { return *_syncService; }

    // The screen the root shows now, and the stack whose first page it is.
    ScreenKind screenKind() const { return _kind; }
    PageStack* rootStack() const { return _stack; }
    HomeScreen* homeScreen() const;
    // The sentence the error page shows, in the language of that page.
    std::optional<QString> startupError() const;
    bool isReady() const { return _ready; }

    // The interface language in force and the administrator flag.
    UiLanguage _language() const;
    bool _admin() const;

    // The back action (Esc, Alt+Left, the mouse's back button): closes the newest overlay, else
    // pops the root stack, else hands it to the first screen. Never leaves the first screen.
    void back();

signals:
    // After each pass that brought the screen in line with the stores.
    void updated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> _initialize();
    void _startInitialize();
    void _warmFontsWhileLoading();
    QCoro::Task<> _startCloud();
    void _recordUsage();
    QString _cloudProjectId() const;
    void _refreshAdmin();
    void _retry();

    void _scheduleUpdate();
    void _update();
    ScreenKind _kindNow() const;
    QWidget* _buildHome(ScreenKind kind);
    QWidget* _loadingPage();
    QWidget* _errorPage();
    void _applyTheme();
    // The frame the window shows now, for the fade to a new look.
    QPixmap _shownFrame();
    void _showFailure(const QString& what, const std::exception& error);
    // The error page's language: the one in force, else the system's when the stored choice
    // could not be read.
    UiLanguage _errorLanguage() const;

    QCoro::Task<> _chooseLanguage(UiLanguage language);
    QCoro::Task<> _skipWelcome();
    QCoro::Task<> _switchProfile();

    const bool _cloudReady;
    ProfileService* _profiles;
    AuthService* _auth;
    AppSettings* _settings;
    AdminAccess* _adminAccess;
    FirestoreSyncService* _syncService = nullptr;

    bool _ready = false;
    // The settings of this attempt are read: the start steps may show before the rest is ready.
    bool _settingsRead = false;
    std::optional<AppError> _startupError;
    bool _retrying = false;
    // The active profile's stored data could not be read at start; told once the chooser shows.
    bool _tellUnreadableProfile = false;
    // The session's restore starts once, early; the rest of the cloud once the texts are ready.
    bool _authStarted = false;
    std::optional<QCoro::Task<>> _authStart;
    bool _cloudStarted = false;
    // The usage count waits for the session, so it knows whether the person is signed in.
    bool _usageReady = false;
    bool _updateQueued = false;
    bool _welcomeBusy = false;
    // The person chose to close without a text the disk refused.
    bool _closeAnyway = false;

    ScreenKind _kind = ScreenKind::loading;
    std::optional<QString> _homeProfileId;
    std::optional<UiLanguage> _welcomeLanguage;
    int _themeKey = -1;

    PageStack* _stack;
    AppCopyScope* _copyScope;
    TextScaleService* _textScale;
};

}  // namespace velorin
