#pragma once
// The prompts that follow the home shell's first frame, one after another: the update check, the
// one-time question whether daily verses may be sent, and the rescheduling of the verse
// notifications. Once the two questions are answered, the verse that waits on the verse-open bus
// (from the notification that started the program) goes to the home shell. It draws nothing: it
// lives beside the home shell (a child object of it) and stops between steps once the shell is
// gone. A new one is made each time the home shell is entered anew. UI thread only; no failure
// leaves it.
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>

#include "l10n/languages.h"

class QDialog;

namespace velorin {

// The verse question over `parent`, not yet shown; its `finished` result is 1 for "Allow" and 0
// for anything else.
QDialog* verseQuestion(QWidget* parent, UiLanguage language);

class LaunchPrompts : public QObject {
    Q_OBJECT
public:
    // The update step: checks the published version and shows its prompt; completes when the
    // reader has answered (or at once when there is nothing to show).
    using UpdateStep = std::function<QCoro::Task<>(UiLanguage language, QWidget* home)>;
    static void setUpdateStep(UpdateStep step);

    LaunchPrompts(UiLanguage language, QWidget* home);

    // The root passes the language in force at each rebuild; a change reschedules.
    void setLanguage(UiLanguage language);
    UiLanguage language() const { return _language; }
    bool finished() const { return _finished; }

signals:
    void done();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> _run();
    QCoro::Task<> _askNotifications();

    UiLanguage _language;
    QPointer<QWidget> _home;
    bool _started = false;
    bool _finished = false;
};

}  // namespace velorin
