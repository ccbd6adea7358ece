// Shows the account link dialog over a window of the program's look with one of its answers, for
// screenshots under a real X server: velorin_link_dialog_shot WIDTH HEIGHT light|dark ANSWER
// where ANSWER is empty-fields, waiting, notes-failed or reset-sent. Fake account operations only.
#include <QApplication>
#include <QCoroTask>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include "app_platform.h"
#include "platform/memory_preference_store.h"
#include "platform/plugin_registry.h"
#include "screens/accounts/account_link_dialog.h"
#include "services/profile_service.h"

#include "theme/app_theme.h"

using namespace velorin;

// Makes a profile "Ruth" in an in-memory preference store, opens the link dialog over a window
// styled with the chosen theme, and drives the dialog for the chosen answer. The plugin registry
// is set before the profile service is made. The profile is created and selected before the dialog
// opens, and every account action the dialog calls is a fake. After 300 ms a timer fills the
// fields and clicks a button of the dialog, so the answer shows without any input.
int main(int argc, char** argv) {
    // Standard paths point at test locations, so the user's own directories stay untouched.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Five arguments, counting the program name.
    if (args.size() != 5) {
        qWarning("usage: velorin_link_dialog_shot WIDTH HEIGHT light|dark empty-fields|waiting|notes-failed|reset-sent");
        return 2;
    }
    const QString answer = args[4];
    // Any value other than "dark" gives the light theme.
    const ThemeData theme = args[3] == QLatin1String("dark") ? AppTheme::darkTheme() : AppTheme::lightTheme();

    platform::PluginRegistry registry;
    auto prefs = std::make_shared<platform::MemoryPreferenceStore>();
    registry.registerPlugin(platform::PluginKind::Preferences, prefs);
    setPlatformRegistry(&registry);
    ProfileService profiles(*prefs);
    std::optional<UserProfile> made;
    auto start = [&]() -> QCoro::Task<> {
        made = co_await profiles.createProfile(QStringLiteral("Ruth"));
        co_await profiles.selectProfile(made->id());
    };
    // waitFor runs the coroutine to its end, so `made` is set and the profile is selected before
    // the next line dereferences it.
    QCoro::waitFor(start());
    const UserProfile ruth = *made;

    QWidget window;
    window.setGeometry(0, 0, args[1].toInt(), args[2].toInt());
    setCurrentTheme(theme);
    window.setPalette(AppTheme::palette(theme));
    window.setStyleSheet(AppTheme::styleSheet(theme));
    QFont base = window.font();
    base.setFamilies(appFontFamilies());
    window.setFont(base);
    window.show();

    LinkActions actions;
    actions.config = [] { return FirebaseConfig{true, QStringLiteral("demo-velorin"), std::nullopt}; };
    actions.signIn = [](QString, QString) -> QCoro::Task<AuthResult> { co_return AuthResult::succeeded(); };
    actions.createAccount = [](QString, QString, QString) -> QCoro::Task<AuthResult> {
        co_return AuthResult::succeeded();
    };
    actions.linkWithGoogle = []() -> QCoro::Task<AuthResult> { co_return AuthResult::cancelledResult(); };
    actions.sendPasswordReset = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    // Only "waiting" gets the waiting-for-network failure; every other answer gets a result of
    // false with no text.
    actions.linkProfile = [answer]() -> QCoro::Task<LinkResult> {
        if (answer == QLatin1String("waiting")) co_return LinkResult::failed(WaitingForNetwork::text);
        co_return LinkResult{false, std::nullopt};
    };
    QDialog* dialog = showAccountLinkDialog(actions, &window, ruth, profiles);
    // With the dialog as context, the call is dropped if the dialog is gone before the timer
    // fires.
    QTimer::singleShot(300, dialog, [dialog, answer] {
        auto* email = dialog->findChild<QLineEdit*>(QStringLiteral("linkEmail"));
        auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("linkPassword"));
        // "empty-fields" leaves both fields empty, and "reset-sent" fills only the email.
        if (answer != QLatin1String("empty-fields")) email->setText(QStringLiteral("ruth@example.mn"));
        if (answer == QLatin1String("waiting") || answer == QLatin1String("notes-failed"))
            password->setText(QStringLiteral("secret1"));
        // "reset-sent" clicks forgotPassword; every other answer clicks linkWithEmail.
        const QString key = answer == QLatin1String("reset-sent") ? QStringLiteral("forgotPassword")
                                                                   : QStringLiteral("linkWithEmail");
        dialog->findChild<QPushButton*>(key)->click();
    });
    return app.exec();
}
