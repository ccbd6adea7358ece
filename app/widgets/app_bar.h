#pragma once
// The bar at the top of a page: a leading button, a centred title and trailing actions. A title
// too long for the room between them ends in an ellipsis.
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace velorin {

class AppBar : public QWidget {
    Q_OBJECT
public:
    explicit AppBar(const QString& title = QString(), QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    QLabel* titleLabel() const { return _title; }

    // The leading slot holds at most one widget (the menu button of a tab page, or back).
    void setLeading(QWidget* widget);
    // A back arrow that pops the page's stack (key "app-bar-back").
    QToolButton* addBackButton(const QString& tooltip = QStringLiteral("Back"));
    void addAction(QWidget* widget);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _placeTitle();

    QHBoxLayout* _leading;
    QHBoxLayout* _actions;
    QLabel* _title;
    QString _fullTitle;
};

}  // namespace velorin
