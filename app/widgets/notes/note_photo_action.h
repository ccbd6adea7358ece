#pragma once
// Placing a photo on a note, the same way from the full-page editor and from the note beside the
// passage: the user picks an image, it is read and reduced off the UI thread, and it joins the
// draft below the photos already there. Refusals are told in one sentence. UI thread only.
class QWidget;

namespace velorin {

class NoteDraft;

// Asks for an image and places it on `draft`; `host` shows the messages. Returns at once: the
// photo joins the draft once it has been read, while both still exist.
void placePickedPhoto(QWidget* host, NoteDraft& draft);

}  // namespace velorin
