#pragma once
// A drop-down whose arrow is the icon font's glyph in the field's own text colour, so it follows
// the theme (the style's bevelled arrow box does not take style-sheet colours). UI thread only.
#include <QComboBox>

namespace velorin {

class DropDown : public QComboBox {
public:
    explicit DropDown(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace velorin
