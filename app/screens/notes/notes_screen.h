#pragma once
// The notes tab: the active profile's notes, newest first, each a card that opens the editor
// and can be swiped towards the start to delete; a button starts a new note. It follows the
// profile store; while hidden it only notes that something changed and catches up when shown.
#include <QPersistentModelIndex>
#include <QWidget>

#include "models/note.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace velorin {

class NoteListModel;
class ProfileService;
class SwipeListView;

class NotesScreen : public QWidget {
    Q_OBJECT
public:
    explicit NotesScreen(ProfileService& profiles, QWidget* parent = nullptr);

    void _showNoteEditor(const std::optional<Note>& note);
    SwipeListView* list() const { return _view; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _refresh();
    void _buildEmptyState();
    void _askDelete(const QPersistentModelIndex& index);
    void _placeCreate();

    ProfileService& _profiles;
    QStackedWidget* _pages;
    SwipeListView* _view;
    NoteListModel* _model;
    QPushButton* _create;
    QLabel* _createIcon;
    QLabel* _createLabel;
    QString _createText;
    bool _placing = false;
};

// The update date as the list shows it: 2024.03.07.
QString noteDateLabel(const DateTime& time);

}  // namespace velorin
