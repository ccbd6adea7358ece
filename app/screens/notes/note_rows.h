#pragma once
// The notes list as a model and a painter: one card per note, newest first. A card's texts
// (title line, preview, chips) are worked out when it is first painted and kept until the note
// changes. Every card reserves two preview lines, so its height depends only on its chips.
#include <QHash>
#include <QStyledItemDelegate>

#include "l10n/app_copy.h"
#include "models/note.h"
#include "widgets/keyed_list_model.h"

namespace velorin {

class SwipeListView;

class NoteListModel : public KeyedListModel {
    Q_OBJECT
public:
    enum Role { PreviewRole = Qt::UserRole + 1, HandwritingRole, DateRole, ChipsRole, MoreRole, LinkedCountRole };
    using KeyedListModel::KeyedListModel;

    // Takes the profile's notes; nothing happens when they are the ones shown.
    void setNotes(const QList<Note>& stored);
    void setCopy(const AppCopy& copy);
    // Chip labels are read again (the translation changed).
    void refreshTexts();
    const Note& note(int row) const { return _rows[row]; }

    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Texts {
        QString title;
        QString preview;  // the start of the content, enough for two lines
        QStringList chips;
        QString more;
    };
    const Texts& _texts(int row) const;

    QList<Note> _stored;
    QList<Note> _rows;
    AppCopy _copy;
    mutable QHash<QString, Texts> _cache;  // by note id
};

class NoteDelegate : public QStyledItemDelegate {
public:
    explicit NoteDelegate(SwipeListView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where a card's parts go inside its row (at rest): the card, its title line, its two
    // preview lines and its chip row (empty without chips).
    struct Parts {
        QRect card, title, preview, chips, more;
    };
    Parts parts(const QRect& row, const QModelIndex& index) const;
    // Room below the last card, so that the floating button never covers it.
    void setRoomBelow(int pixels) { _roomBelow = pixels; }
    int roomBelow() const { return _roomBelow; }

private:
    struct Lines {
        double scale = -1;
        int title = 0, preview = 0, chip = 0, more = 0;
    };
    SwipeListView* _view;
    mutable Lines _lines;
    int _roomBelow = 88;
};

}  // namespace velorin
