#pragma once
// Sharing a note: its text goes to the clipboard and its file (such as the ink as an image) can
// be saved where the person chooses.
#include <QByteArray>
#include <QString>
#include <functional>
#include <stdexcept>

#include "platform/export.h"
#include "platform/plugin_registry.h"

namespace velorin::platform {

struct ShareItem {
    QString text;
    QString fileName;  // suggested name; no file is offered when empty
    QByteArray fileBytes;
};

class VELORIN_PLATFORM_EXPORT ShareError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class VELORIN_PLATFORM_EXPORT ShareSheet : public Plugin {
public:
    // The path the file was saved to, or empty when none was offered or the person declined.
    // Throws ShareError when the chosen file cannot be written.
    virtual QString share(const ShareItem& item) = 0;
};

class VELORIN_PLATFORM_EXPORT ClipboardShare : public ShareSheet {
public:
    // Asks where to save (a suggested file name in, a path or empty out); the host gives a
    // save dialog, tests a fixed answer.
    using SaveChooser = std::function<QString(const QString& suggestedName)>;
    explicit ClipboardShare(SaveChooser chooseSavePath);

    QString share(const ShareItem& item) override;

private:
    SaveChooser _chooseSavePath;
};

}  // namespace velorin::platform
