#include "host/quit_signals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/log.h"

namespace velorin::host {

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Shared with the handler, which may only touch lock-free atomics and make async-signal-safe calls.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> pipeIn{-1};
std::atomic<int> firstSignal{0};
int pipeOut = -1;

extern "C" void onQuitSignal(int signal) {
    if (firstSignal.exchange(signal) != 0) {
        // Asked again while the quit path runs: end now. The signal is blocked inside its own
        // handler, so the raised one is taken with its default action as the handler returns.
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
        raise(signal);
        return;
    }
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (const int fd = pipeIn.load(); fd >= 0) (void)!write(fd, &byte, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(velorinLog) << "Quit signals not handled: no pipe";
        return;
    }
    pipeOut = fds[0];
    pipeIn.store(fds[1]);
    firstSignal.store(0);
    _notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &QuitSignals::_read);

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    // Other threads' system calls go on; one quit signal's handler does not interrupt another's.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : kQuitSignals) sigaddset(&action.sa_mask, signal);
    for (int signal : kQuitSignals) {
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

QuitSignals::~QuitSignals() {
    if (!_notifier) return;
    for (int signal : kQuitSignals) {
        struct sigaction now {};
        if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler != onQuitSignal) continue;
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
    const int fd = pipeIn.exchange(-1);
    close(fd);
    delete _notifier;
    close(pipeOut);
    pipeOut = -1;
}

void QuitSignals::_read() {
    unsigned char byte = 0;
    if (read(pipeOut, &byte, 1) != 1) return;
    // Later signals end the process in the handler and never reach the pipe.
    _notifier->setEnabled(false);
    qCInfo(velorinLog) << "Quit signal" << int(byte) << "received: ending as a closed window does";
    emit quitRequested(byte);
}

}  // namespace velorin::host
