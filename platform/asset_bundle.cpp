/*
 * Decodes an asset's bytes from the subclass's load as strict UTF-8, throwing AssetError with the
 * path instead of returning text that would contain replacement characters.
 */
#include "platform/asset_bundle.h"

#include <QStringDecoder>

namespace velorin::platform {

AssetBundle::~AssetBundle() = default;

QString AssetBundle::loadString(const QString& path) const { return decodeUtf8Strict(load(path), path); }

QString decodeUtf8Strict(const QByteArray& bytes, const QString& what) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw AssetError("malformed UTF-8 in " + what.toStdString());
    return text;
}

}  // namespace velorin::platform
