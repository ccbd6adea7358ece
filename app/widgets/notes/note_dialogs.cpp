/*
 * Builds two window-modal dialogs and two replaceable file pickers. Each dialog is created on the
 * heap with WA_DeleteOnClose and opened with open(), so the call returns at once. Each answers
 * through callbacks wired to its buttons, copies the parent's palette and takes its wording from
 * the parent's AppCopyScope. The pickers are function-local statics returned by reference, so
 * assigning to one changes the behaviour for every later caller. By default they ask the
 * platform's file-picker plug-in and return an empty string when there is none.
 */
#include "widgets/notes/note_dialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app_platform.h"
#include "l10n/app_copy.h"
#include "platform/file_picker.h"
#include "platform/log.h"
#include "theme/text_scale_service.h"
#include "widgets/app_copy_scope.h"
#include "widgets/dialog_fit.h"

namespace velorin {

void askToDelete(QWidget* parent, const QString& key, const QString& title, const QString& text,
                 const QString& confirmKey, std::function<void()> onDelete) {
    const AppCopy copy = AppCopyScope::of(parent);
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(key);
    dialog->setWindowTitle(title);
    // The dialog deletes itself once closed, whichever button closed it, so no caller holds or
    // frees it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPalette(parent->palette());
    auto* column = new QVBoxLayout(dialogBody(dialog));
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    auto* heading = new QLabel(title, dialog);
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    applyFont(heading, 20, 500);
    column->addWidget(heading);
    auto* body = new QLabel(text, dialog);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    applyFont(body, 14);
    column->addWidget(body);
    QLayout* actions = dialogActions();
    auto* cancel = new QPushButton(copy.cancel(), dialog);
    cancel->setObjectName(key + QStringLiteral("-cancel"));
    cancel->setProperty("kind", QStringLiteral("text"));
    auto* confirm = new QPushButton(copy.deleteLabel(), dialog);
    confirm->setObjectName(confirmKey);
    confirm->setProperty("kind", QStringLiteral("danger"));
    for (QPushButton* b : {cancel, confirm}) {
        applyFont(b, 14, 500);
        b->setCursor(Qt::PointingHandCursor);
        actions->addWidget(b);
    }
    column->addLayout(actions);
    // Cancel only rejects: onDelete never runs on that path.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Accept first, then the callback, so onDelete runs after the dialog is hidden.
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, onDelete = std::move(onDelete)] {
        dialog->accept();
        onDelete();
    });
    dialog->open();
}

void askBeforeClosing(QWidget* parent, std::function<void()> retry, std::function<void()> quit) {
    const AppCopy copy = AppCopyScope::of(parent);
    const QString key = QStringLiteral("close-not-saved");
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(key);
    dialog->setWindowTitle(copy.appTitle());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPalette(parent->palette());
    auto* column = new QVBoxLayout(dialogBody(dialog));
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    auto* body = new QLabel(copy.closeNotSaved(), dialog);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    applyFont(body, 14);
    column->addWidget(body);
    QLayout* actions = dialogActions();
    auto* keep = new QPushButton(copy.keepOpen(), dialog);
    keep->setObjectName(key + QStringLiteral("-keep"));
    keep->setProperty("kind", QStringLiteral("text"));
    auto* leave = new QPushButton(copy.quitWithoutText(), dialog);
    leave->setObjectName(key + QStringLiteral("-quit"));
    leave->setProperty("kind", QStringLiteral("danger"));
    auto* again = new QPushButton(copy.retry(), dialog);
    again->setObjectName(key + QStringLiteral("-retry"));
    again->setProperty("kind", QStringLiteral("text"));
    for (QPushButton* b : {keep, leave, again}) {
        applyFont(b, 14, 500);
        b->setCursor(Qt::PointingHandCursor);
        actions->addWidget(b);
    }
    column->addLayout(actions);
    // Keep open only rejects: neither callback runs, and the window stays.
    QObject::connect(keep, &QPushButton::clicked, dialog, &QDialog::reject);
    // The answer runs once the dialog is gone, so that it may close the window.
    const auto answer = [dialog](std::function<void()> then) {
        return [dialog, then = std::move(then)] {
            dialog->accept();
            // Qt drops a single-shot call whose context object is gone, so the answer is skipped
            // if the dialog's parent was destroyed in the meantime.
            QTimer::singleShot(0, dialog->parent(), then);
        };
    };
    QObject::connect(again, &QPushButton::clicked, dialog, answer(std::move(retry)));
    QObject::connect(leave, &QPushButton::clicked, dialog, answer(std::move(quit)));
    // Retry is the default button, so Enter tries the save again rather than losing the text.
    again->setDefault(true);
    dialog->open();
}

namespace {

platform::FilePicker* filePicker() {
    auto picker = platformRegistry().get<platform::FilePicker>(platform::PluginKind::FilePicker);
    // Returns null after the warning, and each picker then answers with an empty string.
    if (!picker) qCWarning(velorinLog) << "No file picker on this platform";
    return picker.get();
}

}  // namespace

ImagePicker& noteImagePicker() {
    static ImagePicker picker = [](QWidget* parent) -> QString {
        platform::FilePicker* files = filePicker();
        if (!files) return {};
        platform::FileRequest request;
        // Some types are listed in both lower and upper case, so the filter matches either
        // spelling of those extensions.
        request.nameFilters = {QStringLiteral("Images (*.jpg *.jpeg *.png *.gif *.bmp *.webp *.JPG *.JPEG *.PNG)")};
        return files->openFile(parent, request);
    };
    return picker;
}

SavePicker& noteSavePicker() {
    static SavePicker picker = [](QWidget* parent, const QString& title, const QString& suggestedName) -> QString {
        platform::FilePicker* files = filePicker();
        if (!files) return {};
        platform::FileRequest request;
        request.title = title;
        request.suggestedName = suggestedName;
        // Only PNG is offered as a target type.
        request.nameFilters = {QStringLiteral("PNG (*.png)")};
        return files->saveFile(parent, request);
    };
    return picker;
}

}  // namespace velorin
