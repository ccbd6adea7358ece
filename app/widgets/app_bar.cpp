#include "widgets/app_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>

#include "theme/icons.h"
#include "theme/text_scale_service.h"
#include "widgets/page_stack.h"

namespace velorin {

AppBar::AppBar(const QString& title, QWidget* parent)
    : QWidget(parent), _leading(new QHBoxLayout()), _actions(new QHBoxLayout()), _title(new QLabel(title, this)) {
    setObjectName(QStringLiteral("app-bar"));
    setProperty("role", QStringLiteral("appbar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    _leading->setContentsMargins(0, 0, 0, 0);
    _actions->setContentsMargins(0, 0, 0, 0);
    row->addLayout(_leading);
    row->addStretch(1);
    row->addLayout(_actions);
    _title->setObjectName(QStringLiteral("app-bar-title"));
    _title->setProperty("role", QStringLiteral("appbar-title"));
    _title->setTextFormat(Qt::PlainText);
    _title->setAlignment(Qt::AlignCenter);
    _title->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyFont(_title, 18, 500);
}

void AppBar::setTitle(const QString& title) { _title->setText(title); }
QString AppBar::title() const { return _title->text(); }

void AppBar::setLeading(QWidget* widget) {
    while (QLayoutItem* item = _leading->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (widget) _leading->addWidget(widget);
}

QToolButton* AppBar::addBackButton(const QString& tooltip) {
    auto* back = iconButton(icon::arrowBack, tooltip, QStringLiteral("app-bar-back"), this);
    connect(back, &QToolButton::clicked, this, [this] {
        if (auto* stack = PageStack::of(this)) stack->maybePop();
    });
    setLeading(back);
    return back;
}

void AppBar::addAction(QWidget* widget) { _actions->addWidget(widget); }

// The title stays centred on the bar whatever the leading and trailing widgets take.
void AppBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int side = 56;
    _title->setGeometry(side, 0, std::max(0, width() - 2 * side), height());
    _title->raise();
}

}  // namespace velorin
