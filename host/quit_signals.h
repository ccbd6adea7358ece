#pragma once
// The signals that ask a program to end (SIGTERM from a logout or a service stop, SIGHUP from a
// closed terminal, SIGINT from Ctrl+C) become one Qt signal on the main thread, so the program
// leaves through its own quit path instead of dying with unsaved work. The handler only writes
// to a pipe; a second such signal while the quit path runs ends the process at once, as it would
// without this. A signal the process was started with ignored (nohup) stays ignored.
// One instance per process, made and used on the main thread; Qt Core only.
#include <QObject>

class QSocketNotifier;

namespace velorin::host {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    // Gives the signals back their default action.
    ~QuitSignals() override;

signals:
    // At most once: the number of the first signal that asked to end.
    void quitRequested(int signal);

private:
    void _read();

    QSocketNotifier* _notifier = nullptr;
};

}  // namespace velorin::host
