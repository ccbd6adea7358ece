#pragma once
// An on/off switch painted from the palette, so it follows the theme without being rebuilt.
#include <QAbstractButton>

namespace velorin {

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {46, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace velorin
