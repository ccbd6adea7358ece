/*
 * Runs the launch prompts after the home shell first paints. An event filter catches the first
 * paint and defers one turn; _run then awaits the update step, the verse question and the
 * notification rescheduling in that order. After each await it checks that both this object and
 * the shell still exist. The update step is a replaceable function held in a function-local static
 * that defaults to checkForUpdate. verseQuestion builds the dialog that _askNotifications shows
 * once, and _askNotifications saves its answer.
 */
#include "screens/launch_prompts.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app_platform.h"
#include "build_settings.h"
#include "l10n/daily_verse_copy.h"
#include "platform/log.h"
#include "services/daily_verse.h"
#include "services/guarded_task.h"
#include "services/signal_or_gone.h"
#include "services/verse_notifications.h"
#include "services/verse_prefs.h"
#include "services/version_config_store.h"
#include "services/version_policy.h"
#include "widgets/dialog_fit.h"
#include "widgets/plain_label.h"
#include "widgets/upgrade_dialog.h"
#include "theme/text_scale_service.h"

namespace velorin {

namespace {

// The published version against this build: a prompt when the policy asks for one; "Later"
// remembers the version, anything else opens the store link when there is one.
QCoro::Task<> checkForUpdate(UiLanguage language, QWidget* home) {
    QPointer<QWidget> guard(home);
    // Builds that do not track releases skip the check entirely.
    if (!tracksRelease()) co_return;
    const VersionConfigStore store;
    const std::optional<VersionConfig> config = co_await store.fetch();
    // A missing config, or a shell gone meanwhile, ends the step without a prompt.
    if (!config || !guard) co_return;
    const PlatformRelease release = config->releaseFor(settings::platformKey);
    const QString notes = config->notesForLanguageCode(uiLanguageName(language));
    const std::optional<QString> dismissed = loadDismissedLatest();
    // The decision weighs the release against the version dismissed earlier and the notes; a
    // prompt of none ends the step.
    const UpdateDecision decision = decideUpdate(dismissed, notes, release);
    if (decision.prompt == UpdatePrompt::none || !guard) co_return;
    const PromptCopy copy(language);
    UpgradeTexts texts;
    // Only the title depends on whether the update is required; the other texts are shared.
    texts.title = decision.prompt == UpdatePrompt::required ? copy.requiredTitle() : copy.optionalTitle();
    texts.fallbackBody = copy.fallbackBody();
    texts.later = copy.later();
    texts.update = copy.update();
    texts.noLink = copy.unavailable();
    const bool later = co_await showUpgradeDialog(guard, decision, texts);
    // "Later" stores the offered version as dismissed; the other answer opens the store link.
    if (later) {
        saveDismissedLatest(decision.latest);
    } else if (decision.storeUrl) {
        const QUrl url(*decision.storeUrl);
        // A missing or invalid store link opens nothing.
        if (url.isValid()) openExternalUrl(url);
    }
}

LaunchPrompts::UpdateStep& updateStep() {
    // Initialised once on first use; setUpdateStep writes through the returned reference.
    static LaunchPrompts::UpdateStep step = checkForUpdate;
    return step;
}

}  // namespace

// parent must not be null, because its palette is copied so that the dialog matches the shell.
QDialog* verseQuestion(QWidget* parent, UiLanguage language) {
    const PromptCopy copy(language);
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("verse-permission-dialog"));
    dialog->setWindowTitle(copy.verseTitle());
    auto* column = new QVBoxLayout(dialogBody(dialog));
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    column->addWidget(plainLabel(copy.verseTitle(), 20, 600, dialog));
    column->addWidget(plainLabel(copy.verseBody(), 14, 400, dialog));
    QLayout* actions = dialogActions();
    auto* notNow = new QPushButton(copy.notNow(), dialog);
    notNow->setObjectName(QStringLiteral("verse-permission-not-now"));
    notNow->setProperty("kind", QStringLiteral("text"));
    applyFont(notNow, 14, 500);
    auto* allow = new QPushButton(copy.allow(), dialog);
    allow->setObjectName(QStringLiteral("verse-permission-allow"));
    allow->setProperty("kind", QStringLiteral("filled"));
    applyFont(allow, 14, 500);
    actions->addWidget(notNow);
    actions->addWidget(allow);
    column->addLayout(actions);
    // "Not now" rejects (0) and "Allow" accepts (1); closing the dialog any other way also
    // rejects.
    QObject::connect(notNow, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(allow, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->setPalette(parent->palette());
    return dialog;
}

void LaunchPrompts::setUpdateStep(UpdateStep step) {
    // An empty function restores the default check instead of leaving no step.
    updateStep() = step ? std::move(step) : LaunchPrompts::UpdateStep(checkForUpdate);
}

// As a child of home it is deleted together with the shell; the filter watches home's events.
LaunchPrompts::LaunchPrompts(UiLanguage language, QWidget* home) : QObject(home), _language(language), _home(home) {
    setObjectName(QStringLiteral("launch-prompts"));
    home->installEventFilter(this);
}

bool LaunchPrompts::eventFilter(QObject* watched, QEvent* event) {
    // _started makes the first paint the only trigger, and later paints pass straight through.
    if (watched == _home && event->type() == QEvent::Paint && !_started) {
        _started = true;
        // After the frame that is being drawn.
        QTimer::singleShot(0, this, [this] {
            // The QPointer stops a run queued for an object deleted before the timer fires.
            QPointer<LaunchPrompts> self(this);
            runGuarded("Launch prompts", [self]() -> QCoro::Task<> {
                if (self) co_await self->_run();
            });
        });
    }
    // The paint itself always goes on to the shell.
    return QObject::eventFilter(watched, event);
}

void LaunchPrompts::setLanguage(UiLanguage language) {
    // The same language does nothing; a change reschedules the verse notifications in the new
    // language, apart from _run.
    if (language == _language) return;
    _language = language;
    runGuarded("Daily verse rescheduling", [language] { return VerseNotifications::instance().reschedule(language); });
}

QCoro::Task<> LaunchPrompts::_run() {
    QPointer<LaunchPrompts> self(this);
    // Copied before the first await, so a setUpdateStep during the run leaves the step in progress
    // untouched.
    UpdateStep update = updateStep();
    try {
        if (self && self->_home) co_await update(self->_language, self->_home);
    } catch (const std::exception& e) {
        // A failing update check is logged, and the questions still follow.
        qCWarning(velorinLog) << "Update check skipped:" << e.what();
    }
    if (!self || !self->_home) co_return;
    co_await self->_askNotifications();
    if (!self || !self->_home) co_return;
    // The verse of the notification that started the program opens now, over no dialog.
    verseOpenBus().launchPromptsAnswered();
    const UiLanguage language = self->_language;
    // Runs even when the question was skipped or refused; a throw here leaves _finished false and
    // done unsent.
    co_await VerseNotifications::instance().reschedule(language);
    if (!self) co_return;
    self->_finished = true;
    emit self->done();
}

QCoro::Task<> LaunchPrompts::_askNotifications() {
    // If the saved preferences cannot be loaded, the question is skipped.
    VerseNotificationPrefs prefs;
    try {
        prefs = loadVersePrefs();
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Daily verse question skipped:" << e.what();
        co_return;
    }
    // Asked only while verses are enabled and the question was never asked, e.g. enabled and
    // unasked shows the dialog, and after any answer it never shows again.
    if (!prefs.enabled || prefs.permissionAsked || !_home) co_return;

    // Parented to the shell so that the app's style reaches it.
    QPointer<QDialog> dialog = verseQuestion(_home, _language);
    dialog->open();
    // Any result other than Accepted counts as a refusal.
    const int result = co_await signalOrGone(dialog.data(), &QDialog::finished);
    if (dialog) dialog->deleteLater();
    const bool allowed = result == QDialog::Accepted;

    // A refusal turns the verses off, and either answer marks the question asked; e.g. "Not now"
    // saves enabled false, asked true.
    VerseNotificationPrefs answered = prefs.copyWith({.enabled = allowed, .permissionAsked = true});
    // If the answer cannot be saved, the function returns before asking for permission.
    try {
        saveVersePrefs(answered);
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Daily verse answer not saved:" << e.what();
        co_return;
    }
    if (!allowed) co_return;
    // The answer is not used: without a notification service the verses stay on, and the
    // daily-verse page tells the reader that nothing shows now.
    co_await VerseNotifications::instance().requestPermission();
}

}  // namespace velorin
