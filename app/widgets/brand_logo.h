#pragma once
// The app's logo, drawn size x size in a rounded square.
#include <QWidget>

namespace velorin {

class BrandLogo : public QWidget {
    Q_OBJECT
public:
    explicit BrandLogo(double size, QWidget* parent = nullptr);

    double logoSize() const { return _size; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _size;
};

}  // namespace velorin
