#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "support/test_support.h"

namespace {

// Without its app library the host must say which library it could not load and fail,
// instead of showing an empty window.
TEST(Host, MissingAppLibraryIsReported) {
    const QString host = velorin::test::binDir() + "/velorin";
    if (!QFileInfo::exists(host)) GTEST_SKIP() << "host not built in this configuration";
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(host, dir.filePath("velorin")));
    ASSERT_TRUE(QFile::copy(velorin::test::binDir() + "/libvelorin_platform.so", dir.filePath("libvelorin_platform.so")));
    QFile::setPermissions(dir.filePath("velorin"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    process.setProcessEnvironment(env);
    process.start(dir.filePath("velorin"), {});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_NE(process.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(err.contains("cannot load the app library")) << err.toStdString();
    EXPECT_TRUE(err.contains("libvelorin_app.so")) << err.toStdString();
}

}  // namespace
