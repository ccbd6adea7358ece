#pragma once
// Keeps page content at most maxWidth wide, centred, as tall as the space given.
#include <QWidget>

namespace velorin {

class ContentWidth : public QWidget {
    Q_OBJECT
public:
    explicit ContentWidth(QWidget* child, double maxWidth = 840, QWidget* parent = nullptr);

    QWidget* child() const { return _child; }
    // The box that holds the child; keyed "content-width" while the space is wider than maxWidth.
    QWidget* box() const { return _box; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* _child;
    QWidget* _box;
    double _maxWidth;
};

}  // namespace velorin
