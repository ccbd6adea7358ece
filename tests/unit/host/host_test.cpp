#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <vector>

#include "platform/sqlite_preference_store.h"
#include "services/profile_service.h"
#include "support/test_support.h"

namespace {

// A private HOME for the program on the offscreen platform, with a finished first run and one
// active profile ("Anna") reading the KJV whose daily-verse question was answered.
struct ReturningReader {
    QProcessEnvironment env;
    QString prefs;
    QString profileId;
};

ReturningReader returningReader(const QTemporaryDir& dir) {
    ReturningReader home;
    home.env = QProcessEnvironment::systemEnvironment();
    home.env.insert("QT_QPA_PLATFORM", "offscreen");
    home.env.insert("HOME", dir.path());
    home.env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    home.env.insert("XDG_DATA_HOME", dir.filePath("data"));
    home.env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
    home.env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
    EXPECT_TRUE(QDir().mkpath(dir.filePath("run")));
    QFile::setPermissions(dir.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    home.prefs = dir.filePath("data/Velorin/Velorin/preferences.sqlite3");
    EXPECT_TRUE(QDir().mkpath(QFileInfo(home.prefs).absolutePath()));
    velorin::platform::SqlitePreferenceStore store(home.prefs);
    store.setBool("uiLanguage.chosen", true);
    store.setString("uiLanguage", "en");
    store.setBool("welcome.seen", true);
    store.setString("bibleTranslation", "kjv");
    // The daily-verse question was answered then: a verse waits while it asks.
    store.setBool("verseNotifications.asked", true);
    velorin::ProfileService profiles(store);
    velorin::test::await(profiles.initialize());
    home.profileId = velorin::test::await(profiles.createProfile("Anna")).id();
    velorin::test::await(profiles.selectProfile(home.profileId));
    return home;
}

// Runs the program at John 3:16 until the driver's signal ends it; what it said on stderr. The
// program must end by itself with status 0.
QString runUntilItEnds(const QString& host, const QProcessEnvironment& env) {
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(host, {"--open-verse", "kjv|jhn|3|16"});
    EXPECT_TRUE(program.waitForStarted(10000));
    const bool finished = program.waitForFinished(120000);
    const QString said = QString::fromLocal8Bit(program.readAllStandardError());
    if (!finished) {
        program.kill();
        program.waitForFinished(10000);
    }
    EXPECT_TRUE(finished) << said.toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << said.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << said.toStdString();
    return said;
}

// Without its app library the host must say which library it could not load and fail,
// instead of showing an empty window.
TEST(Host, MissingAppLibraryIsReported) {
    const QString host = velorin::test::binDir() + "/velorin";
    if (!QFileInfo::exists(host)) GTEST_SKIP() << "host not built in this configuration";
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(host, dir.filePath("velorin")));
    ASSERT_TRUE(
        QFile::copy(velorin::test::binDir() + "/libvelorin_platform.so", dir.filePath("libvelorin_platform.so")));
    QFile::setPermissions(dir.filePath("velorin"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", dir.path());  // no program of the user's may take this start
    process.setProcessEnvironment(env);
    process.start(dir.filePath("velorin"), {});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_NE(process.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(err.contains("cannot load the app library")) << err.toStdString();
    EXPECT_TRUE(err.contains("libvelorin_app.so")) << err.toStdString();
}

// One program per user: a second start hands its verse to the running one and ends, and the
// running one opens it (its reader saves the position in the one preference file).
TEST(Host, ASecondStartHandsItsVerseToTheRunningOne) {
    const QString host = velorin::test::binDir() + "/velorin";
    if (!QFileInfo::exists(host)) GTEST_SKIP() << "host not built in this configuration";
    QTemporaryDir dir;
    auto [env, prefs, profileId] = returningReader(dir);
    ASSERT_FALSE(::testing::Test::HasFailure());
    env.insert("QT_FORCE_STDERR_LOGGING", "1");
    const auto storedData = [&] {
        return velorin::platform::SqlitePreferenceStore(prefs)
            .getString(velorin::ProfileService::dataKey(profileId))
            .value_or(QString());
    };

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(host, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(dir.filePath("run/velorin.socket")); }, 20000));

    const auto handOver = [&](const QStringList& arguments) {
        QProcess later;
        later.setProcessEnvironment(env);
        later.start(host, arguments);
        return later.waitForFinished(10000) && later.exitStatus() == QProcess::NormalExit && later.exitCode() == 0;
    };
    EXPECT_TRUE(handOver({"--open-verse", "kjv|jhn|3|16"}));
    EXPECT_EQ(first.state(), QProcess::Running);

    // The opened chapter is the reading position, which a running program writes some seconds later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedData().contains(R"("bookId":"jhn","chapter":3)"); }, 60000))
        << storedData().toStdString();
    // Killed, it leaves its socket behind; the next start still becomes the running one.
    first.kill();
    EXPECT_TRUE(first.waitForFinished(10000));
    QProcess third;
    third.setProcessEnvironment(env);
    third.setProcessChannelMode(QProcess::MergedChannels);
    third.start(host, {});
    ASSERT_TRUE(third.waitForStarted(10000));
    // It listens before it registers its plug-ins.
    QByteArray said;
    while (!said.contains("Plug-in registered") && third.waitForReadyRead(10000)) said += third.readAll();
    ASSERT_TRUE(said.contains("Plug-in registered")) << said.toStdString();
    EXPECT_TRUE(handOver({}));
    EXPECT_EQ(third.state(), QProcess::Running);
    third.terminate();
    third.waitForFinished(10000);
}

// Starts at the same instant on one home: exactly one becomes the running program, every other
// hands over to it (or gives up), so no two copies ever write the same preference file.
TEST(Host, StartsAtTheSameInstantLeaveExactlyOneRunning) {
    const QString host = velorin::test::binDir() + "/velorin";
    if (!QFileInfo::exists(host)) GTEST_SKIP() << "host not built in this configuration";
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("run")));
    QFile::setPermissions(dir.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    constexpr int kStarts = 6;
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 0; i < kStarts; ++i) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        starts.push_back(std::move(process));
    }
    for (auto& process : starts) process->start(host, {});
    const auto running = [&] {
        int count = 0;
        for (auto& process : starts) count += process->state() != QProcess::NotRunning;
        return count;
    };
    // The others end within their answer wait; the survivor keeps running.
    EXPECT_TRUE(QTest::qWaitFor([&] { return running() <= 1; }, 60000));
    QTest::qWait(500);
    EXPECT_EQ(running(), 1);
    for (auto& process : starts) {
        process->terminate();
        if (!process->waitForFinished(10000)) process->kill();
        process->waitForFinished(10000);
    }
}

