#pragma once
// A whole-page message in the middle of the page, with an optional button under it: the empty
// state of a list, or a failed load with a way to try again. Texts are plain and follow the
// text scale. UI thread only.
#include <QWidget>

class QLabel;
class QPushButton;

namespace velorin {

class StatePage : public QWidget {
    Q_OBJECT
public:
    // An empty `actionKey` leaves the button out.
    StatePage(const QString& textKey, const QString& actionKey, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setActionText(const QString& text);
    QLabel* label() const { return _text; }
    QPushButton* action() const { return _action; }

signals:
    void actionClicked();

private:
    QLabel* _text;
    QPushButton* _action = nullptr;
};

}  // namespace velorin
