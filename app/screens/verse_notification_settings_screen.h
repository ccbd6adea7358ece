#pragma once
// The daily-verse page: the on/off switch and the times of day. Every change is shown at once,
// saved, and followed by a rescheduling run. The preferences are read again each time the page
// is shown. UI thread only.
#include <QWidget>
#include <functional>
#include <optional>

#include "l10n/languages.h"
#include "services/verse_prefs.h"

class QVBoxLayout;
class QLabel;
class QPushButton;

namespace velorin {

class ToggleSwitch;

// The time picker the page uses unless a test replaces it: a dialog over `parent` with a time
// field, in the page's language (or the one in force at `parent`).
void dialogTimePicker(QWidget* parent, DayTime initial, std::function<void(std::optional<DayTime>)> done);

class VerseNotificationSettingsScreen : public QWidget {
    Q_OBJECT
public:
    // Asks for a time of day starting at `initial`; `done` gets the chosen time, or none when the
    // picker was dismissed. Tests replace it.
    using TimePicker =
        std::function<void(QWidget* parent, DayTime initial, std::function<void(std::optional<DayTime>)> done)>;
    static void setTimePicker(TimePicker picker);

    explicit VerseNotificationSettingsScreen(UiLanguage language, QWidget* parent = nullptr);

    const std::optional<VerseNotificationPrefs>& prefs() const { return _prefs; }
    UiLanguage language() const { return _language; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _load();
    void _rebuild();
    void _update(const VerseNotificationPrefs& next);
    void _setEnabled(bool on);
    void _editTimes(std::function<QList<DayTime>(QList<DayTime>)> change);
    void _pickTime(DayTime initial, std::function<void(DayTime)> chosen);
    void _showService(bool answers);

    UiLanguage _language;
    std::optional<VerseNotificationPrefs> _prefs;
    ToggleSwitch* _switch = nullptr;
    QLabel* _zone = nullptr;
    QLabel* _noService = nullptr;
    QWidget* _timesBox = nullptr;
    QVBoxLayout* _timesLayout = nullptr;
    QPushButton* _add = nullptr;
    QPushButton* _useUsual = nullptr;
};

}  // namespace velorin