// Logging out (SIGTERM), closing the terminal (SIGHUP) and Ctrl+C (SIGINT) end the program as
// closing its window does: the text typed just before in either note editor and the reading
// position still waiting for its write are stored, and the program ends with status 0.
TEST(Host, QuitSignalsStoreTheTypedTextAndTheReadingPositionAndEndCleanly) {
    const QString host = velorin::test::binDir() + "/velorin";
    const QString driver = velorin::test::binDir() + "/libvelorin_quit_driver.so";
    if (!QFileInfo::exists(host) || !QFileInfo::exists(driver)) GTEST_SKIP() << "host not built in this configuration";
    struct Case {
        int signal;
        const char* name;
    };
    const Case quitSignals[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};
    for (const Case& quit : quitSignals) {
        // The note beside the passage saves a second after typing, the full editor when left.
        for (const char* note : {"pane", "editor"}) {
            SCOPED_TRACE(std::string(quit.name) + " with the text in the " + note);
            QTemporaryDir dir;
            // A returning reader whose open verse shows at once.
            auto [env, prefs, profileId] = returningReader(dir);
            ASSERT_FALSE(::testing::Test::HasFailure());

            const QString text = QStringLiteral("Typed before %1 in the %2").arg(quit.name, note);
            env.insert("LD_PRELOAD", driver);
            env.insert("VELORIN_DRIVE_NOTE", note);
            env.insert("VELORIN_DRIVE_TEXT", text);
            env.insert("VELORIN_DRIVE_SIGNAL", QString::number(quit.signal));
            const QString said = runUntilItEnds(host, env);
            ASSERT_FALSE(::testing::Test::HasFailure());
            EXPECT_TRUE(said.contains("drive: typed")) << said.toStdString();

            const QString data = velorin::platform::SqlitePreferenceStore(prefs)
                                     .getString(velorin::ProfileService::dataKey(profileId))
                                     .value_or(QString());
            EXPECT_TRUE(data.contains(text)) << data.left(2000).toStdString();
            EXPECT_TRUE(data.contains(R"("bookId":"jhn","chapter":3)")) << data.left(2000).toStdString();
        }
    }
}

// A logout (SIGTERM) while the disk takes nothing more: the program still tries, then ends with
// status 0 and names the note whose text it could not store, by its title, never by its text.
TEST(Host, AQuitSignalOnAFullDiskEndsAndNamesTheNoteNotStored) {
    const QString host = velorin::test::binDir() + "/velorin";
    const QString driver = velorin::test::binDir() + "/libvelorin_quit_driver.so";
    if (!QFileInfo::exists(host) || !QFileInfo::exists(driver)) GTEST_SKIP() << "host not built in this configuration";
    for (const char* note : {"pane", "editor"}) {
        SCOPED_TRACE(note);
        QTemporaryDir dir;
        auto [env, prefs, profileId] = returningReader(dir);
        ASSERT_FALSE(::testing::Test::HasFailure());
        const QString title = QStringLiteral("Psalm 23 in the %1").arg(note);
        const QString second = QStringLiteral("the Lord is my shepherd");
        env.insert("LD_PRELOAD", driver);
        env.insert("VELORIN_DRIVE_NOTE", note);
        env.insert("VELORIN_DRIVE_TEXT", title);
        env.insert("VELORIN_DRIVE_SECOND", second);
        env.insert("VELORIN_DRIVE_SIGNAL", QString::number(SIGTERM));
        env.insert("VELORIN_DRIVE_FULL_DISK", "1");
        const QString said = runUntilItEnds(host, env);
        ASSERT_FALSE(::testing::Test::HasFailure());
        ASSERT_TRUE(said.contains("drive: disk full")) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("\"%1\"").arg(title) + " (") && said.contains("was not stored"))
            << said.toStdString();
        EXPECT_FALSE(said.contains(second)) << said.toStdString();
        const QString data = velorin::platform::SqlitePreferenceStore(prefs)
                                 .getString(velorin::ProfileService::dataKey(profileId))
                                 .value_or(QString());
        EXPECT_FALSE(data.contains(second));
    }
}

}  // namespace
