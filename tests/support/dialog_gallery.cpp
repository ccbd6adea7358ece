/*
 * Builds the gallery of the program's dialogs, each opened over a window prepared by dressAsRoot
 * with the root's theme, fonts, text scale and copy scope. Several open lambdas read the interface
 * language or texts from the window's AppCopyScope, so dressAsRoot has to run first. Some kinds
 * return the widget their helper gives back. Others call a helper and then look the dialog up by
 * its object name through shown(). All actions are fakes: empty callbacks, a fixed Firebase
 * configuration, and Google linking that always reports cancellation.
 */
#include "support/dialog_gallery.h"

#include <QDialog>
#include <QFont>

#include "l10n/app_copy.h"
#include "l10n/daily_verse_copy.h"
#include "platform/memory_preference_store.h"
#include "screens/accounts/account_link_dialog.h"
#include "screens/accounts/sign_in_again_dialog.h"
#include "screens/launch_prompts.h"
#include "screens/verse_notification_settings_screen.h"
#include "services/profile_service.h"
#include "theme/text_scale_service.h"
#include "widgets/app_copy_scope.h"
#include "widgets/app_drawer.h"
#include "widgets/notes/note_dialogs.h"
#include "widgets/text_scale.h"
#include "widgets/upgrade_dialog.h"

