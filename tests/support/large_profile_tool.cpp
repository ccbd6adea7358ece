// Writes a large profile into a preference file, for looks at the program with real amounts of
// data: velorin_large_profile ITEMS [SEED] [PREFERENCES_FILE]. Without a file it writes the
// preferences of the current HOME and marks the first run as done, so the program opens the
// profile straight away.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "platform/sqlite_preference_store.h"
#include "services/app_settings.h"
#include "support/large_profile.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The program's own names, so the default path is the preference file the program reads.
    QCoreApplication::setApplicationName(QStringLiteral("Velorin"));
    QCoreApplication::setOrganizationName(QStringLiteral("Velorin"));
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ITEMS [SEED] [PREFERENCES_FILE]\n", argv[0]);
        return 2;
    }
    const int items = QString::fromLocal8Bit(argv[1]).toInt();
    const quint32 seed = argc > 2 ? QString::fromLocal8Bit(argv[2]).toUInt() : 1;
    const QString path =
        argc > 3 ? QString::fromLocal8Bit(argv[3]) : velorin::platform::SqlitePreferenceStore::defaultPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    try {
        velorin::platform::SqlitePreferenceStore store(path);
        if (argc <= 3) {
            using velorin::AppSettings;
            store.setBool(AppSettings::uiLanguageChosenKey, true);
            if (!store.getString(AppSettings::uiLanguageKey))
                store.setString(AppSettings::uiLanguageKey, QStringLiteral("en"));
            store.setBool(AppSettings::welcomeSeenKey, true);
            store.setBool(AppSettings::bibleTranslationChosenKey, true);
            if (!store.getString(AppSettings::bibleTranslationKey))
                store.setString(AppSettings::bibleTranslationKey, QStringLiteral("bsb"));
        }
        const auto profile = velorin::test::writeLargeProfile(store, items, seed);
        std::printf("%s: profile %s with %d items\n", qPrintable(path), qPrintable(profile.id()), items);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
