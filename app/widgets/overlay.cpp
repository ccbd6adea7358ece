#include "widgets/overlay.h"

#include <QEvent>
#include <algorithm>
#include <vector>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "theme/app_theme.h"
#include "theme/text_scale_service.h"
#include "widgets/page_stack.h"
#include "widgets/snack_floor.h"

namespace velorin {
namespace {
quint64 gOpenCounter = 0;
// Every overlay alive: asking a host for its children is not safe while the host is taken down.
std::vector<Overlay*> gOverlays;
const char* const kOverlayHost = "velorinOverlayHost";
const char* const kSnackFloor = "velorinSnackFloor";
}  // namespace

QWidget* overlayHost(const QWidget* widget) {
    if (!widget) return nullptr;
    for (QWidget* w = const_cast<QWidget*>(widget); w; w = w->parentWidget())
        if (w->property(kOverlayHost).toBool()) return w;
    // Asked from outside the app's root (the host's own window, or a dialog window that does not
    // know the root): the root inside that window, so overlays still get its style and scopes.
    QWidget* window = widget->window();
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->property(kOverlayHost).toBool() && w->window() == window) return w;
    return window;
}

void markOverlayHost(QWidget* widget) { widget->setProperty(kOverlayHost, true); }

void markSnackFloor(QWidget* widget) { widget->setProperty(kSnackFloor, true); }

int snackFloorTop(const QWidget* window) {
    int top = window->height();
    for (const QWidget* floor : window->findChildren<QWidget*>())
        if (floor->property(kSnackFloor).toBool() && floor->isVisibleTo(window))
            top = std::min(top, floor->mapTo(window, QPoint(0, 0)).y());
    return top;
}

class Overlay::Trap : public QObject {
public:
    explicit Trap(Overlay* overlay) : QObject(overlay), _overlay(overlay) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return _overlay->_trap(watched, event); }

private:
    Overlay* _overlay;
};

Overlay::Overlay(QWidget* host) : QWidget(host), _host(host), _trapFilter(new Trap(this)) {
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    host->installEventFilter(this);
    gOverlays.push_back(this);
}

Overlay::~Overlay() {
    std::erase(gOverlays, this);
    if (qApp) qApp->removeEventFilter(_trapFilter);
}

void Overlay::showOverlay() {
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() == window() && !isAncestorOf(focus)) _focusBefore = focus;
    _open = true;
    _openedAt = ++gOpenCounter;
    if (_host) setGeometry(_host->rect());
    layoutPanel();
    show();
    raise();
    qApp->installEventFilter(_trapFilter);
}

void Overlay::dismiss() {
    if (!_open) return;
    _open = false;
    returnFocus();
    hide();
    emit closed();
}

void Overlay::returnFocus() {
    qApp->removeEventFilter(_trapFilter);
    // Not when the window is being taken down (it is hidden first), and not from a later overlay
    // that is still open.
    if (!isVisible()) return;
    if (Overlay* top = topmostIn(this); top && top != this) return;
    if (_focusBefore && _focusBefore->isVisible() && _focusBefore->isEnabled())
        _focusBefore->setFocus(Qt::OtherFocusReason);
}

bool Overlay::_takesTab(const QWidget* widget) const {
    return widget != this && isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
           widget->isVisible() && widget->isEnabled() && !widget->focusProxy();
}

QWidget* Overlay::_firstStop() const {
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (_takesTab(w)) return w;
    return nullptr;
}

