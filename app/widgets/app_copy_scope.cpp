/*
 * Keeps widgets showing the texts of their nearest AppCopyScope. A scope holds one AppCopy and
 * signals only when the language changes. Each followed widget gets a CopyFollower that finds its
 * scope, connects to it, and calls the widget's apply function only when the language differs from
 * the one it last applied.
 */
#include "widgets/app_copy_scope.h"

#include <QPointer>
#include <QWidget>
#include <exception>
#include <optional>

#include "platform/log.h"
#include "theme/scope_lookup.h"

namespace velorin {
namespace {

// Ties one widget to the texts of its nearest scope and remembers the language it last showed,
// so that nothing is re-read unless the language really changes.
class CopyFollower final : public ScopeFollower {
public:
    CopyFollower(QWidget* widget, std::function<void(const AppCopy&)> apply)
        : ScopeFollower(widget), _apply(std::move(apply)) {
        rescope();
    }

protected:
    void rescope() override {
        AppCopyScope* scope = AppCopyScope::nearest(widget());
        // Connections are swapped only when the nearest scope differs; either way present runs,
        // and it returns early if the language is unchanged.
        if (scope != _scope) {
            disconnect(_changed);
            disconnect(_gone);
            _scope = scope;
            if (scope) {
                _changed = connect(scope, &AppCopyScope::languageChanged, this, &CopyFollower::present);
                // Looked up again once the scope is fully gone; until then it is still a child.
                _gone = connect(scope, &QObject::destroyed, this, [this] {
                    QMetaObject::invokeMethod(this, [this] { rescope(); }, Qt::QueuedConnection);
                });
            }
        }
        // With no scope, or once the QPointer has cleared, a default AppCopy is applied.
        present(_scope ? _scope->copy() : AppCopy());
    }

private:
    void present(const AppCopy& copy) {
        // _shown starts empty, so the first present always applies, English included.
        if (_shown == copy.language()) return;
        _shown = copy.language();
        try {
            _apply(copy);
        } catch (const std::exception& e) {
            qCWarning(velorinLog) << "Interface texts not applied:" << e.what();
        } catch (...) {
            qCWarning(velorinLog) << "Interface texts not applied: unknown error";
        }
    }

    std::function<void(const AppCopy&)> _apply;
    QPointer<AppCopyScope> _scope;
    QMetaObject::Connection _changed;
    QMetaObject::Connection _gone;
    std::optional<UiLanguage> _shown;
};

}  // namespace

AppCopyScope::AppCopyScope(QWidget* host, AppCopy copy) : QObject(host), _copy(copy) {}

void AppCopyScope::setCopy(AppCopy copy) {
    const bool changed = copy.language() != _copy.language();
    _copy = copy;
    if (changed) emit languageChanged(_copy);
}

AppCopyScope* AppCopyScope::nearest(const QWidget* place) { return findScope<AppCopyScope>(place); }

AppCopy AppCopyScope::of(const QWidget* place) {
    const AppCopyScope* scope = nearest(place);
    return scope ? scope->copy() : AppCopy();
}

void AppCopyScope::follow(QWidget* widget, std::function<void(const AppCopy&)> apply) {
    // A null widget or an empty function is ignored, so no follower is created.
    if (!widget || !apply) return;
    new CopyFollower(widget, std::move(apply));
}

}  // namespace velorin
