#pragma once
// Plain text wrapped to at most a few lines, the last one cut with an ellipsis. A long word (an
// e-mail address) breaks anywhere, so the text never asks for more width than it is given.
#include <QWidget>

namespace velorin {

class ElidedText : public QWidget {
    Q_OBJECT
public:
    explicit ElidedText(int maxLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return _text; }
    // Horizontal placement of each line (leading edge unless set).
    void setAlignment(Qt::Alignment alignment);
    // The lines as drawn at the present width, the last one elided when the text is longer.
    QStringList shownLines() const { return _linesFor(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList _linesFor(int width) const;

    QString _text;
    int _maxLines;
    Qt::Alignment _alignment;
};

}  // namespace velorin
