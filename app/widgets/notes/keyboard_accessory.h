#pragma once
// The keyboard accessory's bookkeeping: text fields register with an order number, and the
// scope knows which one has the focus and whether Previous and Next could move. The bar itself
// belongs to phones with an on-screen keyboard; on the desktop it is never shown.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace velorin {

class KeyboardAccessoryScope : public QObject {
    Q_OBJECT
public:
    explicit KeyboardAccessoryScope(QObject* parent = nullptr);

    // Whether the bar is shown at all: never on the desktop.
    static constexpr bool showAccessoryBar() { return false; }
    bool barShown() const { return showAccessoryBar() && _focused >= 0; }

    // Registering a field again only updates its order.
    void registerField(QWidget* field, int order);
    void unregisterField(QWidget* field);
    int count() const { return static_cast<int>(_entries.size()); }

    int focusedIndex() const { return _focused; }
    bool previousAvailable() const { return _focused > 0; }
    bool nextAvailable() const { return _focused >= 0 && _focused < count() - 1; }

    // Moves the focus to the field `step` places away in order; nothing past either end.
    void move(int step);
    // Takes the focus away from every registered field.
    void dismiss();

signals:
    void changed();

private:
    struct Entry {
        QPointer<QWidget> field;
        int order;
    };
    QList<Entry> sorted() const;
    void recompute();

    QList<Entry> _entries;
    int _focused = -1;
};

}  // namespace velorin
