/*
 * Shows and edits the daily-verse notification preferences. _load reads them, or falls back to a
 * default set with the usual times, and _rebuild redraws the switch, zone text and one row per
 * active time from _prefs. Every user change builds a new preferences value and goes through
 * _update, which stores it, redraws, saves and reschedules in that order. Times are chosen through
 * a replaceable picker function that answers asynchronously, so the edits run in its callbacks. A
 * permission request decides whether the no-service warning is visible.
 */
#include "screens/verse_notification_settings_screen.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyle>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/daily_verse_copy.h"
#include "platform/log.h"
#include "services/deliver.h"
#include "services/guarded_task.h"
#include "services/verse_notifications.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"
#include "widgets/app_copy_scope.h"
#include "widgets/app_bar.h"
#include "widgets/page_frame.h"
#include "widgets/plain_label.h"
#include "widgets/dialog_fit.h"
#include "widgets/toggle_switch.h"

namespace velorin {

namespace {

// Upper bound on the number of times: once 8 rows exist, _rebuild disables the add button.
constexpr int kMostTimes = 8;

}  // namespace

// The language comes from the page when the parent is one, otherwise from the nearest copy scope
// of the parent. The dialog is opened with open(), so this returns at once and the answer arrives
// later through done.
void dialogTimePicker(QWidget* parent, DayTime initial, std::function<void(std::optional<DayTime>)> done) {
    auto* screen = qobject_cast<VerseNotificationSettingsScreen*>(parent);
    const VerseSettingsCopy copy(screen ? screen->language() : AppCopyScope::of(parent).language());
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("verse-time-picker"));
    dialog->setWindowTitle(copy.pickTime());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(dialogBody(dialog, 360));
    auto* edit = new QTimeEdit(QTime(initial.hour, initial.minute), dialog);
    edit->setObjectName(QStringLiteral("verse-time-edit"));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    // The style's step arrows ignore the theme: the field steps with buttons of the icon font.
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    applyFont(edit, 20, 500);
    column->addWidget(plainLabel(copy.pickTime(), 20, 500, dialog));
    auto* field = new QHBoxLayout();
    field->setSpacing(4);
    field->addWidget(edit, 1);
    auto* up = iconButton(icon::expandLess, QString(), QStringLiteral("verse-time-up"), dialog);
    auto* down = iconButton(icon::expandMore, QString(), QStringLiteral("verse-time-down"), dialog);
    // QTimeEdit steps its current section, so these buttons change the hours or the minutes
    // depending on which part of the field is selected.
    QObject::connect(up, &QToolButton::clicked, edit, &QAbstractSpinBox::stepUp);
    QObject::connect(down, &QToolButton::clicked, edit, &QAbstractSpinBox::stepDown);
    field->addWidget(up);
    field->addWidget(down);
    column->addLayout(field);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // The box's own texts follow the system's language, not the program's.
    buttons->button(QDialogButtonBox::Ok)->setText(copy.ok());
    buttons->button(QDialogButtonBox::Cancel)->setText(copy.cancel());
    const std::pair<QDialogButtonBox::StandardButton, const char*> kinds[] = {{QDialogButtonBox::Ok, "filled"},
                                                                              {QDialogButtonBox::Cancel, "text"}};
    for (const auto& [which, kind] : kinds) {
        QPushButton* button = buttons->button(which);
        button->setProperty("kind", QString::fromLatin1(kind));
        button->setIcon(QIcon());
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        // The box has already styled its buttons.
        button->style()->unpolish(button);
        button->style()->polish(button);
        applyFont(button, 14, 500);
    }
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("verse-time-ok"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("verse-time-cancel"));
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    column->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The shared flag makes sure done runs at most once per dialog, whatever number of times
    // finished is emitted.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QDialog::finished, dialog, [edit, done, answered](int result) {
        if (*answered) return;
        *answered = true;
        // The time is read from the field only at finish. Cancel, Escape or closing the window
        // count as rejected and give nullopt.
        if (result == QDialog::Accepted)
            done(DayTime{edit->time().hour(), edit->time().minute()});
        else
            done(std::nullopt);
    });
    dialog->setPalette(parent->palette());
    dialog->open();
}

