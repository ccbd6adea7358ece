/*
 * Checks that FileAssetBundle reads raw bytes and strictly decoded text below its root, refuses
 * any path not in one plain relative form, and reads only regular files up to its size cap; also
 * that PluginRegistry keeps a fixed plugin order and takes each kind once.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "platform/file_asset_bundle.h"
#include "platform/plugin_registry.h"
#include "platform/memory_preference_store.h"

using namespace velorin::platform;

namespace {

// Parent folders are made first; the ASSERT inside returns only from this helper, so the test goes
// on after a failed open.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(FileAssetBundle, ReadsBytesAndStrictText) {
    QTemporaryDir dir;
    writeFile(dir.filePath("assets/bible/index.json"), QByteArray("{\"name\":\"Библи\"}"));
    // These four bytes load fine as raw bytes, but loadString refuses them with AssetError.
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
    // Each of these is refused, even the forms with a doubled slash, backslashes or a leading "./"
    // that name a file which does exist; only the exact plain form below loads.
    for (const char* path : {"assets/bible/../../secret.txt", "/etc/passwd", "assets/../secret.txt", "secret.txt",
                             "assets/bible//gen/1.json", "assets\\bible\\gen\\1.json", "", "./assets/bible/gen/1.json"}) {
        EXPECT_THROW(bundle.load(QString::fromUtf8(path)), AssetError) << path;
    }
    EXPECT_EQ(bundle.load("assets/bible/gen/1.json"), QByteArray("{}"));
}

TEST(FileAssetBundle, ReadsRegularFilesUpToTheCapOnly) {
    QTemporaryDir dir;
    writeFile(dir.filePath("assets/bible/ok.json"), QByteArray(16, 'x'));
    writeFile(dir.filePath("assets/bible/big.json"), QByteArray(17, 'x'));
    writeFile(dir.filePath("assets/bible/empty.json"), QByteArray());
    // A FIFO with no writer would block a plain open; a device never ends.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("assets/bible/fifo.json")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", dir.filePath("assets/bible/zero.json")));
    QDir().mkpath(dir.filePath("assets/bible/folder.json"));
    // With a cap of 16 bytes, the 16-byte file loads and the 17-byte one does not; an empty file
    // loads as empty, while the FIFO, the link to /dev/zero and the folder are refused.
    FileAssetBundle bundle(dir.path(), 16);
    EXPECT_EQ(bundle.load("assets/bible/ok.json"), QByteArray(16, 'x'));
    EXPECT_EQ(bundle.load("assets/bible/empty.json"), QByteArray());
    for (const char* path :
         {"assets/bible/big.json", "assets/bible/fifo.json", "assets/bible/zero.json", "assets/bible/folder.json"})
        EXPECT_THROW(bundle.load(QString::fromUtf8(path)), AssetError) << path;
}

TEST(PluginRegistry, OrderIsFixedAndKindsRegisterOnce) {
    const auto& order = PluginRegistry::pluginOrder();
    EXPECT_EQ(order.front(), PluginKind::FilePicker);
    EXPECT_EQ(order[8], PluginKind::Preferences);
    EXPECT_EQ(order.back(), PluginKind::UrlLauncher);

    PluginRegistry registry;
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    registry.registerPlugin(PluginKind::Preferences, prefs);
    // A second registration of the same kind throws std::logic_error, and the first one stays in
    // place.
    EXPECT_THROW(registry.registerPlugin(PluginKind::Preferences, prefs), std::logic_error);
    EXPECT_EQ(registry.get<PreferenceStore>(PluginKind::Preferences), prefs);
    EXPECT_FALSE(registry.has(PluginKind::UrlLauncher));
    // get on a kind that was never registered gives nullptr rather than throwing.
    EXPECT_EQ(registry.get<PreferenceStore>(PluginKind::UrlLauncher), nullptr);
}

}  // namespace
