#include <QClipboard>
#include <QGuiApplication>
#include <QSaveFile>

#include "platform/share_sheet.h"

namespace velorin::platform {

ClipboardShare::ClipboardShare(SaveChooser chooseSavePath) : _chooseSavePath(std::move(chooseSavePath)) {}

QString ClipboardShare::share(const ShareItem& item) {
    if (!item.text.isEmpty()) QGuiApplication::clipboard()->setText(item.text);
    if (item.fileName.isEmpty() || !_chooseSavePath) return {};
    const QString path = _chooseSavePath(item.fileName);
    if (path.isEmpty()) return {};
    // Written whole or not at all: a failed save never leaves half an image over an old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(item.fileBytes) != item.fileBytes.size() || !file.commit())
        throw ShareError("cannot save the shared file: " + file.errorString().toStdString());
    return path;
}

}  // namespace velorin::platform