bool Overlay::focusNextPrevChild(bool next) {
    // Tab and Shift+Tab go round the overlay's own controls (the window's focus chain, less
    // everything outside it).
    QWidget* from = QApplication::focusWidget();
    if (!from || !isAncestorOf(from)) from = const_cast<Overlay*>(this);
    QWidget* w = from;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (_takesTab(w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w && w != from);
    return true;
}

void Overlay::keyPressEvent(QKeyEvent* event) {
    // Keys the overlay's controls leave stop here, short of the page behind.
    event->accept();
}

bool Overlay::_trap(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (!_open || (type != QEvent::FocusIn && type != QEvent::KeyPress) || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Other windows (a dialog, a menu) hold their own keys.
    if (widget->window() != window()) return false;
    if (widget == this || isAncestorOf(widget)) {
        if (type == QEvent::FocusIn) _focusInside = widget;
        return false;
    }
    if (topmostIn(this) != this) return false;
    // Behind the overlay: the focus goes back inside, and a key that was on its way is dropped.
    QWidget* inside = _focusInside && _focusInside->isVisible() ? _focusInside.data() : _firstStop();
    if (!inside) inside = this;
    if (!inside->hasFocus()) inside->setFocus(Qt::OtherFocusReason);
    return type == QEvent::KeyPress;
}

Overlay* Overlay::topmostIn(const QWidget* widget) {
    if (!widget) return nullptr;
    Overlay* best = nullptr;
    const QWidget* host = overlayHost(widget);
    for (Overlay* overlay : gOverlays) {
        if (overlay->isOpen() && (!best || overlay->_openedAt > best->_openedAt) && host && host->isAncestorOf(overlay))
            best = overlay;
    }
    return best;
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _host && event->type() == QEvent::Resize && _open) {
        setGeometry(_host->rect());
        layoutPanel();
    }
    return QWidget::eventFilter(watched, event);
}

void Overlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 0x8A));
}

void Overlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // A press on a blank part of the panel (a heading, the space beside it) passes up from the
    // panel to here: only one outside every panel fell on the scrim.
    if (childAt(event->position().toPoint())) return;
    dismiss();
}

namespace {

// The grip at the top of a sheet; pulling it down closes the sheet.
class SheetHandle : public QWidget {
public:
    explicit SheetHandle(Sheet* sheet, QWidget* parent) : QWidget(parent), _sheet(sheet) {
        setObjectName(QStringLiteral("sheet-handle"));
        // As tall as the margin it replaces, so sheets keep their heights.
        setFixedSize(64, 12);
        setCursor(Qt::OpenHandCursor);
        auto* bar = new QWidget(this);
        bar->setProperty("role", QStringLiteral("sheet-handle"));
        bar->setAttribute(Qt::WA_StyledBackground);
        bar->setAttribute(Qt::WA_TransparentForMouseEvents);
        bar->setGeometry(16, 5, 32, 4);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { _pressY = event->globalPosition().y(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (_pressY >= 0 && event->globalPosition().y() - _pressY > 40) _sheet->dismiss();
        _pressY = -1;
    }

private:
    Sheet* _sheet;
    double _pressY = -1;
};

}  // namespace

Sheet::Sheet(QWidget* host, QWidget* content) : Overlay(host), _panel(new QWidget(this)) {
    _panel->setProperty("role", QStringLiteral("sheet"));
    _panel->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(_panel);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(0);
    // Content that brings a handle of its own (one that resizes the sheet) keeps just that one.
    bool ownHandle = false;
    for (const QWidget* child : content->findChildren<QWidget*>())
        if (child->objectName().endsWith(QLatin1String("sheet-handle"))) ownHandle = true;
    if (ownHandle)
        layout->addSpacing(12);
    else
        layout->addWidget(new SheetHandle(this, _panel), 0, Qt::AlignHCenter);
    layout->addWidget(content);
}

Sheet* Sheet::open(QWidget* from, QWidget* content, const QString& key) {
    auto* sheet = new Sheet(overlayHost(from), content);
    sheet->setObjectName(key.isEmpty() ? QStringLiteral("sheet") : key);
    sheet->showOverlay();
    content->setFocus();
    return sheet;
}

void Sheet::dismiss() {
    if (!_open) return;
    // Content may refuse to close, as a page may refuse the back action (it did something else).
    for (QWidget* child : _panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* guard = dynamic_cast<PageWillPop*>(child); guard && !guard->willPop()) return;
    Overlay::dismiss();
    deleteLater();
}

void Sheet::layoutPanel() {
    const int width = std::min(640, this->width());
    const int height = std::min(_panel->sizeHint().height(), this->height() * 9 / 10);
    _panel->setGeometry((this->width() - width) / 2, this->height() - height, width, height);
}

DrawerOverlay::DrawerOverlay(QWidget* host, QWidget* content)
    : Overlay(host), _panel(new QWidget(this)), _slide(new QVariantAnimation(this)) {
    _panel->setProperty("role", QStringLiteral("drawer"));
    _panel->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    _slide->setDuration(200);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _progress = value.toDouble();
        layoutPanel();
    });
    connect(_slide, &QVariantAnimation::finished, this, [this] {
        if (!_open) hide();
    });
}

