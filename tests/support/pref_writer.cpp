// Writes preference keys until killed; used to check that a crash tears nothing.
//   velorin_pref_writer PATH          writes keys in a loop
//   velorin_pref_writer PATH later    hands one profile-sized value to the store's writer thread,
//                                     says "handed", then never returns to the store (no flush)
//   velorin_pref_writer PATH ordered  gives the numbered writes of ordered_writes.h, of every kind,
//                                     without a flush; says "ready" after the first few
#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <cstdio>
#include <cstring>

#include "platform/sqlite_preference_store.h"
#include "support/ordered_writes.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    velorin::platform::SqlitePreferenceStore store(QString::fromLocal8Bit(argv[1]));
    if (argc > 2 && std::strcmp(argv[2], "later") == 0) {
        // About the size of a 50,000-item profile.
        store.setUtf8StringLater(QStringLiteral("profile"), [] { return QByteArray(10'000'000, 'p') + "end"; });
        std::printf("handed\n");
        std::fflush(stdout);
        for (;;) QThread::sleep(60);
    }
    if (argc > 2 && std::strcmp(argv[2], "ordered") == 0) {
        using Kind = velorin::test::OrderedWrite::Kind;
        for (int n = 0;; ++n) {
            const velorin::test::OrderedWrite write = velorin::test::orderedWrite(n);
            switch (write.kind) {
                case Kind::later:
                    store.setUtf8StringLater(write.key, [n] { return velorin::test::orderedValue(n); });
                    break;
                case Kind::string:
                    store.setString(write.key, QString::fromUtf8(velorin::test::orderedValue(n)));
                    break;
                case Kind::utf8:
                    store.setUtf8String(write.key, velorin::test::orderedValue(n));
                    break;
                case Kind::remove:
                    store.remove(write.key);
                    break;
            }
            if (n == 11) {
                std::printf("ready\n");
                std::fflush(stdout);
            }
            // The writes of a round follow each other at once, as a click's do, and the rounds
            // come faster than the disk takes them, so writes of every kind wait behind large ones.
            if (n % 6 == 5) QThread::msleep(12);
        }
    }
    const QString big(200000, QLatin1Char('x'));
    for (int i = 0;; ++i) {
        const QString n = QString::number(i);
        store.setString(QStringLiteral("s") + n, n + big + n);
        store.setStringList(QStringLiteral("l") + n, {n, big, n});
        store.setBool(QStringLiteral("b") + n, i % 2 == 0);
        if (i == 3) {
            // The first rounds are on disk before the kill can come, however slow the machine.
            store.flushLater();
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}
