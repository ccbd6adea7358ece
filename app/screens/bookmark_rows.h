#pragma once
// The rows of the bookmarks page as models and painters: bookmarks newest first with a preview
// of the verse (loaded when a row is first painted, kept until the translation changes), and
// highlights as one row per colour group followed by the rows of the open groups.
#include <QHash>
#include <QSet>
#include <QStyledItemDelegate>
#include <memory>

#include "l10n/app_copy.h"
#include "models/bible.h"
#include "models/profile_records.h"
#include "services/bookmark_lists.h"
#include "widgets/keyed_list_model.h"

namespace velorin {

class SwipeListView;

class BookmarkListModel : public KeyedListModel {
    Q_OBJECT
public:
    enum Role { PreviewRole = Qt::UserRole + 1, DateRole };
    using KeyedListModel::KeyedListModel;

    // Takes the profile's bookmarks; nothing happens when they are the ones shown.
    void setBookmarks(const QList<Bookmark>& stored);
    // Titles and previews are read again (the translation changed).
    void refreshTexts();
    const Bookmark& bookmark(int row) const { return _rows[row]; }

    QVariant data(const QModelIndex& index, int role) const override;

private:
    QString _preview(int row) const;

    QList<Bookmark> _stored;
    QList<Bookmark> _rows;
    int _generation = 0;
    mutable QHash<QString, QString> _previews;                         // bookmark id -> preview ("" when none)
    mutable QHash<QString, std::shared_ptr<const Chapter>> _chapters;  // "book:chapter" -> chapter or none
    mutable QSet<QString> _loading;
};

class UnderlineListModel : public KeyedListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, ColorNameRole, ExpandedRole };
    enum Kind { Group, Row };
    using KeyedListModel::KeyedListModel;

    void setUnderlines(const QList<Underline>& stored);
    // The language of the group titles.
    void setCopy(const AppCopy& copy);
    void refreshTexts();
    // Opens or closes a colour's group; open groups stay open across changes.
    void toggle(HighlightColor color);
    bool isGroup(int row) const { return _rows[row].underline < 0; }
    HighlightColor color(int row) const { return _groups[_rows[row].group].color; }
    const Underline& underline(int row) const;

    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Entry {
        int group = 0;
        int underline = -1;  // -1: the group's header
    };
    void _apply();

    QList<Underline> _stored;
    QList<HighlightGroup> _groups;
    QList<Entry> _rows;
    QSet<int> _expanded;
    AppCopy _copy;
};

// Paints a bookmark row: badge, reference, up to two lines of preview, date, arrow. All rows are
// as tall as one with a two-line preview, so the view never measures a row's text.
class BookmarkDelegate : public QStyledItemDelegate {
public:
    explicit BookmarkDelegate(SwipeListView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    SwipeListView* _view;
    mutable double _heightScale = -1;
    mutable int _height = 0;
};

// Paints highlight group headers and rows (reference and a bin at the end).
class UnderlineDelegate : public QStyledItemDelegate {
public:
    explicit UnderlineDelegate(SwipeListView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where a row's bin sits inside the row's rectangle.
    static QRect deleteRect(const QRect& row, Qt::LayoutDirection direction);

private:
    SwipeListView* _view;
    mutable double _heightScale = -1;
    mutable int _headerHeight = 0;
    mutable int _rowHeight = 0;
};

}  // namespace velorin
