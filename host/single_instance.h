#pragma once
// One program per user, so that two copies never write the same preference file over each other.
// The first start listens on a local socket in the user's runtime folder (private to the user);
// a later start hands its arguments to it and ends. UI thread only.
#include <QObject>
#include <QStringList>

class QLocalServer;

namespace velorin::host {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class HandOver {
        none,      // nobody runs: this start goes on and listens
        handed,    // the running program took the arguments: this start ends
        noAnswer,  // a program runs but did not answer: this start ends without a second copy
    };

    explicit SingleInstance(QObject* parent = nullptr);

    HandOver handOver(const QStringList& arguments);
    // Listens for later starts; false (and a log line) when it cannot.
    bool listen();

    // The socket's file, in the user's runtime folder.
    static QString socketPath();

signals:
    // The arguments (without the program's name) of a later start.
    void argumentsReceived(const QStringList& arguments);

private:
    void _accept();

    QLocalServer* _server = nullptr;
};

}  // namespace velorin::host
