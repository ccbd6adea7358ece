/*
 * Keeps each widget's base font size, weight, scale cap and spacing as properties, and turns them
 * into a pixel font at the scale of the nearest TextScaleService above it. The service re-applies
 * its subtree when its scale changes. An application-wide filter re-applies a widget when it is
 * polished and a whole subtree when it is reparented, so widgets built before they reach a service
 * still take its scale.
 */
#include "theme/text_scale_service.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cmath>

#include "theme/scope_lookup.h"

namespace velorin {
namespace {

const char* const kSize = "velorinFontSize";
const char* const kWeight = "velorinFontWeight";
const char* const kCap = "velorinFontCap";
const char* const kSpacing = "velorinFontSpacing";

void applyScaled(QWidget* widget, double scaleInForce) {
    const QVariant size = widget->property(kSize);
    if (!size.isValid()) return;
    const double cap = widget->property(kCap).toDouble();
    // A negative cap marks a fixed font. Example: base 14, scale 1.3 and cap 1.2 give 14 × 1.2 =
    // 16.8, rounded to 17 px; the result is never below 1 px.
    const double scale = cap < 0 ? 1.0 : std::min(scaleInForce, cap);
    QFont font = widget->font();
    font.setFamilies(appFontFamilies());
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size.toDouble() * scale))));
    font.setWeight(fontWeight(widget->property(kWeight).toInt()));
    font.setLetterSpacing(QFont::AbsoluteSpacing, widget->property(kSpacing).toDouble());
    // Skipped when unchanged, so re-applying a whole tree touches only the widgets whose font
    // differs.
    if (font != widget->font()) widget->setFont(font);
}

// Widgets marked with a base size get their font again before their first show, and a whole
// page gets it again when it moves into another tree: a page built (and polished) first and
// pushed later takes the scale of the place it lands in, down to its last label.
class FontFollower : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (!watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (type == QEvent::Polish && widget->property(kSize).isValid()) {
            refreshFont(widget);
        } else if (type == QEvent::ParentChange &&
                   (widget->property(kSize).isValid() || !widget->children().isEmpty())) {
            // The scale is looked up once at the new place and used for the widget and for every
            // descendant that has a base size.
            const double scale = TextScaleService::scaleAt(widget);
            applyScaled(widget, scale);
            for (QWidget* child : widget->findChildren<QWidget*>()) applyScaled(child, scale);
        }
        return false;
    }
};

void ensureFollower() {
    static FontFollower* follower = nullptr;
    // Installed at most once, and only after the application object exists.
    if (follower || !qApp) return;
    follower = new FontFollower(qApp);
    qApp->installEventFilter(follower);
}

}  // namespace

QFont::Weight fontWeight(int cssWeight) {
    if (cssWeight <= 100) return QFont::Thin;
    if (cssWeight <= 200) return QFont::ExtraLight;
    if (cssWeight <= 300) return QFont::Light;
    if (cssWeight <= 400) return QFont::Normal;
    if (cssWeight <= 500) return QFont::Medium;
    if (cssWeight <= 600) return QFont::DemiBold;
    // Example: 450 and 500 both give Medium, and 550 gives DemiBold.
    if (cssWeight <= 700) return QFont::Bold;
    if (cssWeight <= 800) return QFont::ExtraBold;
    return QFont::Black;
}

TextScaleService::TextScaleService(QWidget* host) : QObject(host), _host(host) {
    // The service is a direct child of the host, which is where findScope looks for it.
    setObjectName(QStringLiteral("text-scale-service"));
    ensureFollower();
}

void TextScaleService::setScale(double scale) {
    // A scale within 1e-9 of the current one counts as unchanged, so there is no re-apply and no
    // signal.
    if (std::abs(scale - _scale) < 1e-9) return;
    _scale = scale;
    applyTree();
    emit changed();
}

TextScaleService* TextScaleService::of(const QWidget* widget) { return findScope<TextScaleService>(widget); }

double TextScaleService::scaleAt(const QWidget* widget) {
    auto* service = of(widget);
    return service ? service->scale() : 1.0;
}

void TextScaleService::applyTree() {
    // The host is a QPointer, so a destroyed host leaves nothing to apply.
    if (!_host) return;
    applyScaled(_host, _scale);
    for (QWidget* widget : _host->findChildren<QWidget*>()) applyScaled(widget, _scale);
}

void applyFont(QWidget* widget, double size, int weight, double maxScale, double letterSpacing) {
    ensureFollower();
    widget->setProperty(kSize, size);
    widget->setProperty(kWeight, weight);
    widget->setProperty(kCap, maxScale);
    widget->setProperty(kSpacing, letterSpacing);
    // All four values are stored before the first apply, so later re-applies by the service or the
    // filter reuse them.
    refreshFont(widget);
}

void applyFont(QWidget* widget, const TextStyle& style, double maxScale) {
    applyFont(widget, style.size, style.weight, maxScale, style.letterSpacing);
}

// A cap of -1 makes applyScaled use scale 1, whatever service is above the widget.
void applyFixedFont(QWidget* widget, double size, int weight) { applyFont(widget, size, weight, -1.0); }

void refreshFont(QWidget* widget) {
    if (!widget->property(kSize).isValid()) return;
    applyScaled(widget, TextScaleService::scaleAt(widget));
}

}  // namespace velorin
