#pragma once
// One program per user, so that two copies never write the same preference file over each other.
// The first start listens on a local socket in a folder private to the user; a later start hands
// its arguments to it and ends. UI thread only.
#include <QObject>
#include <QStringList>
#include <optional>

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
    enum class Listen {
        listening,  // this start is the running program
        taken,      // another start owns the socket (it won a race): hand over to it instead
        failed,     // no socket (a log line says why): this start runs alone
    };

    explicit SingleInstance(QObject* parent = nullptr);

    HandOver handOver(const QStringList& arguments);
    // Listens for later starts. A socket left behind is taken over only when its owner is proven
    // gone: a connection to it is refused while this start holds the lock.
    Listen listen();

    // The socket's file, in the user's runtime folder; empty when no private folder can be had.
    static QString socketPath();
    // XDG_RUNTIME_DIR when it is a folder of this user's that no one else may enter; otherwise a
    // folder of that kind under the user's cache folder, made when missing. Empty when neither is.
    static QString runtimeFolder();
    // The arguments of a hand-over message's body; nothing when it cannot be one.
    static std::optional<QStringList> decodeArguments(const QByteArray& body);

signals:
    // The arguments (without the program's name) of a later start.
    void argumentsReceived(const QStringList& arguments);

private:
    void _accept();

    QLocalServer* _server = nullptr;
};

}  // namespace velorin::host
