#pragma once
// Files of the notes: a chosen photo reduced before it joins a note, and the ink image written
// for sharing. Nothing here throws; failures are logged and answered with none.
#include <QByteArray>
#include <QString>
#include <optional>

class QIODevice;

namespace velorin {

inline constexpr int kPhotoMaxWidth = 480;
inline constexpr int kPhotoJpegQuality = 50;

// The image turned upright (EXIF rotation applied), at most 480 px wide, as JPEG of quality 50
// on white; none when it cannot be read as an image. Large images are decoded scaled down, so
// memory stays small whatever the camera made. Safe on any thread.
std::optional<QByteArray> reducePhoto(QIODevice& source);
std::optional<QByteArray> reducePhotoFile(const QString& path);

// Writes the ink image as "note-ink.png" into the user's private share folder (mode 0700),
// atomically; the file's path, or none when it could not be written.
std::optional<QString> writeSharedInkImage(const QByteArray& png);
// The private folder that writeSharedInkImage uses.
QString sharedFilesFolder();

}  // namespace velorin
