#pragma once
// The Bible text and the note of the passage together ("readingWorkspace"): side by side when
// the space allows (5 : 6 of the width), else one above the other (the Bible 5/11 of the height
// left under the note bar). The slim note bar holds the Bible toggle, the title and the close
// button. It holds no state: the reader owns the flags and the panes, which keep their own state
// through every change of arrangement.
#include <QWidget>

class QLabel;
class QToolButton;

namespace velorin {

class ReadingWorkspace : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBySideWidth = 600;
    static constexpr int kSideBySideHeight = 212;
    static constexpr int kSideBySideHeightKeyboard = 180;
    static constexpr int kBarHeight = 32;
    static constexpr int kMinBible = 72;
    static constexpr int kNoteRoomKeyboard = 180;

    // Takes both panes as children (the Bible pane may be given back with takeBible()).
    ReadingWorkspace(QWidget* bible, QWidget* note, QWidget* parent = nullptr);

    void setShowBible(bool show);
    bool showBible() const { return _showBible; }
    // Gives the Bible pane back to the caller (the workspace no longer shows it).
    QWidget* takeBible();
    QWidget* bible() const { return _bible; }

    // The arrangement rules, for a space of W x H.
    static bool useSideBySide(int width, int height, bool keyboard);
    static int stackedBibleHeight(int height, bool showBible, bool keyboard);
    static bool stackedBarShown(int height, int bibleHeight, bool keyboard);
    bool sideBySide() const { return _sideBySide; }

signals:
    void toggleBible();
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _arrange();
    void _applyCopy();

    QWidget* _bible;
    QWidget* _note;
    QWidget* _biblePane;
    QWidget* _notesPane;
    QWidget* _divider;
    QWidget* _bar;
    QToolButton* _toggle;
    QLabel* _title;
    QToolButton* _close;
    bool _showBible = true;
    bool _sideBySide = false;
};

}  // namespace velorin
