#pragma once
// A row of a list: leading icon, title, optional subtitle and a trailing widget. Tappable rows
// emit clicked(); the trailing widget keeps its own clicks.
#include <QPushButton>

class QHBoxLayout;
class QLabel;

namespace velorin {

class ListRow : public QPushButton {
    Q_OBJECT
public:
    ListRow(const QString& key, char16_t glyph, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    void setTrailing(QWidget* widget);
    QLabel* titleLabel() const { return _title; }
    QLabel* subtitleLabel() const { return _subtitle; }
    QLabel* leadingLabel() const { return _leading; }

    QSize sizeHint() const override;
    // As narrow as the longest word of its texts: in a narrow column they wrap, never cut.
    QSize minimumSizeHint() const override;

private:
    QHBoxLayout* _row;
    QLabel* _leading;
    QLabel* _title;
    QLabel* _subtitle;
};

}  // namespace velorin