int DrawerOverlay::panelWidth() const { return std::min(304, std::max(0, width() - 56)); }

void DrawerOverlay::open() {
    if (_open) return;
    showOverlay();
    _slide->stop();
    _slide->setStartValue(_progress);
    _slide->setEndValue(1.0);
    _slide->setDuration(QApplication::isEffectEnabled(Qt::UI_General) ? 200 : 0);
    _slide->start();
    _panel->setFocus();
}

void DrawerOverlay::dismiss() {
    if (!_open) return;
    _open = false;
    returnFocus();
    _slide->stop();
    _slide->setStartValue(_progress);
    _slide->setEndValue(0.0);
    _slide->setDuration(QApplication::isEffectEnabled(Qt::UI_General) ? 200 : 0);
    _slide->start();
    emit closed();
}

void DrawerOverlay::layoutPanel() {
    const int w = panelWidth();
    const int x = static_cast<int>(-w + w * _progress);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    _panel->setGeometry(rtl ? width() - w - x : x, 0, w, height());
}

SnackBar::SnackBar(QWidget* window) : QWidget(window), _label(new QLabel(this)), _timer(new QTimer(this)) {
    setObjectName(QStringLiteral("snack-bar"));
    // It paints its own colours from the theme: a host outside the root's style sheet shows the
    // same bar as the pages do.
    _applyColours();
    _label->setObjectName(QStringLiteral("snack-bar-text"));
    _label->setTextFormat(Qt::PlainText);
    _label->setWordWrap(true);
    applyFont(_label, 14);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(_label);
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, &SnackBar::_end);
    window->installEventFilter(this);
}

void SnackBar::_end() {
    _ended = true;
    _timer->stop();
    hide();
    deleteLater();
}

bool SnackBar::event(QEvent* event) {
    // The time starts when the bar reaches the screen.
    if (event->type() == QEvent::Paint && !_ended && !_timer->isActive()) _timer->start(kDurationMs);
    // The root sets a new palette when the theme changes.
    if (event->type() == QEvent::PaletteChange) _applyColours();
    return QWidget::event(event);
}

void SnackBar::_applyColours() {
    QPalette palette = _label->palette();
    palette.setColor(QPalette::WindowText, currentTheme().snackForeground);
    _label->setPalette(palette);
}

void SnackBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(currentTheme().snackBackground);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

SnackBar* SnackBar::current(const QWidget* widget) {
    if (!widget) return nullptr;
    for (SnackBar* bar : overlayHost(widget)->findChildren<SnackBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (!bar->_ended) return bar;
    return nullptr;
}

SnackBar* SnackBar::show(QWidget* from, const QString& text) {
    QWidget* window = overlayHost(from);
    if (SnackBar* old = current(window)) old->_end();
    auto* bar = new SnackBar(window);
    bar->_label->setText(text);
    bar->place();
    bar->QWidget::show();
    bar->raise();
    return bar;
}

QString SnackBar::text() const { return _label->text(); }

void SnackBar::place() {
    QWidget* window = parentWidget();
    const int width = std::min(560, window->width() - 32);
    _label->setFixedWidth(width - 32);
    adjustSize();
    resize(width, sizeHint().height());
    // Above a bottom bar that is shown, never over it.
    move((window->width() - width) / 2, snackFloorTop(window) - height() - 16);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

}  // namespace velorin
