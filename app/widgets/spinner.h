#pragma once
// A small turning arc in the primary colour; it turns only while shown.
#include <QWidget>

class QTimer;

namespace velorin {

class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size = 22, double stroke = 2, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* _timer;
    double _stroke;
    int _angle = 0;
};

}  // namespace velorin