namespace velorin::test {
namespace {

// Reads the language from the copy scope found for the window, which dressAsRoot installs.
UiLanguage languageAt(const QWidget* window) { return AppCopyScope::of(window).language(); }

// Returns the first visible child dialog with that object name and skips hidden ones left from
// earlier openings; it gives nullptr when none is visible.
QDialog* shown(QWidget* window, const QString& key) {
    for (auto* dialog : window->findChildren<QDialog*>(key))
        if (dialog->isVisible()) return dialog;
    return nullptr;
}

// A profile store that lives as long as the window the dialog is shown over.
ProfileService& profilesOf(QWidget* window) {
    // One static store serves every service made here and outlives them all.
    static platform::MemoryPreferenceStore store;
    // A ProfileService that is a direct child of the window is reused; otherwise a new one is
    // parented to the window, so Qt deletes it with the window.
    if (auto* service = window->findChild<ProfileService*>(QString(), Qt::FindDirectChildrenOnly)) return *service;
    return *new ProfileService(store, window);
}

LinkActions linkActions(bool cloud) {
    LinkActions actions;
    actions.config = [cloud] {
        // True gives a configured demo project and false gives notConfigured; the two account-link
        // kinds use these to show the dialog and its notice.
        return cloud ? FirebaseConfig{true, QStringLiteral("demo-velorin"), std::nullopt} : FirebaseConfig::notConfigured();
    };
    // Google linking always ends as cancelled, so no real sign-in runs.
    actions.linkWithGoogle = []() -> QCoro::Task<AuthResult> { co_return AuthResult::cancelledResult(); };
    return actions;
}

}  // namespace

const std::vector<DialogKind>& dialogKinds() {
    // Built once on first call; dialog_shot matches these names with blanks turned into dashes, so
    // renaming a kind changes its command-line argument.
    static const std::vector<DialogKind> kinds{
        {"verse permission",
         [](QWidget* window) -> QWidget* {
             QDialog* dialog = verseQuestion(window, languageAt(window));
             // Delete-on-close frees the dialog once it is dismissed; open() shows it without
             // blocking the caller.
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             dialog->open();
             return dialog;
         }},
        {"update",
         [](QWidget* window) -> QWidget* {
             const PromptCopy copy(languageAt(window));
             const UpgradeTexts texts{copy.fallbackBody(), copy.later(), copy.optionalTitle(), copy.unavailable(),
                                      copy.update()};
             const UpdateDecision decision{UpdatePrompt::optional, QStringLiteral("1.0.4"), QString(),
                                           QStringLiteral("https://store.example/velorin")};
             // The upgrade dialog is drawn inside the window, so the panel is returned rather than
             // a top-level dialog.
             return UpgradeDialog::open(window, decision, texts)->panel();
         }},
        {"note delete",
         [](QWidget* window) -> QWidget* {
             const AppCopy copy = AppCopyScope::of(window);
             askToDelete(window, QStringLiteral("note-delete-dialog"), copy.deleteNote(),
                         copy.deleteNoteAsk(QStringLiteral("Psalm 23: the shepherd and the table")),
                         QStringLiteral("note-delete-confirm"), [] {});
             // askToDelete returns nothing used here, so the dialog is found by the object name
             // passed to it.
             return shown(window, QStringLiteral("note-delete-dialog"));
         }},
        {"close with a note not saved",
         [](QWidget* window) -> QWidget* {
             askBeforeClosing(window, [] {}, [] {});
             return shown(window, QStringLiteral("close-not-saved"));
         }},
        {"verse time",
         [](QWidget* window) -> QWidget* {
             dialogTimePicker(window, DayTime{7, 30}, [](std::optional<DayTime>) {});
             return shown(window, QStringLiteral("verse-time-picker"));
         }},
        {"interface language",
         [](QWidget* window) -> QWidget* {
             const AppCopy copy = AppCopyScope::of(window);
             QList<std::pair<QString, QString>> rows;
             // One row per interface language, keyed as "drawer-language-" plus the language name
             // and labelled in the window's current language.
             for (UiLanguage language : {UiLanguage::en, UiLanguage::mn, UiLanguage::ko})
                 rows.append({QStringLiteral("drawer-language-") + uiLanguageName(language), copy.languageName(language)});
             return choiceDialog(window, QStringLiteral("drawer-language-dialog"), copy.uiLanguage(), rows, 1,
                                 [](int) {});
         }},
        {"account link",
         [](QWidget* window) -> QWidget* {
             // This kind and the next one differ only in whether the Firebase configuration is
             // set, which picks between the link dialog and its notice.
             return showAccountLinkDialog(linkActions(true), window, UserProfile(QStringLiteral("Ruth"), std::nullopt),
                                          profilesOf(window));
         }},
        {"account link notice",
         [](QWidget* window) -> QWidget* {
             return showAccountLinkDialog(linkActions(false), window, UserProfile(QStringLiteral("Ruth"), std::nullopt),
                                          profilesOf(window));
         }},
        {"sign in again",
         [](QWidget* window) -> QWidget* {
             // Empty actions and the link-failed text give the dialog its error state without any
             // real account.
             auto* dialog = new SignInAgainDialog(SignInAgainActions{}, QStringLiteral("ruth.batbayar@example.mn"),
                                                  AppCopy(languageAt(window)).linkFailed(), {}, window);
             dialog->open();
             return dialog;
         }},
    };
    return kinds;
}

// Sets the global current theme before the palette and style sheet are derived from it. The copy
// scope is reused only when it is a direct child of the window; a scope found further up is left
// untouched, and a new one is made under the window.
void dressAsRoot(QWidget* window, const ThemeData& theme, double readingSize, UiLanguage language) {
    setCurrentTheme(theme);
    window->setPalette(AppTheme::palette(theme));
    window->setStyleSheet(AppTheme::styleSheet(theme));
    QFont base = window->font();
    base.setFamilies(appFontFamilies());
    window->setFont(base);
    auto* scope = AppCopyScope::nearest(window);
    if (scope && scope->parent() == window)
        scope->setCopy(AppCopy(language));
    else
        new AppCopyScope(window, AppCopy(language));
    // Creates a TextScaleService when the window has none, then sets the scale derived from the
    // reading font size.
    auto* scale = TextScaleService::of(window);
    if (!scale) scale = new TextScaleService(window);
    scale->setScale(textScaleFor(readingSize));
}

}  // namespace velorin::test
