/*
 * Reduces a chosen photo to a small upright JPEG and writes the ink image into a private cache
 * folder for sharing. reducePhotoFile opens a path and hands the device to reducePhoto, which has
 * the reader decode at a reduced size when the header gives one, scales again if the result is
 * still too wide, flattens it onto white and encodes it. writeSharedInkImage creates
 * sharedFilesFolder, limits it to the owner and then writes through a save file. Every failure is
 * logged and answered with none.
 */
#include "services/notes/note_files.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

#include "platform/log.h"

namespace velorin {

std::optional<QByteArray> reducePhoto(QIODevice& source) {
    QImageReader reader(&source);
    reader.setAutoTransform(true);
    // Decoded already reduced: a camera photo at full size can pass Qt's allocation limit and
    // would take hundreds of megabytes for a picture kept 480 px wide.
    if (const QSize size = reader.size(); size.isValid()) {
        // The header size is before the EXIF turn, so with a 90-degree rotation the upright width
        // is the stored height. For example, a stored 4000x3000 photo that is turned gives an
        // upright width of 3000 and a factor of 0.16, so it decodes at 640x480 and ends up 480
        // wide.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const int uprightWidth = turned ? size.height() : size.width();
        if (uprightWidth > kPhotoMaxWidth) {
            const double factor = static_cast<double>(kPhotoMaxWidth) / uprightWidth;
            reader.setScaledSize(
                QSize(std::max(1, qRound(size.width() * factor)), std::max(1, qRound(size.height() * factor))));
        }
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        qCWarning(velorinLog).noquote() << "Photo not read:" << reader.errorString();
        return std::nullopt;
    }
    // Covers readers that ignored the scaled size or reported no size before decoding.
    QImage scaled =
        image.width() > kPhotoMaxWidth ? image.scaledToWidth(kPhotoMaxWidth, Qt::SmoothTransformation) : image;
    // JPEG has no transparency: transparent parts become white, as on the page.
    QImage flat(scaled.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        // The painter is scoped so that it has finished with `flat` before the image is encoded.
        QPainter painter(&flat);
        painter.drawImage(0, 0, scaled);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kPhotoJpegQuality);
    if (!writer.write(flat)) {
        qCWarning(velorinLog).noquote() << "Photo not encoded:" << writer.errorString();
        return std::nullopt;
    }
    return bytes;
}

std::optional<QByteArray> reducePhotoFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(velorinLog).noquote() << "Photo not opened:" << file.errorString();
        return std::nullopt;
    }
    return reducePhoto(file);
}

QString sharedFilesFolder() {
    // With no writable cache location, a folder under the home directory is used instead.
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.cache/velorin");
    return base + QStringLiteral("/shared");
}

std::optional<QString> writeSharedInkImage(const QByteArray& png) {
    const QString folder = sharedFilesFolder();
    if (!QDir().mkpath(folder)) {
        qCWarning(velorinLog).noquote() << "Share folder not made:" << folder;
        return std::nullopt;
    }
    // Only the user may read what is being shared.
    if (!QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        qCWarning(velorinLog).noquote() << "Share folder not made private:" << folder;
        return std::nullopt;
    }
    const QString path = folder + QStringLiteral("/note-ink.png");
    // The permissions are set before any content is written. The save file replaces `path` only on
    // commit, so if any step in the chain fails, no partly written image is left at that path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(png) != png.size() || !file.commit()) {
        qCWarning(velorinLog).noquote() << "Ink image not written:" << file.errorString();
        return std::nullopt;
    }
    return path;
}

}  // namespace velorin
