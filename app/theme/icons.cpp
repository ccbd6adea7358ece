/*
 * Builds widgets that show one glyph of the icon font as text. setIconGlyph sets the font and the
 * text, and iconLabel and iconButton wrap it at fixed sizes; the button also gets an automation
 * key, a tooltip and a focus ring.
 */
#include "theme/icons.h"

#include <QLabel>
#include <QAbstractButton>
#include <QToolButton>

#include "theme/accessible_controls.h"
#include "theme/focus_ring.h"

namespace velorin {

QString iconFontFamily() { return QStringLiteral("Material Icons"); }

QString iconText(char16_t glyph) { return QString(QChar(glyph)); }

void setIconGlyph(QWidget* widget, char16_t glyph, int size) {
    QFont font(iconFontFamily());
    font.setPixelSize(size);
    // Without font merging, a code point missing from the icon font is not drawn from some other
    // font.
    font.setStyleStrategy(QFont::NoFontMerging);
    widget->setFont(font);
    if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(iconText(glyph));
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setText(iconText(glyph));
}

QLabel* iconLabel(char16_t glyph, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    setIconGlyph(label, glyph, size);
    label->setFixedSize(size + 4, size + 4);
    return label;
}

QToolButton* iconButton(char16_t glyph, const QString& tooltip, const QString& key, QWidget* parent, int size) {
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setProperty("kind", QStringLiteral("icon"));
    // The tooltip is also what a screen reader says, and follows every later change of it.
    button->setToolTip(tooltip);
    useAccessibleControls();
    button->setCursor(Qt::PointingHandCursor);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    setIconGlyph(button, glyph, size);
    // A 24 px glyph gives a 40 px square, and a ring of radius 20 then makes the button look
    // round.
    button->setFixedSize(size + 16, size + 16);
    addFocusRing(button, (size + 16) / 2);
    return button;
}

}  // namespace velorin
