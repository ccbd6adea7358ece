#pragma once
// Carries one AppCopy to a host widget, everything inside it, and the dialogs and windows opened
// over it. Widgets that show texts follow their scope and re-read their texts only when its
// language changes.
#include <QObject>
#include <functional>

#include "l10n/app_copy.h"

class QWidget;

namespace velorin {

class AppCopyScope : public QObject {
    Q_OBJECT
public:
    // Attaches the scope to `host` as its child; one scope per host.
    explicit AppCopyScope(QWidget* host, AppCopy copy = AppCopy());

    AppCopy copy() const { return _copy; }
    // Followers hear of a new copy only when its language differs from the current one.
    void setCopy(AppCopy copy);

    // The nearest scope at or above `place`, or nullptr.
    static AppCopyScope* nearest(const QWidget* place);
    // The texts in force at `place`; English when no scope is above it.
    static AppCopy of(const QWidget* place);

    // Calls `apply` now with the texts in force at `widget`, and again each time their language
    // changes: the scope switches language, the widget moves under another scope, or its scope
    // goes away (English then). The tie lasts as long as the widget. `apply` must not throw;
    // if it does, the failure is logged and stops there.
    static void follow(QWidget* widget, std::function<void(const AppCopy&)> apply);

signals:
    void languageChanged(const velorin::AppCopy& copy);

private:
    AppCopy _copy;
};

}  // namespace velorin
