#pragma once
// The notes tab: the active profile's notes, newest first, each a card that opens the editor
// and can be swiped towards the start to delete; a button starts a new note. It follows the
// profile store and keeps no state of its own.
#include <QFrame>
#include <QWidget>

#include "models/note.h"

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace velorin {

class ProfileService;

// One note in the list ("note-tile-<id>").
class NoteTile : public QWidget {
    Q_OBJECT
public:
    NoteTile(const Note& note, std::function<void()> onOpen, std::function<void()> onSwiped, QWidget* parent);

    const QString& noteId() const { return _id; }
    // Slides the card back after a swipe that was not confirmed.
    void settle();
    // The card's sideways offset while it is dragged (0 at rest, negative towards the start).
    int offset() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString _id;
    std::function<void()> _onOpen;
    std::function<void()> _onSwiped;
    QWidget* _behind;
    QFrame* _card;
    QPointF _pressAt;
    bool _pressed = false;
    bool _dragging = false;
};

class NotesScreen : public QWidget {
    Q_OBJECT
public:
    explicit NotesScreen(ProfileService& profiles, QWidget* parent = nullptr);

    void _showNoteEditor(const std::optional<Note>& note);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _rebuild();
    void _askDelete(const Note& note);

    ProfileService& _profiles;
    QScrollArea* _scroll;
    QPushButton* _create;
    bool _rebuildQueued = false;
};

// The update date as the list shows it: 2024.03.07.
QString noteDateLabel(const DateTime& time);

}  // namespace velorin
