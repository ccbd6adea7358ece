#pragma once
// One photo on a note page ("note-photo-<id>"), at its place in page widths. While editable it
// can be dragged, and resized from the handle at its lower right corner
// ("note-photo-handle-<id>"); the changed photo goes to `onChanged` once, when the gesture ends.
// Moves and sizes keep the photo on the page: left edge within the page, top edge at or below
// the page's top, never wider than the page.
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/note.h"

namespace velorin {

class PlacedNotePhoto : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinSize = 0.18;
    static constexpr int kHandle = 18;
    static constexpr int kHandleReach = 8;
    // The least breadth a picture is drawn with, in pixels, however thin it is.
    static constexpr int kMinDrawn = 12;

    PlacedNotePhoto(NotePhoto photo, double pageWidth, bool editable, std::function<void(const NotePhoto&)> onChanged,
                    QWidget* parent);

    void setPhoto(const NotePhoto& photo);
    void setPageWidth(double width);
    void setEditable(bool editable);
    // The photo as shown: the pending one during a gesture.
    const NotePhoto& shown() const { return _pending ? *_pending : _photo; }
    bool decoded() const { return !_image.isNull(); }

    // The rules of a gesture, in page widths.
    static NotePhoto moved(const NotePhoto& photo, double dx, double dy);
    static NotePhoto resized(const NotePhoto& photo, double dx, double dy);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void _place();
    void _commit();
    double _unit() const { return _pageWidth > 0 ? _pageWidth : 1; }

    NotePhoto _photo;
    std::optional<NotePhoto> _pending;
    double _pageWidth;
    bool _editable;
    std::function<void(const NotePhoto&)> _onChanged;
    QImage _image;
    QPixmap _scaled;
    QWidget* _handle;
    enum class Gesture { none, move, resize } _gesture = Gesture::none;
    QPointF _last;
};

}  // namespace velorin
