/*
 * Helpers for the reading text size: mapping a size to a scale factor, stepping through the
 * allowed sizes in `kReadingFontSizes`, and reading keyboard state from a `KeyboardScope` found
 * for a widget. `TextScaleButtons` reads the current size from the `ProfileService`, refreshes the
 * enabled state of its two buttons on every change signal, and writes the next size through a
 * coroutine that is not awaited, logging a failure and showing it in a snack bar.
 */
#include "widgets/text_scale.h"

#include "widgets/app_copy_scope.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <exception>

#include "platform/log.h"
#include "services/profile_service.h"
#include "theme/text_scale_service.h"
#include "widgets/overlay.h"
#include "theme/scope_lookup.h"
#include "theme/focus_ring.h"

namespace velorin {

// The scale is the size relative to the default, clamped to the range the allowed sizes span; the
// default size gives 1.
double textScaleFor(double size) {
    return std::clamp(size / kDefaultReadingFontSize, kReadingFontSizes.front() / kDefaultReadingFontSize,
                      kReadingFontSizes.back() / kDefaultReadingFontSize);
}

// The 0.1 tolerance makes a current size equal to a listed one up to rounding count as that size;
// past either end the result stays at the first or last size.
double stepReadingFont(int direction, double current) {
    if (direction < 0) {
        for (auto it = kReadingFontSizes.rbegin(); it != kReadingFontSizes.rend(); ++it)
            if (*it < current - 0.1) return *it;
        return kReadingFontSizes.front();
    }
    for (double size : kReadingFontSizes)
        if (size > current + 0.1) return size;
    return kReadingFontSizes.back();
}

bool largeTabText(const QWidget* widget) {
    // The two factors of 14 cancel, so this is true when the scale at the widget exceeds 1.15.
    return 14 * TextScaleService::scaleAt(widget) / 14 > 1.15;
}

KeyboardScope::KeyboardScope(QWidget* host, bool keyboardUp, double inset)
    : QObject(host), _keyboardUp(keyboardUp), _inset(inset) {
    setObjectName(QStringLiteral("keyboard-scope"));
}

void KeyboardScope::update(bool keyboardUp, double inset) {
    // `changed` is emitted only when a value really differs; the inset is compared exactly.
    if (keyboardUp == _keyboardUp && inset == _inset) return;
    _keyboardUp = keyboardUp;
    _inset = inset;
    emit changed();
}

KeyboardScope* KeyboardScope::of(const QWidget* widget) { return findScope<KeyboardScope>(widget); }

// Returns 0 for every widget, so `keyboardUp` and `keyboardInset` rest on the scope alone.
double platformBottomInset(const QWidget*) { return 0; }

bool keyboardUp(const QWidget* widget) {
    if (auto* scope = KeyboardScope::of(widget); scope && scope->keyboardUp()) return true;
    return platformBottomInset(widget) > 0;
}

double keyboardInset(const QWidget* widget) {
    auto* scope = KeyboardScope::of(widget);
    // Without a scope the scope's share counts as 0.
    return std::max(scope ? scope->inset() : 0.0, platformBottomInset(widget));
}

TextScaleButtons::TextScaleButtons(ProfileService& profiles, QWidget* parent)
    : QWidget(parent), _profiles(profiles), _down(new QToolButton(this)), _up(new QToolButton(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const std::pair<QToolButton*, QString> buttons[] = {{_down, QStringLiteral("textScaleDown")},
                                                        {_up, QStringLiteral("textScaleUp")}};
    for (const auto& [button, key] : buttons) {
        button->setObjectName(key);
        button->setProperty("kind", QStringLiteral("text-scale"));
        button->setCursor(Qt::PointingHandCursor);
        addFocusRing(button, 18);
        row->addWidget(button);
    }
    const QString down = QStringLiteral("A\u2212");
    _down->setText(down);
    _down->setToolTip(down);
    _up->setText(QStringLiteral("A+"));
    _up->setToolTip(QStringLiteral("A+"));
    applyFont(_down, 14, 800);
    applyFont(_up, 18, 800);
    connect(_down, &QToolButton::clicked, this, [this] { _step(-1); });
    connect(_up, &QToolButton::clicked, this, [this] { _step(+1); });
    // Any profile change, including this widget's own saves, updates the enabled state.
    connect(&_profiles, &Observable::changed, this, &TextScaleButtons::_refresh);
    _refresh();
}

void TextScaleButtons::setFixedTextSize() {
    applyFixedFont(_down, 14, 800);
    applyFixedFont(_up, 18, 800);
}

double TextScaleButtons::currentSize() const {
    const auto& data = _profiles.profileData();
    // Without profile data the default size is assumed.
    return data ? data->fontSize() : kDefaultReadingFontSize;
}

void TextScaleButtons::_refresh() {
    const double size = currentSize();
    // Each button is disabled at its end of the range, with the same 0.1 tolerance as the
    // stepping.
    _down->setEnabled(size > kReadingFontSizes.front() + 0.1);
    _up->setEnabled(size < kReadingFontSizes.back() - 0.1);
}

void TextScaleButtons::_step(int direction) {
    const double next = stepReadingFont(direction, currentSize());
    // Not awaited by the press; a failed write is shown, never lost in the event loop.
    [](QPointer<TextScaleButtons> self, ProfileService* profiles, double size) -> QCoro::Task<> {
        try {
            co_await profiles->updateFontSize(size);
        } catch (const std::exception& e) {
            qCWarning(velorinLog) << "Text size not saved:" << e.what();
            if (self) SnackBar::show(self, AppCopyScope::of(self).failure(e));
        }
    }(this, &_profiles, next);
}

}  // namespace velorin
