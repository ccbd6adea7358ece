#pragma once
// The row of tools above a note page ("note-toolbar"): type, pen, highlighter, eraser, the colour
// sheet, underline, photo and undo stroke. It holds no state: it shows the draft's tool and
// typing style and runs the draft's actions; undo and photo are the owner's.
#include <QWidget>
#include <array>
#include <functional>

class QToolButton;

namespace velorin {

class NoteDraft;

class NoteFormatBar : public QWidget {
    Q_OBJECT
public:
    NoteFormatBar(NoteDraft& draft, std::function<void()> onUndo, std::function<void()> onPhoto,
                  QWidget* parent = nullptr);

    void setCompact(bool compact);
    bool compact() const { return _compact; }
    // The colour sheet's swatches, in order.
    static const std::array<qint64, 5>& swatches();

    void _showStyle();

protected:
    bool event(QEvent* event) override;

private:
    void _refresh();

    NoteDraft& _draft;
    std::function<void()> _onUndo;
    std::function<void()> _onPhoto;
    bool _compact = false;
    QWidget* _row;
    QToolButton* _keyboard;
    QToolButton* _pen;
    QToolButton* _highlighter;
    QToolButton* _eraser;
    QToolButton* _style;
    QToolButton* _underline;
    QToolButton* _photo;
    QToolButton* _undo;
};

}  // namespace velorin
