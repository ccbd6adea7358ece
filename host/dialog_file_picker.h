#pragma once
// The file-picker plug-in: Qt's file dialog. Where a desktop portal runs, Qt's portal platform
// theme turns it into the desktop's own dialog; elsewhere Qt's widget dialog opens with the
// colours of the page that asked, so it reads in the dark theme as in the light one.
#include <functional>

#include "platform/file_picker.h"

class QFileDialog;

namespace velorin::host {

class DialogFilePicker : public platform::FilePicker {
public:
    QString openFile(QWidget* parent, const platform::FileRequest& request) override;
    QString saveFile(QWidget* parent, const platform::FileRequest& request) override;

    // The dialog about to be shown (tests answer it). Object name "file-picker".
    static void setDialogHook(std::function<void(QFileDialog* dialog)> hook);
};

}  // namespace velorin::host
