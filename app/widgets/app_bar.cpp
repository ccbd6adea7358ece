/*
 * Lays out the 56-pixel page bar as two horizontal layouts, leading and trailing, split by a
 * stretch. The title label sits outside every layout and is placed by hand. Each event that can
 * move the side widgets or change the text width reruns _placeTitle. These are a resize, a layout
 * request, a show and a font change on the label. _placeTitle picks a centred or a squeezed area
 * and elides the full title kept in _fullTitle.
 */
#include "widgets/app_bar.h"

#include <QHBoxLayout>
#include <QFontMetrics>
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
    // The label overlaps the side layouts, so clicks pass through it to the buttons under it.
    _title->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyFont(_title, 18, 500);
    _fullTitle = title;
    // A font change alters the text width, so the filter below places the title again.
    _title->installEventFilter(this);
}

void AppBar::setTitle(const QString& title) {
    _fullTitle = title;
    _placeTitle();
}
QString AppBar::title() const { return _fullTitle; }

void AppBar::setLeading(QWidget* widget) {
    // takeAt(0) repeats until the slot is empty, and old widgets are only scheduled for deletion,
    // so afterwards the slot holds just the new widget, if any.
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

// The title is centred on the bar when it fits between the leading and trailing widgets;
// otherwise it takes the room between them and ends in an ellipsis, never running under them.
void AppBar::_placeTitle() {
    constexpr int kGap = 8;
    // For example, at width 400 with a back button ending at x=51, left is max(56, 60) = 60. With
    // no actions, right is 344 and side is max(60, 56) = 60. That gives a centred area from 60 to
    // 340, 280 pixels wide.
    const int left = std::max(56, _leading->count() ? _leading->geometry().right() + 1 + kGap : 0);
    const int right = _actions->count() ? std::min(width() - 56, _actions->geometry().left() - kGap) : width() - 56;
    const int side = std::max(left, width() - right);
    const QFontMetrics metrics(_title->font());
    const int needed = metrics.horizontalAdvance(_fullTitle);
    QRect area(side, 0, std::max(0, width() - 2 * side), height());
    // If the title is too wide for the symmetric area, it takes the whole gap from left to right
    // instead, giving up exact centring before eliding.
    if (needed > area.width()) area = QRect(left, 0, std::max(0, right - left), height());
    _title->setGeometry(area);
    const QString shown = metrics.elidedText(_fullTitle, Qt::ElideRight, area.width());
    if (_title->text() != shown) _title->setText(shown);
    // The tooltip carries the full title only when the shown text is cut.
    _title->setToolTip(shown == _fullTitle ? QString() : _fullTitle);
    _title->raise();
}

void AppBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeTitle();
}

bool AppBar::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The layout has placed the leading and trailing widgets anew.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) _placeTitle();
    return handled;
}

bool AppBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _title && event->type() == QEvent::FontChange) _placeTitle();
    return QWidget::eventFilter(watched, event);
}

}  // namespace velorin
