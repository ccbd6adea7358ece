/*
 * Centres a child in a box whose width is capped at maxWidth. The box always fills the full
 * height, and its layout supplies the size hints. Each resize places the box again.
 */
#include "widgets/content_width.h"

#include <QResizeEvent>
#include <QVBoxLayout>

namespace velorin {

ContentWidth::ContentWidth(QWidget* child, double maxWidth, QWidget* parent)
    : QWidget(parent), _child(child), _box(new QWidget(this)), _maxWidth(maxWidth) {
    auto* layout = new QVBoxLayout(_box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // Takes the child's size policy so that outer layouts size the wrapper as they would size the
    // child.
    setSizePolicy(child->sizePolicy());
}

QSize ContentWidth::sizeHint() const { return _box->sizeHint(); }
QSize ContentWidth::minimumSizeHint() const { return _box->minimumSizeHint(); }

void ContentWidth::resizeEvent(QResizeEvent* event) {
    const int width = event->size().width();
    const int height = event->size().height();
    if (width <= _maxWidth) {
        _box->setObjectName(QString());
        _box->setGeometry(0, 0, width, height);
    } else {
        // Example: with a width of 1000 and maxWidth 840, the box is 840 wide at x 80. The object
        // name lets style sheets target only the capped box.
        const int boxWidth = static_cast<int>(_maxWidth);
        _box->setObjectName(QStringLiteral("content-width"));
        _box->setGeometry((width - boxWidth) / 2, 0, boxWidth, height);
    }
}

}  // namespace velorin
