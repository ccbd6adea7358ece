#pragma once
// Assets read from a folder on disk that holds the "assets/" tree.
#include "platform/asset_bundle.h"

namespace velorin::platform {

class VELORIN_PLATFORM_EXPORT FileAssetBundle : public AssetBundle {
public:
    // Larger files are refused: every Bible asset is a few megabytes.
    static constexpr qint64 kDefaultMaxBytes = 64 * 1024 * 1024;

    explicit FileAssetBundle(QString root, qint64 maxBytes = kDefaultMaxBytes);

    // The folder that holds "assets/bible": $VELORIN_ASSET_ROOT, else the program's folder, else
    // the installed data folder beside it (../share/velorin).
    static QString defaultRoot();

    // Regular files only (a FIFO or a device in the folder would block or never end), at most
    // maxBytes long.
    QByteArray load(const QString& path) const override;
    const QString& root() const { return _root; }

    // The file for an asset path, or an empty string when the path would leave "assets/".
    QString resolve(const QString& path) const;

private:
    QString _root;
    qint64 _maxBytes;
};

}  // namespace velorin::platform
