/*
 * Builds a centred column: a muted label and, when an action key is given, a filled button,
 * between equal stretches, with the button's clicks passed on as actionClicked. The keys become
 * object names; the texts start empty and are set later through setText and setActionText.
 */
#include "widgets/state_page.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "theme/text_scale_service.h"
#include "widgets/plain_label.h"

namespace velorin {

StatePage::StatePage(const QString& textKey, const QString& actionKey, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    // This stretch and the last one share the free height equally, which keeps the content
    // vertically centred.
    column->addStretch(1);
    _text = plainLabel(QString(), 14, 400, this, "muted");
    _text->setObjectName(textKey);
    _text->setAlignment(Qt::AlignCenter);
    column->addWidget(_text);
    if (!actionKey.isEmpty()) {
        _action = new QPushButton(this);
        _action->setObjectName(actionKey);
        _action->setProperty("kind", QStringLiteral("filled"));
        _action->setCursor(Qt::PointingHandCursor);
        applyFont(_action, 14, 500);
        connect(_action, &QPushButton::clicked, this, &StatePage::actionClicked);
        column->addSpacing(16);
        column->addWidget(_action, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

void StatePage::setText(const QString& text) { _text->setText(text); }

void StatePage::setActionText(const QString& text) {
    // With no button, setActionText does nothing.
    if (_action) _action->setText(text);
}

}  // namespace velorin
