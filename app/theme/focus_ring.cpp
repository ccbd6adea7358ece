#include "theme/focus_ring.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "theme/app_theme.h"

namespace velorin {

namespace {

// Whether the keys or the pointer were used last, as the whole application sees it, and which
// control opened each open dialog.
class FocusSource : public QObject {
public:
    static FocusSource& instance() {
        static auto* source = new FocusSource(qApp);
        return *source;
    }

    bool keyboard() const { return _keyboard; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
                _setKeyboard(true);
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::TouchBegin:
                _setKeyboard(false);
                _pressed = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
                break;
            case QEvent::FocusIn:
                switch (static_cast<QFocusEvent*>(event)->reason()) {
                    case Qt::TabFocusReason:
                    case Qt::BacktabFocusReason:
                    case Qt::ShortcutFocusReason:
                        _keyboard = true;
                        break;
                    case Qt::MouseFocusReason:
                        _keyboard = false;
                        break;
                    default:  // moved by the program: as the last input was
                        break;
                }
                break;
            case QEvent::Show:
                if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow()) {
                    if (!_openers.contains(dialog))
                        connect(dialog, &QObject::destroyed, this, [this, dialog] { _openers.remove(dialog); });
                    _openers.insert(dialog, _opener(dialog));
                }
                break;
            case QEvent::Hide:
                if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && _openers.contains(dialog))
                    _returnFocus(_openers.take(dialog));
                break;
            default:
                break;
        }
        return false;
    }

private:
    explicit FocusSource(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

    struct Opener {
        QPointer<QWidget> control;
        QPointer<QWidget> window;
        QString key;
    };

    // The control a dialog came from: the one that holds the focus after key use, else the one
    // pressed when a click gives it the focus (or the nearest of its parents that takes it). A
    // click on a control that takes no focus leaves it where it was, and it goes back there.
    Opener _opener(QDialog* dialog) const {
        QWidget* control = nullptr;
        if (!_keyboard && _pressed && !dialog->isAncestorOf(_pressed)) {
            for (QWidget* w = _pressed; w && !w->isWindow(); w = w->parentWidget())
                if (w->focusPolicy() & Qt::ClickFocus) {
                    control = w;
                    break;
                }
        }
        if (!control) control = QApplication::focusWidget();
        if (!control || dialog->isAncestorOf(control)) return {};
        return {control, control->window(), control->objectName()};
    }

    // After the dialog's answer has been acted on (a page may have built the control anew under
    // the same key).
    void _returnFocus(const Opener& opener) {
        QTimer::singleShot(0, this, [opener] {
            QWidget* control = opener.control;
            if ((!control || !control->isVisible()) && opener.window && !opener.key.isEmpty()) {
                control = nullptr;
                for (QWidget* w : opener.window->findChildren<QWidget*>(opener.key))
                    if (w->isVisible()) control = w;
            }
            if (!control || !control->isVisible() || !control->isEnabled()) return;
            control->setFocus(Qt::OtherFocusReason);
        });
    }

    void _setKeyboard(bool keyboard) {
        if (_keyboard == keyboard) return;
        _keyboard = keyboard;
        // The control that holds the focus shows or drops its mark at once.
        QWidget* focused = QApplication::focusWidget();
        if (!focused) return;
        if (auto* ring = focused->findChild<QWidget*>(QStringLiteral("focus-ring"), Qt::FindDirectChildrenOnly)) {
            if (keyboard) {
                ring->setGeometry(focused->rect());
                ring->raise();
            }
            ring->setVisible(keyboard);
        }
        focused->update();
        if (auto* area = qobject_cast<QAbstractScrollArea*>(focused)) area->viewport()->update();
    }

    bool _keyboard = false;
    QPointer<QWidget> _pressed;
    QHash<QDialog*, Opener> _openers;
};

class FocusRing : public QWidget {
public:
    FocusRing(QWidget* control, int radius) : QWidget(control), _radius(radius) {
        setObjectName(QStringLiteral("focus-ring"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* control = parentWidget();
        if (watched != control) return false;
        switch (event->type()) {
            case QEvent::FocusIn:
                if (FocusSource::instance().keyboard()) {
                    setGeometry(control->rect());
                    raise();
                    show();
                }
                break;
            case QEvent::FocusOut:
                hide();
                break;
            case QEvent::Resize:
                setGeometry(control->rect());
                break;
            default:
                break;
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintFocusRing(painter, rect(), _radius);
    }

private:
    int _radius;
};

}  // namespace

void followFocusSource() { FocusSource::instance(); }

bool showsFocusMark(const QWidget* control) { return control->hasFocus() && FocusSource::instance().keyboard(); }

void addFocusRing(QWidget* control, int radius) {
    followFocusSource();
    new FocusRing(control, radius);
}

void paintFocusRing(QPainter& painter, const QRect& box, int radius) {
    const ThemeData& theme = currentTheme();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const QRectF outer = QRectF(box).adjusted(1, 1, -1, -1);
    const double r = std::min<double>(radius, outer.height() / 2);
    painter.setPen(QPen(theme.colors.primary, 2));
    painter.drawRoundedRect(outer, r, r);
    // An inner line of the page colour keeps the ring apart from a control filled with the
    // ring's own colour.
    const QRectF inner = outer.adjusted(1.75, 1.75, -1.75, -1.75);
    const double innerRadius = std::max(0.0, r - 1.75);
    painter.setPen(QPen(theme.pageBackground, 1.5));
    painter.drawRoundedRect(inner, innerRadius, innerRadius);
    painter.restore();
}

}  // namespace velorin
