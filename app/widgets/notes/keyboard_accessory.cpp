/*
 * Keeps the registered fields in a list and sorts a copy by order number whenever one is needed.
 * After every registration change, and on every application focus change, it finds the sorted
 * position that holds the focus, stores it in _focused, and emits changed() only when that index
 * moves. move() and the availability queries read the stored index, so they are only as fresh as
 * the last recompute.
 */
#include "widgets/notes/keyboard_accessory.h"

#include <QApplication>
#include <algorithm>

namespace velorin {

KeyboardAccessoryScope::KeyboardAccessoryScope(QObject* parent) : QObject(parent) {
    // Only a QApplication reports focus changes. Without one, the index is recomputed on
    // registration changes alone.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, &KeyboardAccessoryScope::recompute);
}

void KeyboardAccessoryScope::registerField(QWidget* field, int order) {
    for (Entry& entry : _entries) {
        if (entry.field == field) {
            entry.order = order;
            recompute();
            return;
        }
    }
    _entries.append(Entry{field, order});
    // When destroyed fires, the entry's QPointer is already null, which is why unregisterField
    // also drops null entries.
    connect(field, &QObject::destroyed, this, [this, field] { unregisterField(field); });
    recompute();
}

void KeyboardAccessoryScope::unregisterField(QWidget* field) {
    _entries.removeIf([field](const Entry& e) { return e.field == field || !e.field; });
    recompute();
}

QList<KeyboardAccessoryScope::Entry> KeyboardAccessoryScope::sorted() const {
    QList<Entry> entries = _entries;
    // The sort is stable, so fields with equal order keep their registration order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    return entries;
}

void KeyboardAccessoryScope::recompute() {
    const QList<Entry> entries = sorted();
    int focused = -1;
    for (int n = 0; n < entries.size(); ++n) {
        if (entries[n].field && entries[n].field->hasFocus()) {
            focused = n;
            break;
        }
    }
    if (focused == _focused) return;
    _focused = focused;
    emit changed();
}

void KeyboardAccessoryScope::move(int step) {
    const QList<Entry> entries = sorted();
    // Example: orders 5 and 2 sort to [2, 5]. With the focus on the order-5 field, _focused is 1,
    // and a step of -1 targets index 0.
    const int target = _focused + step;
    if (_focused < 0 || target < 0 || target >= entries.size() || !entries[target].field) return;
    entries[target].field->setFocus(Qt::OtherFocusReason);
}

void KeyboardAccessoryScope::dismiss() {
    for (const Entry& entry : _entries)
        if (entry.field && (entry.field->hasFocus() || entry.field->isAncestorOf(QApplication::focusWidget())))
            entry.field->clearFocus();
}

}  // namespace velorin
