#include "host/dialog_file_picker.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>

namespace velorin::host {

namespace {

std::function<void(QFileDialog*)>& dialogHook() {
    static std::function<void(QFileDialog*)> hook;
    return hook;
}

// Qt's widget dialog is a window of its own: it does not inherit the page's palette, while the
// app's style sheet does reach it, which left light lists under light text in the dark theme.
// A widget's palette under a style sheet mixes the sheet's colours with stock ones, so the
// colours are the application's, which the program sets to its theme's.
void takeColours(QFileDialog& dialog) {
    const QPalette palette = QApplication::palette();
    dialog.setPalette(palette);
    // The style sheet's rules for pages and buttons do not fit the dialog's own parts: plain
    // fields, lists and buttons in the page's colours.
    const auto css = [&palette](QPalette::ColorRole role) { return palette.color(role).name(QColor::HexArgb); };
    dialog.setStyleSheet(
        QStringLiteral("QFileDialog { background: %1; color: %2; }"
                       "QFileDialog QAbstractItemView { background: %3; color: %2; "
                       "selection-background-color: %4; selection-color: %5; }"
                       "QFileDialog QLabel, QFileDialog QCheckBox { color: %2; background: transparent; }"
                       "QFileDialog QPushButton { color: %2; background: %3; border: 1px solid %6; "
                       "border-radius: 6px; padding: 6px 14px; min-width: 64px; }"
                       "QFileDialog QPushButton:default { color: %5; background: %4; border: none; }"
                       "QFileDialog QPushButton:disabled { color: %7; }"
                       "QFileDialog QToolButton { color: %2; background: transparent; }"
                       "QFileDialog QLineEdit, QFileDialog QComboBox { color: %2; background: %3; "
                       "border: 1px solid %6; border-radius: 4px; padding: 4px; }")
            .arg(css(QPalette::Window), css(QPalette::WindowText), css(QPalette::Base), css(QPalette::Highlight),
                 css(QPalette::HighlightedText), css(QPalette::Mid),
                 palette.color(QPalette::Disabled, QPalette::ButtonText).name(QColor::HexArgb)));
}

QString run(QWidget* parent, const platform::FileRequest& request, bool save) {
    QString folder = request.folder;
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QFileDialog dialog(parent, request.title, folder);
    dialog.setObjectName(QStringLiteral("file-picker"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.nameFilters.isEmpty()) dialog.setNameFilters(request.nameFilters);
    if (save && !request.suggestedName.isEmpty()) {
        dialog.selectFile(request.suggestedName);
        const QString suffix = QFileInfo(request.suggestedName).suffix();
        if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
    }
    takeColours(dialog);
    if (dialogHook()) dialogHook()(&dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

}  // namespace

QString DialogFilePicker::openFile(QWidget* parent, const platform::FileRequest& request) {
    return run(parent, request, false);
}

QString DialogFilePicker::saveFile(QWidget* parent, const platform::FileRequest& request) {
    return run(parent, request, true);
}

void DialogFilePicker::setDialogHook(std::function<void(QFileDialog*)> hook) { dialogHook() = std::move(hook); }

}  // namespace velorin::host
