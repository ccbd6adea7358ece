#pragma once
// The real generated assets, with paths that contain `refused` failing like a missing file.
#include "platform/file_asset_bundle.h"
#include "support/test_support.h"

namespace velorin::test {

class TestAssets : public platform::AssetBundle {
public:
    QByteArray load(const QString& path) const override {
        if (!refused.isEmpty() && path.contains(refused)) throw platform::AssetError("refused: " + path.toStdString());
        return _files.load(path);
    }
    QString refused;

private:
    platform::FileAssetBundle _files{assetRoot()};
};

}  // namespace velorin::test
