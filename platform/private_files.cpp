#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "platform/log.h"

namespace velorin::platform {

namespace {

// One line per path for the life of the process: the same file is kept private at every start
// of a store and after every save.
void noteFailure(const QString& path, int error) {
    static QMutex mutex;
    static QSet<QString> told;
    {
        const QMutexLocker lock(&mutex);
        if (told.contains(path)) return;
        told.insert(path);
    }
    qCWarning(velorinLog).noquote() << "Could not keep" << path << "private from other users:" << std::strerror(error);
}

}  // namespace

void keepPrivate(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0 || S_ISLNK(info.st_mode)) return;
    const mode_t mode = info.st_mode & 07777;
    if ((mode & 077) == 0) return;
    if (::chmod(name.constData(), mode & ~mode_t(077)) != 0) noteFailure(path, errno);
}

bool makePrivateFolder(const QString& folder) {
    if (!QDir().mkpath(folder)) return false;
    keepPrivate(folder);
    return true;
}

}  // namespace velorin::platform
