#pragma once
// Assets read from a folder on disk that holds the "assets/" tree.
#include "platform/asset_bundle.h"

namespace velorin::platform {

class VELORIN_PLATFORM_EXPORT FileAssetBundle : public AssetBundle {
public:
    explicit FileAssetBundle(QString root);

    // The folder that holds "assets/bible": $VELORIN_ASSET_ROOT, else the program's folder, else
    // the installed data folder beside it (../share/velorin).
    static QString defaultRoot();

    QByteArray load(const QString& path) const override;
    const QString& root() const { return _root; }

    // The file for an asset path, or an empty string when the path would leave "assets/".
    QString resolve(const QString& path) const;

private:
    QString _root;
};

}  // namespace velorin::platform
