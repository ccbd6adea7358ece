#pragma once
// Keys for long runs of buttons: one Tab stop for a whole grid or list of cells, and Return
// pressing a button as Space does.
#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractButton;
class QKeyEvent;
class QScrollArea;

namespace velorin {

// One Tab stop for a grid or a list of cells, hundreds of which would each be a stop otherwise:
// the arrow keys move a current cell, which shows the focus ring while the keys hold the stop,
// and Return or Space press it as a click does. The cells themselves take no focus.
class CellKeys : public QObject {
public:
    struct Source {
        std::function<QList<QAbstractButton*>()> cells;  // the cells that can be current, in order
        std::function<int()> columns;                    // cells in a row; 1 for a list
        std::function<QAbstractButton*()> start;         // where the keys begin
        // Shows or hides the mark of the current cell; by default a ring over the cell.
        std::function<void(QAbstractButton*, bool)> mark = {};
    };
    CellKeys(QScrollArea* area, Source source);
    // The current cell shows: the stop holds a focus the keys gave or used.
    bool marked() const { return _marked && _at; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool _valid() const;
    void _show(QAbstractButton* cell);
    void _unmark();
    void _setMark(QAbstractButton* cell, bool mark);
    bool _key(const QKeyEvent& key);

    QScrollArea* _area;
    Source _source;
    QPointer<QAbstractButton> _at;
    bool _marked = false;
};

// Return and Enter press the button as Space does (a plain button takes only Space).
void pressOnReturn(QAbstractButton* button);

}  // namespace velorin
