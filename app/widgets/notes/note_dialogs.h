#pragma once
// Small dialogs and pickers of the notes. The pickers ask the platform's file-picker plug-in (an
// empty answer when there is none); they are seams: tests replace them so that no dialog opens.
#include <QString>
#include <QWidget>
#include <functional>

namespace velorin {

// Asks before deleting: a dialog with Cancel and a red Delete (`confirmKey`); `onDelete` runs
// only on Delete.
void askToDelete(QWidget* parent, const QString& key, const QString& title, const QString& text,
                 const QString& confirmKey, std::function<void()> onDelete);

// Asks what to do when the window should close while a note's text could not be stored: try
// again (`retry`), quit without the text (`quit`), or keep the window open. Keys
// "close-not-saved" and its answers "-retry", "-quit", "-keep". Does not wait for the answer.
void askBeforeClosing(QWidget* parent, std::function<void()> retry, std::function<void()> quit);

// The image file the user picks (empty when none); a file dialog limited to images.
using ImagePicker = std::function<QString(QWidget* parent)>;
// Where the user wants a file saved (empty when cancelled).
using SavePicker = std::function<QString(QWidget* parent, const QString& title, const QString& suggestedName)>;

ImagePicker& noteImagePicker();
SavePicker& noteSavePicker();

}  // namespace velorin
