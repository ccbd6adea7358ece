#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "host/main_window.h"
#include "host/plugins.h"
#include "platform/cloud_core.h"
#include "platform/google_sign_in.h"
#include "platform/local_notifications.h"
#include "platform/preference_store.h"
#include "platform/share_sheet.h"
#include "platform/time_zone_lookup.h"
#include "platform/url_launcher.h"

namespace {

using velorin::platform::PluginKind;
using velorin::platform::PluginRegistry;

// The whole table in its fixed order: which kinds the app can reach and which stay absent.
TEST(HostPlugins, ElevenKindsInOrderWithTheirAvailability) {
    PluginRegistry registry;
    const auto report = velorin::host::registerPlugins(registry);

    const std::vector<std::pair<PluginKind, bool>> expected{
        {PluginKind::FilePicker, false},    {PluginKind::CloudCore, true},          {PluginKind::CloudFirestore, true},
        {PluginKind::Authentication, true}, {PluginKind::LocalNotifications, true}, {PluginKind::TimeZone, true},
        {PluginKind::GoogleSignIn, true},   {PluginKind::ShareSheet, true},         {PluginKind::Preferences, true},
        {PluginKind::AppleSignIn, false},   {PluginKind::UrlLauncher, true},
    };
    ASSERT_EQ(report.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(PluginRegistry::keyOf(expected[i].first).toStdString());
        EXPECT_EQ(report[i].kind, expected[i].first);
        EXPECT_EQ(report[i].available, expected[i].second);
        EXPECT_FALSE(report[i].note.isEmpty());
    }

    // The registry holds exactly the stand-alone plug-ins, in the same order, each behind the
    // interface the app asks for; unavailable ones are absent, never stand-ins.
    const std::vector<PluginKind> registered{
        PluginKind::CloudCore,  PluginKind::LocalNotifications, PluginKind::TimeZone,   PluginKind::GoogleSignIn,
        PluginKind::ShareSheet, PluginKind::Preferences,        PluginKind::UrlLauncher};
    EXPECT_EQ(registry.registered(), registered);
    EXPECT_TRUE(registry.get<velorin::platform::CloudCore>(PluginKind::CloudCore));
    EXPECT_TRUE(registry.get<velorin::platform::LocalNotifications>(PluginKind::LocalNotifications));
    EXPECT_TRUE(registry.get<velorin::platform::TimeZoneLookup>(PluginKind::TimeZone));
    EXPECT_TRUE(registry.get<velorin::platform::ShareSheet>(PluginKind::ShareSheet));
    EXPECT_TRUE(registry.get<velorin::platform::PreferenceStore>(PluginKind::Preferences));
    EXPECT_TRUE(registry.get<velorin::platform::UrlLauncher>(PluginKind::UrlLauncher));
    EXPECT_TRUE(registry.get<velorin::platform::GoogleSignIn>(PluginKind::GoogleSignIn));
    for (PluginKind absent : {PluginKind::FilePicker, PluginKind::AppleSignIn})
        EXPECT_FALSE(registry.has(absent)) << PluginRegistry::keyOf(absent).toStdString();
}

// The frame a window had when it closed is the frame of the next run's window.
TEST(HostWindow, FrameComesBackAfterARestart) {
    const QRect frame(140, 90, 720, 530);
    {
        velorin::host::MainWindow first;
        first.setGeometry(frame);
        first.show();
        first.close();
    }
    velorin::host::MainWindow second;
    ASSERT_NE(second.geometry().size(), frame.size());
    second.restoreFrame();
    EXPECT_EQ(second.geometry(), frame);
}

TEST(ClipboardShare, TextToClipboardAndFileWhereChosen) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QString fileName;
        QString chosen;  // what the save dialog answers
        QString expectedPath;
        bool throws;
    };
    const std::vector<Case> cases{
        {"text only: no dialog", {}, dir.filePath("never.png"), {}, false},
        {"saved where chosen", "note-ink.png", dir.filePath("note-ink.png"), dir.filePath("note-ink.png"), false},
        {"declined", "note-ink.png", {}, {}, false},
        {"unwritable folder", "note-ink.png", dir.filePath("missing/note-ink.png"), {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString askedFor;
        velorin::platform::ClipboardShare share([&](const QString& suggested) {
            askedFor = suggested;
            return c.chosen;
        });
        QGuiApplication::clipboard()->clear();
        const velorin::platform::ShareItem item{QStringLiteral("In the beginning"), c.fileName, QByteArray("PNGDATA")};
        if (c.throws) {
            EXPECT_THROW(share.share(item), velorin::platform::ShareError);
        } else {
            EXPECT_EQ(share.share(item), c.expectedPath);
        }
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "In the beginning");
        EXPECT_EQ(askedFor, c.fileName);
        if (!c.expectedPath.isEmpty()) {
            QFile f(c.expectedPath);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), "PNGDATA");
        }
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("never.png")));
}

}  // namespace
