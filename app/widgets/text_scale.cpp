#include "widgets/text_scale.h"

#include <QWidget>

#include <algorithm>

#include "theme/text_scale_service.h"
#include "widgets/scope.h"

namespace velorin {

double textScaleFor(double size) {
    return std::clamp(size / kDefaultReadingFontSize, kReadingFontSizes.front() / kDefaultReadingFontSize,
                      kReadingFontSizes.back() / kDefaultReadingFontSize);
}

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
    return 14 * TextScaleService::scaleAt(widget) / 14 > 1.15;
}

KeyboardScope::KeyboardScope(QObject* host, bool keyboardUp, double inset)
    : QObject(host), _keyboardUp(keyboardUp), _inset(inset) {
    setObjectName(QStringLiteral("keyboard-scope"));
}

void KeyboardScope::update(bool keyboardUp, double inset) {
    if (keyboardUp == _keyboardUp && inset == _inset) return;
    _keyboardUp = keyboardUp;
    _inset = inset;
    emit changed();
}

KeyboardScope* KeyboardScope::of(const QObject* widget) { return findScope<KeyboardScope>(widget); }

double platformBottomInset(const QWidget*) { return 0; }

bool keyboardUp(const QWidget* widget) {
    if (auto* scope = KeyboardScope::of(widget); scope && scope->keyboardUp()) return true;
    return platformBottomInset(widget) > 0;
}

double keyboardInset(const QWidget* widget) {
    auto* scope = KeyboardScope::of(widget);
    return std::max(scope ? scope->inset() : 0.0, platformBottomInset(widget));
}

}  // namespace velorin
