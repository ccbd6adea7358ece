// The one-program-per-user socket in one process: where it lives, who may take it over, and what
// a hand-over message may ask for.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <functional>
#include <optional>

#include "host/single_instance.h"
#include "support/test_support.h"

namespace {

using velorin::host::SingleInstance;

mode_t modeOf(const QString& path) {
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & 0777;
}

// What a later start sends: the framed arguments.
QByteArray message(const QStringList& arguments) {
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << arguments;
    QByteArray framed;
    QDataStream size(&framed, QIODevice::WriteOnly);
    size << quint32(body.size());
    return framed + body;
}

// Sends bytes to the socket while this thread's event loop serves it; the answer until the
// running side hangs up.
QByteArray sendRaw(const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::socketPath());
    if (!socket.waitForConnected(1000)) return "not connected";
    socket.write(bytes);
    socket.flush();
    QByteArray answer;
    (void)QTest::qWaitFor(
        [&] {
            answer += socket.readAll();
            return socket.state() == QLocalSocket::UnconnectedState;
        },
        8000);
    return answer + socket.readAll();
}

uid_t ownerOf(const QString& path) {
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return uid_t(-1);
    return info.st_uid;
}

// A home of its own (the cache folder is under it in test mode) and a runtime folder to point at.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        _savedHome = qgetenv("HOME");
        _savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        _hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        qputenv("HOME", QFile::encodeName(_dir.filePath("home")));
        ASSERT_TRUE(QDir().mkpath(_dir.filePath("home")));
        useRuntime(_dir.filePath("run"), 0700);
    }
    void TearDown() override {
        qputenv("HOME", _savedHome);
        if (_hadRuntime)
            qputenv("XDG_RUNTIME_DIR", _savedRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    void useRuntime(const QString& path, mode_t mode) {
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), mode);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path));
    }
    QString cacheFolder() const {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).filePath("velorin-runtime");
    }

    QTemporaryDir _dir;
    QByteArray _savedHome;
    QByteArray _savedRuntime;
    bool _hadRuntime = false;
};

// The runtime folder is used only when it is the user's own and closed to others; otherwise the
// socket goes to a folder of that kind under the user's cache folder, never a shared one.
TEST_F(SingleInstanceTest, TheSocketLivesInAFolderOnlyTheUserMayEnter) {
    const QString run = _dir.filePath("run");
    EXPECT_EQ(SingleInstance::runtimeFolder(), run);

    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    const std::vector<Case> cases{
        {"no runtime folder", [] { qunsetenv("XDG_RUNTIME_DIR"); }},
        {"an empty runtime variable", [] { qputenv("XDG_RUNTIME_DIR", ""); }},
        {"a runtime folder others may enter", [&] { useRuntime(_dir.filePath("open"), 0755); }},
        {"a runtime folder others may write", [&] { useRuntime(_dir.filePath("shared"), 01777); }},
        {"a relative runtime folder", [] { qputenv("XDG_RUNTIME_DIR", "run"); }},
        {"a runtime folder that is a link",
         [&] {
             QFile::link(run, _dir.filePath("link"));
             qputenv("XDG_RUNTIME_DIR", QFile::encodeName(_dir.filePath("link")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        const QString folder = SingleInstance::runtimeFolder();
        EXPECT_EQ(folder, cacheFolder());
        EXPECT_EQ(ownerOf(folder), ::geteuid());
        EXPECT_EQ(modeOf(folder), mode_t(0700));
        EXPECT_EQ(SingleInstance::socketPath(), QDir(folder).filePath("velorin.socket"));
    }

    // Left open by an earlier run: closed again before use.
    ::chmod(QFile::encodeName(cacheFolder()).constData(), 0777);
    EXPECT_EQ(SingleInstance::runtimeFolder(), cacheFolder());
    EXPECT_EQ(modeOf(cacheFolder()), mode_t(0700));

    // Something else in its place (here a link someone put there): no socket at all rather than one
    // in a place that is not ours.
    ASSERT_TRUE(QDir(cacheFolder()).removeRecursively());
    ASSERT_TRUE(QFile::link(_dir.filePath("open"), cacheFolder()));
    EXPECT_TRUE(SingleInstance::runtimeFolder().isEmpty());
    EXPECT_TRUE(SingleInstance::socketPath().isEmpty());
    EXPECT_EQ(SingleInstance().listen(), SingleInstance::Listen::failed);
}

// A socket with a live owner is never taken over; one whose owner is gone is.
TEST_F(SingleInstanceTest, OnlyASocketWhoseOwnerIsGoneIsTakenOver) {
    const QString path = SingleInstance::socketPath();
    {
        SingleInstance first;
        ASSERT_EQ(first.listen(), SingleInstance::Listen::listening);
        SingleInstance second;
        EXPECT_EQ(second.listen(), SingleInstance::Listen::taken);
        // The first still gets what a later start hands over.
        QSignalSpy received(&first, &SingleInstance::argumentsReceived);
        EXPECT_EQ(sendRaw(message({"--open-verse", "kjv|jhn|3|16"})), QByteArray("ok\n"));
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(received[0][0].toStringList(), QStringList({"--open-verse", "kjv|jhn|3|16"}));
    }

    // A program killed while it ran leaves its socket file with nobody listening.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));

    SingleInstance next;
    EXPECT_EQ(next.handOver({}), SingleInstance::HandOver::none);
    EXPECT_EQ(next.listen(), SingleInstance::Listen::listening);
}

// A hand-over message is read against the bytes it has: a count no message could hold is refused
// before anything is set aside for it, and the running program goes on answering.
TEST_F(SingleInstanceTest, AHandOverMessageIsReadAgainstTheBytesPresent) {
    QFile fixture(velorin::test::fixturePath("hostile/handover_9_bytes.bin"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray nineBytes = fixture.readAll();
    ASSERT_EQ(nineBytes.size(), 9);

    const QByteArray twoStrings = QByteArray::fromHex(
        "00000002"
        "00000002"
        "0061"
        "ffffffff");
    const struct {
        const char* what;
        QByteArray body;
        std::optional<QStringList> expected;
    } cases[] = {
        {"the fuzzed message's body", nineBytes.mid(4), std::nullopt},
        {"no count", QByteArray::fromHex("0000"), std::nullopt},
        {"a count past the bytes",
         QByteArray::fromHex("00000003"
                             "00000000"
                             "00000000"),
         std::nullopt},
        {"a string past the bytes",
         QByteArray::fromHex("00000001"
                             "00000010"
                             "0061"),
         std::nullopt},
        {"an odd string length",
         QByteArray::fromHex("00000001"
                             "00000001"
                             "00"),
         std::nullopt},
        {"no arguments", QByteArray::fromHex("00000000"), QStringList()},
        {"a string and a null string", twoStrings, QStringList({"a", QString()})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SingleInstance::decodeArguments(c.body), c.expected);
    }

    SingleInstance running;
    ASSERT_EQ(running.listen(), SingleInstance::Listen::listening);
    QSignalSpy received(&running, &SingleInstance::argumentsReceived);
    EXPECT_EQ(sendRaw(nineBytes), QByteArray());
    EXPECT_TRUE(received.isEmpty());

    EXPECT_EQ(sendRaw(message({"--x"})), QByteArray("ok\n"));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0][0].toStringList(), QStringList({"--x"}));
}

}  // namespace
