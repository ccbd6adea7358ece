#include "theme/accessible_controls.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <QToolButton>

namespace velorin {

namespace {

bool isGlyph(QChar c) { return c.unicode() >= 0xe000 && c.unicode() <= 0xf8ff; }

// A button's text as said: "&&" is a written ampersand, a single one marks the mnemonic.
QString withoutMnemonic(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
            out += text[i];
            ++i;
        }
    }
    return out;
}

// The texts a button shows inside it, in the order they were added: the accessible names of its
// visible parts that are no control of their own (a trailing switch or button speaks for itself).
QStringList innerTexts(const QWidget* button) {
    QStringList texts;
    for (QWidget* part : button->findChildren<QWidget*>()) {
        if (!part->isVisibleTo(button)) continue;
        bool insideControl = false;
        for (const QWidget* up = part; up && up != button; up = up->parentWidget())
            if (qobject_cast<const QAbstractButton*>(up) || up->focusPolicy() != Qt::NoFocus) insideControl = true;
        if (insideControl) continue;
        QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(part);
        const QString text = inner ? readableText(inner->text(QAccessible::Name)) : QString();
        if (!text.isEmpty() && !texts.contains(text)) texts << text;
    }
    return texts;
}

QAccessible::Role roleOf(const QAbstractButton* button) {
    if (button->inherits("QRadioButton") || button->property("kind").toString() == QLatin1String("segment"))
        return QAccessible::RadioButton;
    if (button->inherits("QCheckBox")) return QAccessible::CheckBox;
    if (auto* tool = qobject_cast<const QToolButton*>(button); tool && tool->menu()) return QAccessible::ButtonMenu;
    return QAccessible::Button;
}

// Role, name and state are read anew each time: the interface may be made while the button is
// still being set up.
class ButtonAccessible : public QAccessibleWidget {
public:
    explicit ButtonAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QAccessible::Role role() const override { return roleOf(button()); }

    QString text(QAccessible::Text t) const override {
        const QAbstractButton* b = button();
        switch (t) {
        case QAccessible::Name: {
            if (!b->accessibleName().isEmpty()) return b->accessibleName();
            const QString own = readableText(withoutMnemonic(b->text()));
            if (!own.isEmpty()) return own;
            if (!b->toolTip().isEmpty()) return b->toolTip();
            const QStringList inner = innerTexts(b);
            return inner.isEmpty() ? QString() : inner.first();
        }
        case QAccessible::Description: {
            if (!b->accessibleDescription().isEmpty()) return b->accessibleDescription();
            const QString name = text(QAccessible::Name);
            if (!b->toolTip().isEmpty() && b->toolTip() != name) return b->toolTip();
            QStringList inner = innerTexts(b);
            inner.removeAll(name);
            return inner.join(QStringLiteral(", "));
        }
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const QAbstractButton* b = button();
        s.pressed = b->isDown();
        if (b->isCheckable()) {
            s.checkable = true;
            s.checked = b->isChecked();
        }
        if (menu()) s.hasPopup = true;
        // The current one of a set (a destination of the navigation, the open note).
        if (const QVariant selected = b->property("selected"); selected.isValid()) {
            s.selectable = true;
            s.selected = selected.toBool();
        }
        return s;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (button()->isEnabled()) {
            if (menu()) names << showMenuAction();
            names << pressAction();
            if (button()->isCheckable()) names << toggleAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        QAbstractButton* b = button();
        if (!b->isEnabled()) return;
        if (menu() && (action == showMenuAction() || action == pressAction())) {
            // The menu runs its own loop: open it after the caller's request has returned.
            QMetaObject::invokeMethod(static_cast<QToolButton*>(b), &QToolButton::showMenu, Qt::QueuedConnection);
        } else if (action == pressAction() || action == toggleAction()) {
            // What a click does: the screens act on clicks, and a segment of a choice is chosen, never
            // unticked.
            b->click();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == pressAction() && !button()->shortcut().isEmpty())
            return {button()->shortcut().toString(QKeySequence::NativeText)};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
    QMenu* menu() const {
        auto* tool = qobject_cast<QToolButton*>(widget());
        return tool ? tool->menu() : nullptr;
    }
};

QAccessibleInterface* buttonFactory(const QString& className, QObject* object) {
    // Answer for the object's own class only, ahead of Qt's interface for that class.
    if (!object || !object->isWidgetType() || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (!button) return nullptr;
    return new ButtonAccessible(button);
}

}  // namespace

QString readableText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!isGlyph(c)) out += c;
    return out.simplified();
}

void useAccessibleControls() {
    // Installed after the application's own widget factory, so that ours is asked first.
    static const bool installed = [] {
        QAccessible::installFactory(buttonFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace velorin
