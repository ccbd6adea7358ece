#pragma once
// A row of widgets that wraps onto further lines when the width runs out.
#include <QLayout>
#include <QList>

namespace velorin {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 8);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(_items.size()); }
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return _place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    // Where each line's widgets sit: at the leading edge (the default) or the trailing one.
    void setLineAlignment(Qt::Alignment alignment) { _lineAlignment = alignment; }

private:
    int _place(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> _items;
    int _gap;
    Qt::Alignment _lineAlignment = Qt::AlignLeading;
};

}  // namespace velorin
