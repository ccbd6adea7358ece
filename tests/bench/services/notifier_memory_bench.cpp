// Resident memory of the delivery mode ("velorin --notifier") while it waits for a slot, on a
// bus of its own. The goal is under 20 MiB.
#include <benchmark/benchmark.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "platform/freedesktop_notifications.h"
#include "platform/local_notifications.h"
#include "platform/sqlite_preference_store.h"
#include "support/test_support.h"

namespace {

// Reads the VmRSS line of /proc/<pid>/status, given in kB, and converts it to MiB: "VmRSS:   20480
// kB" gives 20480 / 1024 = 20.0. Returns -1 when the file can't be opened or has no such line, as
// for a process that has already exited.
double residentMiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("VmRSS:")) continue;
        return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Each run starts a private dbus-daemon and seeds a fresh preference file with a week of
// reminders. It then launches the host in delivery mode against both and samples its resident size
// once it has claimed its service name. The check skips when either executable is missing.
void BM_NotifierResidentMemory(benchmark::State& state) {
    const QString host = velorin::test::binDir() + "/velorin";
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (!QFileInfo::exists(host) || daemon.isEmpty()) {
        state.SkipWithError("needs the host and dbus-daemon");
        return;
    }
    double resident = 0;
    for (auto _ : state) {
        QProcess bus;
        // --print-address=1 writes the bus address to stdout, so the first line read below is the
        // address that both the notifier and the watching connection use.
        bus.start(daemon, {"--session", "--nofork", "--print-address=1"});
        if (!bus.waitForReadyRead(10000)) {
            state.SkipWithError("dbus-daemon did not start");
            return;
        }
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();

        QTemporaryDir home;
        {
            velorin::platform::SqlitePreferenceStore store(home.filePath("data/Velorin/Velorin/preferences.sqlite3"));
            const qint64 later = QDateTime::currentMSecsSinceEpoch() + 3'600'000;
            QList<velorin::platform::ScheduledNotification> week;
            // 56 reminders, the first an hour away and each 3 hours after the one before: 56 × 3 h
            // = 168 h, one week. None falls due while memory is sampled, so the process is
            // measured while it waits.
            for (int i = 0; i < 56; ++i)
                week.append({4100 + i, later + i * 10'800'000LL, QStringLiteral("Psalms 23:%1").arg(i + 1),
                             QString(300, QLatin1Char('x')), QStringLiteral("bsb|psa|23|%1").arg(i + 1)});
            store.setString(velorin::platform::notificationKeys::schedule, velorin::platform::encodeSchedule(week));
        }
        QProcess notifier;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        notifier.setProcessEnvironment(env);
        notifier.start(host, {"--notifier"});
        notifier.waitForStarted(10000);
        QDBusConnection watch = QDBusConnection::connectToBus(address, QStringLiteral("bench-watch"));
        (void)QTest::qWaitFor(
            [&] { return watch.interface()->isServiceRegistered(velorin::platform::kNotifierService).value(); }, 10000);
        // The registration wait's result is ignored, so a timeout still leads to a sample; after
        // registering, the process gets another 300 ms before its size is read.
        QTest::qWait(300);
        resident = residentMiB(notifier.processId());
        notifier.kill();
        notifier.waitForFinished(5000);
        QDBusConnection::disconnectFromBus(QStringLiteral("bench-watch"));
        bus.kill();
        bus.waitForFinished(5000);
    }
    state.counters["resident_MiB"] = resident;
    // Only the last iteration's sample is kept. A reading of -1 (no VmRSS found) also fails the
    // check.
    if (resident < 0 || resident >= 20) state.SkipWithError("the delivery mode is not under 20 MiB resident");
}
BENCHMARK(BM_NotifierResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
