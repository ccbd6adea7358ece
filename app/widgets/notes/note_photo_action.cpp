/*
 * Runs in order: the pick, an off-thread read, then the hand-off to the draft. A cancelled pick
 * ends it quietly. Each of the other endings shows one snackbar: no bytes from the read, a refusal
 * by the draft, or a thrown error.
 */
#include "widgets/notes/note_photo_action.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "platform/log.h"
#include "services/deliver.h"
#include "services/notes/note_files.h"
#include "services/notes/note_session.h"
#include "services/off_thread.h"
#include "widgets/app_copy_scope.h"
#include "widgets/notes/note_dialogs.h"
#include "widgets/overlay.h"

namespace velorin {

void placePickedPhoto(QWidget* host, NoteDraft& draft) {
    const QString path = noteImagePicker()(host);
    // An empty path means the picker was cancelled, so nothing is read and nothing is said.
    if (path.isEmpty()) return;
    QPointer<NoteDraft> target(&draft);
    // A camera photo takes longer to decode than a frame may: it is read beside the UI thread.
    auto read = [path] { return reducePhotoFile(path); };
    deliver(
        runOffThread(std::move(read)), host,
        [host, target](std::optional<QByteArray> bytes) {
            // The QPointer turns null if the draft is destroyed while the read runs; the bytes are
            // then dropped without a message.
            if (!target) return;
            const AppCopy copy = AppCopyScope::of(host);
            if (!bytes) {
                SnackBar::show(host, copy.photoUnreadable());
                return;
            }
            // Only `added` stays silent; `tooBig` and `noteFull` each show their own sentence.
            switch (target->addPhoto(*bytes)) {
                case NoteDraft::PhotoOutcome::added:
                    break;
                case NoteDraft::PhotoOutcome::tooBig:
                    SnackBar::show(host, copy.photoTooBig());
                    break;
                case NoteDraft::PhotoOutcome::noteFull:
                    SnackBar::show(host, copy.noteFull());
                    break;
            }
        },
        [host](const std::exception& e) {
            qCWarning(velorinLog) << "Photo not placed:" << e.what();
            SnackBar::show(host, AppCopyScope::of(host).photoUnreadable());
        });
}

}  // namespace velorin
