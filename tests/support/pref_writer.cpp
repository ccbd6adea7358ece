// Writes preference keys in a loop until killed; used to check that a crash tears nothing.
#include <QCoreApplication>
#include <QString>
#include <cstdio>

#include "platform/sqlite_preference_store.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    velorin::platform::SqlitePreferenceStore store(QString::fromLocal8Bit(argv[1]));
    const QString big(200000, QLatin1Char('x'));
    for (int i = 0;; ++i) {
        const QString n = QString::number(i);
        store.setString(QStringLiteral("s") + n, n + big + n);
        store.setStringList(QStringLiteral("l") + n, {n, big, n});
        store.setBool(QStringLiteral("b") + n, i % 2 == 0);
        if (i == 3) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}
