#pragma once
// Choosing a file to open or a place to save one (a photo for a note, a shared image). The host
// gives Qt's file dialog, which goes through the desktop portal where one runs. UI thread only;
// each call waits, with its own event loop, until the person answers. Never throws.
#include <QString>
#include <QStringList>

#include "platform/export.h"
#include "platform/plugin_registry.h"

class QWidget;

namespace velorin::platform {

struct FileRequest {
    QString title;
    QString folder;           // where the dialog starts; empty: the pictures folder
    QString suggestedName;    // saving: the proposed file name
    QStringList nameFilters;  // such as "Images (*.png *.jpg)"
};

class VELORIN_PLATFORM_EXPORT FilePicker : public Plugin {
public:
    // The chosen path, or empty when the person cancelled. The dialog takes the colours of
    // `parent` (it may be null).
    virtual QString openFile(QWidget* parent, const FileRequest& request) = 0;
    virtual QString saveFile(QWidget* parent, const FileRequest& request) = 0;
};

}  // namespace velorin::platform
