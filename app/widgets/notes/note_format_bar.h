#pragma once
// The row of tools above a note page ("note-toolbar"): type, pen, highlighter, eraser, the colour
// sheet, underline, photo and undo stroke, narrowed to fit the width (two rows where even that
// is too narrow). It holds no state: it shows the draft's tool and
// typing style and runs the draft's actions; undo and photo are the owner's.
#include <QPointer>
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

    // The text that keeps the keyboard focus while the tools are pressed.
    void setTextFocus(QWidget* text);

    void setCompact(bool compact);
    bool compact() const { return _compact; }
    // 1, or 2 where the tools do not fit one row even narrowed.
    int rows() const;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The colour sheet's swatches, in order.
    static const std::array<qint64, 5>& swatches();

    void _showStyle();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void _refresh();
    void _placeButtons();
    int _rowHeight() const;

    NoteDraft& _draft;
    QPointer<QWidget> _text;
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
