#pragma once
// The card that explains why linking a profile to an account helps, with optional buttons to
// connect or to put it off.
#include <QFrame>
#include <functional>

class QLabel;
class QPushButton;

namespace velorin {

class AccountLinkGuide : public QFrame {
    Q_OBJECT
public:
    AccountLinkGuide(std::function<void()> onConnect, std::function<void()> onLater, bool showConnect,
                     QWidget* parent = nullptr);

private:
    QLabel* _title;
    QLabel* _body;
    QLabel* _reassurance;
    QLabel* _mnTitle;
    QLabel* _mnBody;
    QPushButton* _connect = nullptr;
    QPushButton* _later = nullptr;
};

}  // namespace velorin
