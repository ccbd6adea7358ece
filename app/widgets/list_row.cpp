/*
 * Builds a clickable row as a push button that holds a horizontal layout: an optional icon label,
 * then a column of title and subtitle labels that takes the spare width, then whatever setTrailing
 * appends. The labels ignore the mouse, so presses on them reach the button. Both size hints come
 * from the layout, with a 56-pixel height floor.
 */
#include "widgets/list_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "theme/accessible_controls.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"
#include "widgets/plain_label.h"

namespace velorin {

ListRow::ListRow(const QString& key, char16_t glyph, QWidget* parent)
    : QPushButton(parent), _row(new QHBoxLayout(this)), _leading(nullptr), _title(new PlainLabel(this)),
      _subtitle(new PlainLabel(this)) {
    setObjectName(key);
    setProperty("role", QStringLiteral("list-row"));
    // Named by its title, described by its subtitle.
    useAccessibleControls();
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    _row->setContentsMargins(20, 8, 16, 8);
    _row->setSpacing(16);
    // A zero glyph means no icon: _leading stays null, and leadingLabel() then returns null.
    if (glyph) {
        _leading = iconLabel(glyph, 24, this);
        _leading->setAttribute(Qt::WA_TransparentForMouseEvents);
        _row->addWidget(_leading);
    }
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    for (QLabel* label : {_title, _subtitle}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    _title->setObjectName(key + QStringLiteral("-title"));
    _subtitle->setObjectName(key + QStringLiteral("-subtitle"));
    _subtitle->setProperty("role", QStringLiteral("muted"));
    // Hidden until setSubtitle gets non-empty text, so a row with only a title has no empty gap.
    _subtitle->hide();
    applyFont(_title, 16);
    applyFont(_subtitle, 14);
    // A stretch of 1 gives the texts all spare width, which pushes a trailing widget to the right
    // edge.
    _row->addLayout(texts, 1);
}

void ListRow::setTitle(const QString& title) { _title->setText(title); }

void ListRow::setSubtitle(const QString& subtitle) {
    _subtitle->setText(subtitle);
    _subtitle->setVisible(!subtitle.isEmpty());
}

// Appends after the texts. Each call adds one more widget and replaces nothing.
void ListRow::setTrailing(QWidget* widget) { _row->addWidget(widget); }

QSize ListRow::sizeHint() const { return _row->sizeHint().expandedTo(QSize(0, 56)); }

QSize ListRow::minimumSizeHint() const { return _row->minimumSize().expandedTo(QSize(0, 56)); }

}  // namespace velorin
