#pragma once
// The one factory for a label of plain text: never read as markup (names, notes and cloud texts
// go into it), word-wrapped, at a base size and weight that follow the text scale, with an
// optional colour role of the style sheet ("muted", "primary", "error" ...).
// UI thread only.
#include <QLabel>
#include <QMargins>
#include <array>

class QWidget;

namespace velorin {

// A word-wrapped label that remembers its height for the last few widths. Nested layouts ask
// a wrapped label for its height many times per pass, and QLabel lays the text out anew each
// time; the answer only changes with the text, the font or the margins, which are compared.
class PlainLabel : public QLabel {
public:
    explicit PlainLabel(QWidget* parent = nullptr) : QLabel(parent) {}
    PlainLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

    int heightForWidth(int width) const override;

private:
    struct Shape {
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        Qt::Alignment alignment;
        bool wrap = false;
        Qt::TextFormat format = Qt::AutoText;
        bool operator==(const Shape&) const = default;
    };
    Shape _shapeNow() const;

    mutable Shape _shape;
    mutable std::array<QSize, 4> _heights{};  // (width, height) pairs, newest first
    mutable int _known = 0;
};

QLabel* plainLabel(const QString& text, double size, int weight, QWidget* parent, const char* role = nullptr);

}  // namespace velorin
