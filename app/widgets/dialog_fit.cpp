#include "widgets/dialog_fit.h"

#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "theme/focus_ring.h"
#include "widgets/flow_layout.h"

namespace velorin {
namespace {

class FitScrollArea : public QScrollArea {
public:
    explicit FitScrollArea(QWidget* parent) : QScrollArea(parent) {}

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int frame = 2 * frameWidth();
        const QWidget* content = widget();
        if (!content) return frame;
        const int inner = std::max(0, width - frame);
        const int height = content->hasHeightForWidth() ? content->heightForWidth(inner) : -1;
        return frame + (height >= 0 ? height : content->sizeHint().height());
    }
    QSize sizeHint() const override {
        const QSize base = QScrollArea::sizeHint();
        return {base.width(), heightForWidth(base.width())};
    }

protected:
    bool event(QEvent* event) override {
        // Wrapped text claims the height it needs at its narrowest as its minimum, which would
        // call for a scroll bar (and a narrower, taller column) in a dialog that has room: the
        // content's height is the one at the width it gets.
        if (event->type() == QEvent::Polish && widget()) {
            QSizePolicy policy = widget()->sizePolicy();
            policy.setVerticalPolicy(QSizePolicy::Ignored);
            widget()->setSizePolicy(policy);
        }
        return QScrollArea::event(event);
    }
};

// A scroll bar shown once keeps the column narrower (and so taller) than the dialog's width: the
// bars show only when the dialog is cut to the window.
void showScrollBars(QWidget* box, bool show) {
    for (QScrollArea* scroll : box->findChildren<QScrollArea*>())
        if (dynamic_cast<FitScrollArea*>(scroll))
            scroll->setVerticalScrollBarPolicy(show ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

int neededHeight(const QWidget* box, int width) {
    const QLayout* layout = box->layout();
    if (!layout) return box->sizeHint().height();
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
}

// Dialog buttons show the keys' focus as the window's controls do.
void ringButton(QPushButton* button) {
    if (!button->findChild<QWidget*>(QStringLiteral("focus-ring"), Qt::FindDirectChildrenOnly))
        addFocusRing(button, 12);
}

// Keeps one dialog window to the rule as it is shown and as its window, text or content change.
class DialogFit : public QObject {
public:
    DialogFit(QDialog* dialog, int widthCap) : QObject(dialog), _dialog(dialog), _cap(widthCap) {
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
            if (watched == _dialog) {
                _follow();
                for (QPushButton* button : _dialog->findChildren<QPushButton*>()) ringButton(button);
                fit();
            }
            break;
        case QEvent::Polish:
            // A button added to a dialog already shown.
            if (auto* button = qobject_cast<QPushButton*>(watched)) ringButton(button);
            break;
        case QEvent::LayoutRequest:
            if (_dialog->isVisible()) _fitSoon();
            break;
        case QEvent::Resize:
        case QEvent::Move:
            if (watched == _window && _dialog->isVisible()) _fitSoon();
            break;
        case QEvent::ChildAdded:
            // Content added after the dialog was made (its column, a late widget).
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) _watch(child);
            break;
        default:
            break;
        }
        return false;
    }

    void fit() {
        QRect area;
        if (_window) {
            area = QRect(_window->mapToGlobal(QPoint(0, 0)), _window->size());
        } else if (const QScreen* screen = _dialog->screen()) {
            area = screen->availableGeometry();
        } else {
            return;
        }
        int needed = 0;
        const QRect place = dialogPlace(area, _cap, [this, &needed](int width) {
            return needed = neededHeight(_dialog, width);
        });
        showScrollBars(_dialog, needed > place.height());
        if (place.size() != _dialog->size() || _dialog->minimumSize() != _dialog->maximumSize())
            _dialog->setFixedSize(place.size());
        // The place of the dialog's inside, as the window's is measured; move() would place its
        // frame there.
        if (place != _dialog->geometry()) _dialog->setGeometry(place);
    }

private:
    void _watch(QWidget* widget) {
        widget->installEventFilter(this);
        for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
    }

    // The window the dialog belongs over: its parent's.
    void _follow() {
        _watch(_dialog);
        QWidget* window = _dialog->parentWidget() ? _dialog->parentWidget()->window() : nullptr;
        if (window == _window) return;
        if (_window) _window->removeEventFilter(this);
        _window = window;
        if (_window) _window->installEventFilter(this);
    }

    void _fitSoon() {
        if (_pending) return;
        _pending = true;
        QTimer::singleShot(0, this, [this] {
            _pending = false;
            if (_dialog->isVisible()) fit();
        });
    }

    QDialog* _dialog;
    QPointer<QWidget> _window;
    int _cap;
    bool _pending = false;
};

}  // namespace

QRect dialogPlace(const QRect& area, int widthCap, const std::function<int(int)>& heightAt) {
    const int width = std::max(1, std::min(widthCap, area.width() - 2 * kDialogMargin));
    const int room = std::max(1, area.height() - 2 * kDialogMargin);
    const int height = std::clamp(heightAt(width), 1, room);
    return {area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2, width, height};
}

QRect dialogPanelPlace(const QRect& area, QWidget* panel, int widthCap) {
    int needed = 0;
    const QRect place = dialogPlace(area, widthCap, [panel, &needed](int width) {
        return needed = neededHeight(panel, width);
    });
    showScrollBars(panel, needed > place.height());
    return place;
}

void fitDialog(QDialog* dialog, int widthCap) { new DialogFit(dialog, widthCap); }

void refitDialog(QDialog* dialog) {
    if (!dialog->isVisible()) return;
    for (QObject* child : dialog->children())
        if (auto* fit = dynamic_cast<DialogFit*>(child)) fit->fit();
}

QScrollArea* dialogScrollArea(QWidget* parent) {
    auto* scroll = new FitScrollArea(parent);
    scroll->setObjectName(QStringLiteral("dialog-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The dialog's own background shows through in either theme.
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QWidget* scrolledBody(QWidget* holder) {
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = dialogScrollArea(holder);
    auto* body = new QWidget(scroll);
    body->setProperty("transparent", true);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    return body;
}

QWidget* dialogBody(QDialog* dialog, int widthCap) {
    QWidget* body = scrolledBody(dialog);
    fitDialog(dialog, widthCap);
    return body;
}

QLayout* dialogActions(int spacing) {
    auto* row = new FlowLayout(nullptr, spacing);
    row->setLineAlignment(Qt::AlignTrailing);
    return row;
}

}  // namespace velorin
