#include "platform/file_asset_bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velorin::platform {

FileAssetBundle::FileAssetBundle(QString root, qint64 maxBytes)
    : _root(QDir(root).absolutePath()), _maxBytes(maxBytes) {}

QString FileAssetBundle::defaultRoot() {
    const QByteArray fromEnv = qgetenv("VELORIN_ASSET_ROOT");
    if (!fromEnv.isEmpty()) return QString::fromLocal8Bit(fromEnv);
    const QString appDir = QCoreApplication::applicationDirPath();
    if (QFileInfo::exists(appDir + QStringLiteral("/assets/bible"))) return appDir;
    return QDir::cleanPath(appDir + QStringLiteral("/../share/velorin"));
}

QString FileAssetBundle::resolve(const QString& path) const {
    // Only plain relative paths below "assets/": no "..", no absolute paths, no backslashes.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')) ||
        path.contains(QChar(0)))
        return {};
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.first() != QLatin1String("assets")) return {};
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return {};
    }
    return QDir(_root).filePath(path);
}

QByteArray FileAssetBundle::load(const QString& path) const {
    const QString file = resolve(path);
    if (file.isEmpty()) throw AssetError("asset path refused: " + path.toStdString());
    const std::string name = path.toStdString();
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer. The type is
    // checked on the open descriptor, so a file swapped after a check cannot slip through.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw AssetError("asset not found: " + name);
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw AssetError("asset unreadable: " + name);
    if (!S_ISREG(info.st_mode)) throw AssetError("asset is not a regular file: " + name);
    if (info.st_size > _maxBytes) throw AssetError("asset too large: " + name);

    // Read to the end, but never past the cap, even if the file grows meanwhile.
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(info.st_size));
    qsizetype done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done > _maxBytes) throw AssetError("asset too large: " + name);
            bytes.resize(std::min<qsizetype>(std::max<qsizetype>(done * 2, 4096), _maxBytes + 1));
            if (done == bytes.size()) throw AssetError("asset too large: " + name);
        }
        const ssize_t n = ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw AssetError("asset unreadable: " + name);
        }
        if (n == 0) break;
        done += n;
    }
    if (done > _maxBytes) throw AssetError("asset too large: " + name);
    bytes.truncate(done);
    return bytes;
}

}  // namespace velorin::platform
