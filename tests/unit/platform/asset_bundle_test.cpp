#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/file_asset_bundle.h"
#include "platform/plugin_registry.h"
#include "platform/memory_preference_store.h"

using namespace velorin::platform;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(FileAssetBundle, ReadsBytesAndStrictText) {
    QTemporaryDir dir;
    writeFile(dir.filePath("assets/bible/index.json"), QByteArray("{\"name\":\"Библи\"}"));
    writeFile(dir.filePath("assets/bible/bad.json"), QByteArray("\xff\xfe{}", 4));
    FileAssetBundle bundle(dir.path());
    EXPECT_EQ(bundle.loadString("assets/bible/index.json"), QString::fromUtf8("{\"name\":\"Библи\"}"));
    EXPECT_EQ(bundle.load("assets/bible/bad.json").size(), 4);
    EXPECT_THROW(bundle.loadString("assets/bible/bad.json"), AssetError);
    EXPECT_THROW(bundle.load("assets/bible/missing.json"), AssetError);
}

TEST(FileAssetBundle, RefusesPathsThatLeaveTheAssetFolder) {
    QTemporaryDir dir;
    writeFile(dir.filePath("secret.txt"), "secret");
    writeFile(dir.filePath("assets/bible/gen/1.json"), "{}");
    FileAssetBundle bundle(dir.filePath("."));
    for (const char* path : {"assets/bible/../../secret.txt", "/etc/passwd", "assets/../secret.txt", "secret.txt",
                             "assets/bible//gen/1.json", "assets\\bible\\gen\\1.json", "", "./assets/bible/gen/1.json"}) {
        EXPECT_THROW(bundle.load(QString::fromUtf8(path)), AssetError) << path;
    }
    EXPECT_EQ(bundle.load("assets/bible/gen/1.json"), QByteArray("{}"));
}

TEST(PluginRegistry, OrderIsFixedAndKindsRegisterOnce) {
    const auto& order = PluginRegistry::pluginOrder();
    EXPECT_EQ(order.front(), PluginKind::FilePicker);
    EXPECT_EQ(order[8], PluginKind::Preferences);
    EXPECT_EQ(order.back(), PluginKind::UrlLauncher);

    PluginRegistry registry;
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    registry.registerPlugin(PluginKind::Preferences, prefs);
    EXPECT_THROW(registry.registerPlugin(PluginKind::Preferences, prefs), std::logic_error);
    EXPECT_EQ(registry.get<PreferenceStore>(PluginKind::Preferences), prefs);
    EXPECT_FALSE(registry.has(PluginKind::UrlLauncher));
    EXPECT_EQ(registry.get<PreferenceStore>(PluginKind::UrlLauncher), nullptr);
}

}  // namespace
