#include "platform/file_asset_bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velorin::platform {

FileAssetBundle::FileAssetBundle(QString root) : _root(QDir(root).absolutePath()) {}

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
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) throw AssetError("asset not found: " + path.toStdString());
    return f.readAll();
}

}  // namespace velorin::platform