namespace {

// Function-local static initialised to the dialog on first use. It is shared by every page, so a
// replacement lasts until it is set again.
VerseNotificationSettingsScreen::TimePicker& timePicker() {
    static VerseNotificationSettingsScreen::TimePicker picker = dialogTimePicker;
    return picker;
}

}  // namespace

void VerseNotificationSettingsScreen::setTimePicker(TimePicker picker) {
    // An empty function restores the dialog picker instead of leaving no picker.
    timePicker() = picker ? std::move(picker) : TimePicker(dialogTimePicker);
}

VerseNotificationSettingsScreen::VerseNotificationSettingsScreen(UiLanguage language, QWidget* parent)
    : QWidget(parent), _language(language) {
    const VerseSettingsCopy copy(language);
    const PageFrame frame = buildPageFrame(this, QStringLiteral("verse-notification-settings"), PageLead::back, copy.title());
    auto* layout = frame.column;

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    body->setProperty("transparent", true);
    body->setMaximumWidth(720);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(8);

    auto* switchRow = new QWidget(body);
    auto* switchLayout = new QHBoxLayout(switchRow);
    switchLayout->setContentsMargins(0, 8, 0, 8);
    auto* switchTexts = new QVBoxLayout();
    switchTexts->addWidget(plainLabel(copy.enabled(), 16, 500, switchRow));
    switchTexts->addWidget(plainLabel(copy.enabledHelp(), 14, 400, switchRow, "muted"));
    switchLayout->addLayout(switchTexts, 1);
    _switch = new ToggleSwitch(switchRow);
    _switch->setObjectName(QStringLiteral("verse-enabled"));
    _switch->setAccessibleName(copy.enabled());
    switchLayout->addWidget(_switch, 0, Qt::AlignVCenter);
    // clicked passes the switch's new state. The switch has already flipped on screen, and
    // _setEnabled may flip it back through _rebuild.
    connect(_switch, &QAbstractButton::clicked, this, [this](bool on) { _setEnabled(on); });
    column->addWidget(switchRow);
    _noService = plainLabel(copy.noService(), 14, 500, body, "error");
    _noService->setObjectName(QStringLiteral("verse-no-service"));
    // Hidden until a permission answer says there is no notification service.
    _noService->hide();
    column->addWidget(_noService);

    column->addWidget(plainLabel(copy.zoneHelp(), 14, 400, body, "muted"));
    column->addSpacing(12);
    auto* heading = plainLabel(copy.times(), 14, 600, body, "section");
    column->addWidget(heading);
    _zone = plainLabel(QString(), 14, 400, body, "muted");
    _zone->setObjectName(QStringLiteral("verse-zone"));
    column->addWidget(_zone);

    _timesBox = new QWidget(body);
    _timesLayout = new QVBoxLayout(_timesBox);
    _timesLayout->setContentsMargins(0, 0, 0, 0);
    _timesLayout->setSpacing(0);
    column->addWidget(_timesBox);

    _add = new QPushButton(body);
    _add->setObjectName(QStringLiteral("verse-add"));
    _add->setProperty("kind", QStringLiteral("text"));
    _add->setCursor(Qt::PointingHandCursor);
    _add->setAccessibleName(copy.add());
    auto* addLayout = new QHBoxLayout(_add);
    addLayout->setContentsMargins(12, 8, 16, 8);
    auto* plus = iconLabel(icon::add, 20, _add);
    plus->setProperty("role", QStringLiteral("primary"));
    // The icon and the text ignore the mouse, so a press anywhere on them reaches the button
    // underneath.
    plus->setAttribute(Qt::WA_TransparentForMouseEvents);
    addLayout->addWidget(plus);
    auto* addText = plainLabel(copy.add(), 14, 500, _add, "primary");
    addText->setWordWrap(false);
    addText->setAttribute(Qt::WA_TransparentForMouseEvents);
    addLayout->addWidget(addText);
    // As large as its icon and text need at the text size in force, now and after a change.
    addLayout->setSizeConstraint(QLayout::SetMinimumSize);
    connect(_add, &QPushButton::clicked, this, [this] {
        // A new time starts at 21:00 and is appended. Because it goes through _editTimes, the
        // first addition also switches the preferences to custom times.
        _pickTime({21, 0}, [this](DayTime time) {
            _editTimes([time](QList<DayTime> times) {
                times.append(time);
                return times;
            });
        });
    });
    column->addWidget(_add, 0, Qt::AlignLeft);

    _useUsual = new QPushButton(copy.useUsual(), body);
    _useUsual->setObjectName(QStringLiteral("verse-use-usual"));
    _useUsual->setProperty("kind", QStringLiteral("text"));
    _useUsual->setCursor(Qt::PointingHandCursor);
    applyFont(_useUsual, 14, 500);
    connect(_useUsual, &QPushButton::clicked, this, [this] {
        // Only clears the custom-times flag. With no preferences loaded the click does nothing.
        if (_prefs) _update(_prefs->copyWith({.customTimes = false}));
    });
    column->addWidget(_useUsual, 0, Qt::AlignLeft);
    column->addStretch(1);

    auto* centre = new QWidget(scroll);
    centre->setProperty("transparent", true);
    auto* centreLayout = new QHBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->addWidget(body);
    scroll->setWidget(centre);
    layout->addWidget(scroll, 1);

    _load();
}

void VerseNotificationSettingsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Another page (the launch question) may have changed the preferences meanwhile.
    if (!event->spontaneous()) _load();
}

void VerseNotificationSettingsScreen::_load() {
    try {
        _prefs = loadVersePrefs();
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Daily verse settings not read:" << e.what();
        // A read failure still leaves a usable page: it shows this default set, and it is saved
        // only if the user changes something.
        _prefs = VerseNotificationPrefs{true, false, usualVerseTimes(), false};
    }
    _rebuild();
    // The service check runs on every load. Its answer only toggles the warning and never changes
    // the preferences.
    deliver(
        VerseNotifications::instance().requestPermission(), this, [this](bool answers) { _showService(answers); },
        [](const std::exception& e) { qCWarning(velorinLog) << "Notification service check skipped:" << e.what(); });
}

void VerseNotificationSettingsScreen::_showService(bool answers) { _noService->setVisible(!answers); }

void VerseNotificationSettingsScreen::_rebuild() {
    // Before the first load there is nothing to show, so the widgets keep their construction
    // state.
    if (!_prefs) return;
    const VerseSettingsCopy copy(_language);
    const VerseNotificationPrefs& prefs = *_prefs;
    _switch->setChecked(prefs.enabled);
    _zone->setText(prefs.customTimes ? copy.customZone() : copy.usualZone());

    // takeAt(0) until empty removes every row. The items are deleted now, while the widgets are
    // deleted later.
    while (QLayoutItem* item = _timesLayout->takeAt(0)) {
        // Rows may be rebuilt from their own button's click: they go later, unseen and unnamed.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setObjectName(QString());
            for (QObject* child : w->findChildren<QObject*>()) child->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    const QList<DayTime> times = prefs.activeTimes();
    for (int i = 0; i < times.size(); ++i) {
        auto* row = new QPushButton(_timesBox);
        // Rows and remove buttons are named by position, so after a removal the later rows take
        // the lower numbers.
        row->setObjectName(QStringLiteral("verse-time-%1").arg(i));
        row->setProperty("role", QStringLiteral("list-row"));
        row->setCursor(Qt::PointingHandCursor);
        row->setMinimumHeight(52);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 4, 0, 4);
        auto* clock = iconLabel(icon::schedule, 22, row);
        clock->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowLayout->addWidget(clock);
        rowLayout->addSpacing(12);
        auto* label = plainLabel(times[i].toDisplay(), 18, 500, row);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowLayout->addWidget(label, 1);
        auto* remove = iconButton(icon::close, copy.remove(), QStringLiteral("verse-remove-%1").arg(i), row, 20);
        rowLayout->addWidget(remove);
        connect(row, &QPushButton::clicked, this, [this, i, time = times[i]] {
            _pickTime(time, [this, i](DayTime picked) {
                _editTimes([i, picked](QList<DayTime> list) {
                    // The picker answers later and the list may have changed meanwhile. An index
                    // that is now out of range leaves the list as it is, yet the edit still marks
                    // the times as custom and saves.
                    if (i < list.size()) list[i] = picked;
                    return list;
                });
            });
        });
        connect(remove, &QToolButton::clicked, this, [this, i] {
            _editTimes([i](QList<DayTime> list) {
                // Example: with times 07:00, 12:00 and 21:00, removing index 1 leaves 07:00 and
                // 21:00, and the rows become verse-time-0 and verse-time-1.
                if (i < list.size()) list.removeAt(i);
                return list;
            });
        });
        _timesLayout->addWidget(row);
        row->show();
    }
    _add->setEnabled(times.size() < kMostTimes);
    // The way back to the usual times is offered only while custom times are in use.
    _useUsual->setVisible(prefs.customTimes);
}

