#pragma once
// Who holds the rights to the Bible texts: the Mongolian translation's holder and the public
// domain English ones. The same in every interface language.
#include <QWidget>

namespace velorin {

class CopyrightStatement : public QWidget {
    Q_OBJECT
public:
    explicit CopyrightStatement(bool full = true, QWidget* parent = nullptr);

    static QString mongolianNotice();
    static QString englishNotice();
};

// The page the drawer and My page push: an app bar with the title over the statement.
QWidget* makeCopyrightPage(const QString& title, QWidget* parent = nullptr);

}  // namespace velorin
