#include "widgets/plain_label.h"

#include <QLabel>

#include "theme/text_scale_service.h"

namespace velorin {

QLabel* plainLabel(const QString& text, double size, int weight, QWidget* parent, const char* role) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (role) label->setProperty("role", QString::fromLatin1(role));
    applyFont(label, size, weight);
    return label;
}

}  // namespace velorin