void VerseNotificationSettingsScreen::_editTimes(std::function<QList<DayTime>(QList<DayTime>)> change) {
    if (!_prefs) return;
    // Starts from the active times, which can be the usual ones. The first edit therefore turns
    // them into a custom copy with the change applied.
    _update(_prefs->copyWith({.customTimes = true, .times = change(_prefs->activeTimes())}));
}

void VerseNotificationSettingsScreen::_pickTime(DayTime initial, std::function<void(DayTime)> chosen) {
    // The guard drops an answer that arrives after the page is gone, and a dismissed picker
    // (nullopt) changes nothing.
    QPointer<VerseNotificationSettingsScreen> self(this);
    timePicker()(this, initial, [self, chosen](std::optional<DayTime> time) {
        if (self && time) chosen(*time);
    });
}

void VerseNotificationSettingsScreen::_setEnabled(bool on) {
    if (!_prefs) return;
    if (!on) {
        // Turning off needs no permission and applies at once; the permission is recorded as
        // asked.
        _update(_prefs->copyWith({.enabled = false, .permissionAsked = true}));
        return;
    }
    deliver(
        VerseNotifications::instance().requestPermission(), this,
        [this](bool answers) {
            // Daily verses stay on without a notification service; the page says so.
            _showService(answers);
            // _prefs is checked again because this runs after the permission request has finished.
            if (_prefs) _update(_prefs->copyWith({.enabled = true, .permissionAsked = true}));
        },
        [this](const std::exception& e) {
            qCWarning(velorinLog) << "Notification permission skipped:" << e.what();
            // On failure nothing is saved, and redrawing sets the switch back to the stored state.
            _rebuild();
        });
}

void VerseNotificationSettingsScreen::_update(const VerseNotificationPrefs& next) {
    // The page shows the change before the save, so a failed save is only logged and the page
    // keeps the new values.
    _prefs = next;
    _rebuild();
    try {
        saveVersePrefs(next);
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Daily verse settings not saved:" << e.what();
    }
    // The interface may have changed language since the page opened: the schedule speaks the
    // one in force now, and so counts in its zone.
    const UiLanguage language = AppCopyScope::nearest(this) ? AppCopyScope::of(this).language() : _language;
    runGuarded("Daily verse rescheduling", [language] { return VerseNotifications::instance().reschedule(language); });
}

}  // namespace velorin
