/*
 * Supplies the two lists of the bookmarks page and paints their rows. BookmarkListModel turns the
 * stored bookmarks into newest-first rows and fills each row's verse preview lazily, one chapter
 * load per chapter. UnderlineListModel flattens highlights into a header row per colour group,
 * followed by the entries of the groups whose colour is open. Both models pass their row keys and
 * a row-swapping lambda to replaceRows. BookmarkDelegate and UnderlineDelegate paint from the
 * models' roles and cache row heights per text scale. They place every box through fromStart, so
 * right-to-left layouts reuse the same offsets.
 */
#include "screens/bookmark_rows.h"

#include <QPainter>
#include <QTextLayout>

#include "l10n/app_copy.h"
#include "platform/log.h"
#include "services/bible_service.h"
#include "services/deliver.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "widgets/swipe_list_view.h"

namespace velorin {
namespace {

constexpr char16_t kArrowForward = 0xe5e1;
constexpr char16_t kDeleteOutline = 0xe92e;
constexpr char16_t kExpandMore = 0xe5cf;
constexpr char16_t kExpandLess = 0xe5ce;

// Key shared by every bookmark of one chapter: book id B with chapter 3 gives "B:3". The chapter
// cache and the loading set use it, so one load serves all those rows.
QString chapterKey(const VerseReference& ref) {
    return ref.bookId() + QLatin1Char(':') + QString::number(ref.chapter());
}

// Row title for both bookmarks and highlights, formatted by the Bible service.
QString referenceTitle(const VerseReference& ref) {
    return BibleService::instance().formatReference(ref.bookId(), ref.chapter(), ref.verse());
}

// The chapter of a bookmark, only when the current index holds the passage.
QCoro::Task<std::shared_ptr<const Chapter>> previewChapter(QString bookId, int chapter) {
    BibleService& bible = BibleService::instance();
    const std::shared_ptr<const BibleIndex> index = co_await bible.loadIndex();
    // When passageBook rejects the passage, the task yields an empty pointer instead of loading
    // the chapter. _preview stores that empty pointer as a chapter with no preview.
    if (!passageBook(index.get(), bookId, chapter)) co_return std::shared_ptr<const Chapter>();
    co_return co_await bible.loadChapter(bookId, chapter);
}

// Draws one icon-font glyph centred in box. It leaves the painter's font and pen changed, so later
// text drawing must set its own.
void drawIcon(QPainter* painter, const QRect& box, char16_t glyph, int size, const QColor& color) {
    QFont font(iconFontFamily());
    font.setPixelSize(size);
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(box, Qt::AlignCenter, iconText(glyph));
}

// Places a box of `width` at `x` from the row's start, mirrored in a right-to-left layout.
QRect fromStart(const QRect& row, int x, int y, int width, int height, Qt::LayoutDirection direction) {
    // Example: with row.left() 0 and row.right() 399, x 16 and width 40 give left 16 in
    // left-to-right. In right-to-left they give 399 + 1 - 16 - 40 = 344, so the box ends 16 pixels
    // from the right edge.
    if (direction == Qt::RightToLeft) return {row.right() + 1 - x - width, y, width, height};
    return {row.left() + x, y, width, height};
}

}  // namespace

// Bookmarks

void BookmarkListModel::setBookmarks(const QList<Bookmark>& stored) {
    // Equal input returns early, so a repeated notification does not rebuild rows. _stored keeps
    // the list as given, for this comparison; _rows holds the sorted copy.
    if (stored == _stored) return;
    _stored = stored;
    QList<Bookmark> rows = bookmarksNewestFirst(stored);
    QStringList keys;
    keys.reserve(rows.size());
    for (const Bookmark& bookmark : rows) keys.append(bookmark.id());
    // The keys are bookmark ids in display order. The lambda captures rows by reference, so _rows
    // is replaced only when replaceRows calls it.
    replaceRows(keys, [&] { _rows = std::move(rows); });
}

void BookmarkListModel::refreshTexts() {
    // Bumping the generation makes any chapter load still in flight discard its result, because
    // its callbacks compare the generation they captured. Clearing the three caches then makes
    // every preview load again.
    ++_generation;
    _previews.clear();
    _chapters.clear();
    _loading.clear();
    // Signals all rows with no role list, so titles, previews and dates are all read again. An
    // empty list has no valid range and is skipped.
    if (!_rows.isEmpty()) emit dataChanged(index(0), index(static_cast<int>(_rows.size()) - 1));
}

QString BookmarkListModel::_preview(int row) const {
    const Bookmark& bookmark = _rows[row];
    // Lookup order: the cached preview for this bookmark, then the chapter cache, then a pending
    // load. A load starts only when all three miss. Empty previews are cached too, so they are not
    // rebuilt.
    if (auto found = _previews.constFind(bookmark.id()); found != _previews.cend()) return *found;
    const VerseReference& ref = bookmark.reference();
    const QString key = chapterKey(ref);
    if (auto chapter = _chapters.constFind(key); chapter != _chapters.cend()) {
        // A null chapter stands for a failed or rejected load. It yields an empty preview and is
        // never retried until refreshTexts clears the caches.
        const QString preview = *chapter ? versePreview(**chapter, ref.verse()) : QString();
        _previews.insert(bookmark.id(), preview);
        return preview;
    }
    // Another row of the same chapter already started the load. This row shows no preview until
    // that load's dataChanged makes the view ask again.
    if (_loading.contains(key)) return {};
    _loading.insert(key);
    // The text service keeps the chapter after the first read; rows of the same chapter share it.
    auto* self = const_cast<BookmarkListModel*>(this);
    // data() is const, but the callbacks must fill the caches later. The caches are mutable, and
    // the callbacks reach the model through the const_cast pointer self.
    deliver(
        previewChapter(ref.bookId(), ref.chapter()), self,
        [self, key, generation = _generation](std::shared_ptr<const Chapter> chapter) {
            // A result started before the last refreshTexts belongs to the old text and is
            // dropped. The current generation issues its own load.
            if (generation != self->_generation) return;
            self->_loading.remove(key);
            self->_chapters.insert(key, std::move(chapter));
            // PreviewRole is announced for every row, since any number of rows may share this
            // chapter. Their next data() call finds the chapter cached and builds the preview.
            if (!self->_rows.isEmpty())
                emit self->dataChanged(self->index(0), self->index(static_cast<int>(self->_rows.size()) - 1),
                                       {PreviewRole});
        },
        [self, key, generation = _generation](const std::exception& e) {
            // The failure is logged even when stale. Only a current generation records a null
            // chapter, which stops further requests for this key.
            qCWarning(velorinLog) << "Bookmark preview" << key << "failed:" << e.what();
            if (generation != self->_generation) return;
            self->_loading.remove(key);
            self->_chapters.insert(key, nullptr);
        });
    return {};
}

QVariant BookmarkListModel::data(const QModelIndex& index, int role) const {
    // Invalid indexes and rows beyond _rows get an empty QVariant.
    if (!index.isValid() || index.row() >= _rows.size()) return {};
    const Bookmark& bookmark = _rows[index.row()];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return referenceTitle(bookmark.reference());
        case Qt::AccessibleDescriptionRole: {
            const QString preview = _preview(index.row());
            const QString date = bookmarkDate(bookmark.createdAt());
            // While the preview is loading or empty, only the date is spoken. Otherwise it is the
            // preview, a comma and the date.
            return preview.isEmpty() ? date : preview + QStringLiteral(", ") + date;
        }
        case PreviewRole:
            return _preview(index.row());
        case DateRole:
            return bookmarkDate(bookmark.createdAt());
        case kRowKeyRole:
            return QStringLiteral("bookmark-") + bookmark.id();
        default:
            return {};
    }
}

// Highlights

void UnderlineListModel::setUnderlines(const QList<Underline>& stored) {
    // Equal input is ignored, as in setBookmarks; otherwise _apply rebuilds groups and rows from
    // _stored.
    if (stored == _stored) return;
    _stored = stored;
    _apply();
}

void UnderlineListModel::refreshTexts() {
    // There is no preview cache here, so signalling every row is enough for the view to reread the
    // titles with the current copy.
    if (!_rows.isEmpty()) emit dataChanged(index(0), index(static_cast<int>(_rows.size()) - 1));
}

void UnderlineListModel::setCopy(const AppCopy& copy) {
    _copy = copy;
    refreshTexts();
}

void UnderlineListModel::toggle(HighlightColor color) {
    const int key = static_cast<int>(color);
    // QSet::remove returns whether the key was present. One call both closes an open group and
    // decides whether to open a closed one. The set is keyed by colour, not by row, so it survives
    // the regrouping in _apply.
    if (!_expanded.remove(key)) _expanded.insert(key);
    _apply();
}

const Underline& UnderlineListModel::underline(int row) const {
    const Entry& entry = _rows[row];
    // Only valid for a non-header row; a header's underline index is -1 and would index out of
    // range.
    return _groups[entry.group].underlines[entry.underline];
}

void UnderlineListModel::_apply() {
    // Example: colour A with 3 underlines, open, and colour B with 2, closed. They give the rows
    // {0,-1}, {0,0}, {0,1}, {0,2}, {1,-1}. A header is always emitted, and children only for open
    // colours.
    QList<HighlightGroup> groups = groupByColor(_stored);
    QList<Entry> rows;
    QStringList keys;
    for (int g = 0; g < groups.size(); ++g) {
        const HighlightGroup& group = groups[g];
        rows.append({g, -1});
        keys.append(QStringLiteral("highlight-group-") + highlightColorName(group.color));
        if (!_expanded.contains(static_cast<int>(group.color))) continue;
        for (int u = 0; u < group.underlines.size(); ++u) {
            rows.append({g, u});
            keys.append(QStringLiteral("highlight-") + group.underlines[u].id());
        }
    }
    // Groups and rows are swapped together, because each Entry indexes into _groups; a row list
    // paired with a stale group list would point at the wrong underlines.
    replaceRows(keys, [&] {
        _groups = std::move(groups);
        _rows = std::move(rows);
    });
}

QVariant UnderlineListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size()) return {};
    const Entry& entry = _rows[index.row()];
    const HighlightGroup& group = _groups[entry.group];
    // A negative underline index marks the group header.
    const bool header = entry.underline < 0;
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: {
            if (!header) return referenceTitle(group.underlines[entry.underline].reference());
            // The header reads as the localized colour name and the group's total count, e.g.
            // "Name (3)", whether the group is open or closed.
            return _copy.highlightName(highlightColorName(group.color)) + QStringLiteral(" (") +
                   QString::number(group.underlines.size()) + QLatin1Char(')');
        }
        case KindRole:
            return header ? Group : Row;
        case ColorNameRole:
            return highlightColorName(group.color);
        case ExpandedRole:
            return _expanded.contains(static_cast<int>(group.color));
        case kRowKeyRole:
            // Builds the same strings _apply passes to replaceRows, so this role and the model's
            // keys agree for every row.
            return header ? QStringLiteral("highlight-group-") + highlightColorName(group.color)
                          : QStringLiteral("highlight-") + group.underlines[entry.underline].id();
        default:
            return {};
    }
}

// Painting

BookmarkDelegate::BookmarkDelegate(SwipeListView* view) : QStyledItemDelegate(view), _view(view) {}

QSize BookmarkDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // Every row is as tall; the fonts are measured once per text scale.
    if (_heightScale != _view->textScale()) {
        // _heightScale starts at -1, so the first call always measures. After that, measuring
        // happens only when the view's text scale changes.
        _heightScale = _view->textScale();
        const QFontMetrics title(_view->scaledFont(16, 500));
        const QFontMetrics preview(_view->scaledFont(14));
        const QFontMetrics date(_view->scaledFont(12));
        // Padding 10, title, gap 2, two preview lines, gap 2, date, padding 10, never less than
        // 88. Example: line spacings 21, 19 and 16 give 10+21+2+38+2+16+10 = 99.
        _height = std::max(88, 10 + title.lineSpacing() + 2 + 2 * preview.lineSpacing() + 2 + date.lineSpacing() + 10);
    }
    const double factor = _view->heightFactor(index);
    // A factor below 1 scales the row down, e.g. 0.5 of 99 gives 49. A factor of 1 or more keeps
    // the full cached height.
    return {0, factor < 1 ? static_cast<int>(_height * factor) : _height};
}

void BookmarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ThemeData& theme = currentTheme();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Every box below is placed relative to the rectangle this returns.
    const QRect row = paintRowBackground(painter, option, index, _view);
    const Qt::LayoutDirection dir = option.direction;

    // The badge.
    const QRect badge = fromStart(row, 16, row.center().y() - 19, 40, 40, dir);
    painter->setPen(Qt::NoPen);
    painter->setBrush(theme.colors.primaryContainer);
    painter->drawEllipse(badge);
    drawIcon(painter, badge, icon::bookmark, 20, theme.colors.onPrimaryContainer);
    // The arrow.
    const QRect arrow = fromStart(row, row.width() - 32, row.top(), 16, row.height(), dir);
    drawIcon(painter, arrow, kArrowForward, 16, theme.muted);

    const QFont titleFont = _view->scaledFont(16, 500);
    const QFont previewFont = _view->scaledFont(14);
    const QFont dateFont = _view->scaledFont(12);
    const QFontMetrics titleMetrics(titleFont), previewMetrics(previewFont), dateMetrics(dateFont);
    // Text starts at 72 and leaves 48 at the end for the arrow. It is clamped to 1 so a very
    // narrow row never gets a zero or negative width.
    const int textWidth = std::max(1, row.width() - 72 - 48);
    const QString preview = index.data(BookmarkListModel::PreviewRole).toString();
    int previewLines = 0;
    if (!preview.isEmpty()) {
        // Two lines unless the text is shorter.
        QTextLayout probe(preview, previewFont);
        probe.beginLayout();
        // Only counts lines, stopping at two; the probe is never drawn. A short preview thus takes
        // one line, and the block is centred without an empty second line.
        for (QTextLine line = probe.createLine(); line.isValid() && previewLines < 2; line = probe.createLine()) {
            line.setLineWidth(textWidth);
            ++previewLines;
        }
        probe.endLayout();
    }
    // Title, preview and date with 2-pixel gaps; the preview and its gap drop out when there is no
    // preview.
    const int block = titleMetrics.lineSpacing() + 2 +
                      (previewLines ? previewLines * previewMetrics.lineSpacing() + 2 : 0) + dateMetrics.lineSpacing();
    // Centres the block vertically. max(0, …) pins it to the top when the block is taller than the
    // row, as in a row scaled down by its height factor.
    int y = row.top() + std::max(0, (row.height() - block) / 2);
    // The boxes are already mirrored, so text is also aligned to the start side.
    const Qt::Alignment align = (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    painter->setFont(titleFont);
    painter->setPen(theme.colors.onSurface);
    const QRect titleBox = fromStart(row, 72, y, textWidth, titleMetrics.lineSpacing(), dir);
    painter->drawText(titleBox, align,
                      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    y += titleMetrics.lineSpacing() + 2;
    if (previewLines) {
        // The same limit of two lines that the probe counted with.
        drawClampedText(painter, fromStart(row, 72, y, textWidth, previewLines * previewMetrics.lineSpacing(), dir),
                        preview, previewFont, 2);
        y += previewLines * previewMetrics.lineSpacing() + 2;
    }
    painter->setFont(dateFont);
    painter->setPen(theme.muted);
    painter->drawText(fromStart(row, 72, y, textWidth, dateMetrics.lineSpacing(), dir), align,
                      index.data(BookmarkListModel::DateRole).toString());
    // Drawn last so the focus indication lies over the content.
    paintRowFocus(painter, option, index, _view, row);
    painter->restore();
}

UnderlineDelegate::UnderlineDelegate(SwipeListView* view) : QStyledItemDelegate(view), _view(view) {}

QRect UnderlineDelegate::deleteRect(const QRect& row, Qt::LayoutDirection direction) {
    // Used both here for painting and by the screen's tap handler, so the drawn bin and the
    // tappable area are the same 40-pixel box, 48 pixels before the row's end.
    return fromStart(row, row.width() - 48, row.center().y() - 19, 40, 40, direction);
}

QSize UnderlineDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    if (_heightScale != _view->textScale()) {
        _heightScale = _view->textScale();
        // Headers are 24 plus the title's line spacing, at least 56. Rows are 12 plus the text's
        // line spacing, at least 52. Both are measured once per text scale.
        _headerHeight = std::max(56, 24 + QFontMetrics(_view->scaledFont(16, 500)).lineSpacing());
        _rowHeight = std::max(52, 12 + QFontMetrics(_view->scaledFont(15)).lineSpacing());
    }
    // Header and row heights differ, so each index's kind is read from the model.
    const bool header = index.data(UnderlineListModel::KindRole).toInt() == UnderlineListModel::Group;
    return {0, header ? _headerHeight : _rowHeight};
}

void UnderlineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ThemeData& theme = currentTheme();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = paintRowBackground(painter, option, index, _view);
    const Qt::LayoutDirection dir = option.direction;
    const Qt::Alignment align = (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    const QString title = index.data(Qt::DisplayRole).toString();
    if (index.data(UnderlineListModel::KindRole).toInt() == UnderlineListModel::Group) {
        // The light tint in either theme, as the reader shows it by default.
        const QRectF dot =
            QRectF(fromStart(row, 16, row.center().y() - 11, 24, 24, dir)).adjusted(0.5, 0.5, -0.5, -0.5);
        // The half-pixel inset of the dot puts this 1-pixel outline on pixel centres, so
        // antialiasing does not smear it across two pixels.
        painter->setPen(QPen(theme.colors.outline, 1));
        painter->setBrush(
            AppTheme::getHighlightColor(index.data(UnderlineListModel::ColorNameRole).toString(), Brightness::light));
        painter->drawEllipse(dot);
        const QFont font = _view->scaledFont(16, 500);
        painter->setFont(font);
        painter->setPen(theme.colors.onSurface);
        // The title runs from 56 to 54 before the end, clear of the expand icon that starts 46
        // before the end.
        const int width = std::max(1, row.width() - 56 - 54);
        painter->drawText(fromStart(row, 56, row.top(), width, row.height(), dir), align,
                          QFontMetrics(font).elidedText(title, Qt::ElideRight, width));
        // The icon follows the group's open state from ExpandedRole.
        const bool open = index.data(UnderlineListModel::ExpandedRole).toBool();
        drawIcon(painter, fromStart(row, row.width() - 46, row.top(), 30, row.height(), dir),
                 open ? kExpandLess : kExpandMore, 22, theme.muted);
    } else {
        const QFont font = _view->scaledFont(15);
        painter->setFont(font);
        painter->setPen(theme.colors.onSurface);
        // Rows keep 56 at the end free for the bin, which starts 48 before the end.
        const int width = std::max(1, row.width() - 56 - 56);
        painter->drawText(fromStart(row, 56, row.top(), width, row.height(), dir), align,
                          QFontMetrics(font).elidedText(title, Qt::ElideRight, width));
        const QRect bin = deleteRect(row, dir);
        // The option carries only a hover flag, not the pointer position. The cursor is mapped
        // into the viewport to tell whether it is over the bin itself.
        const QPoint pointer = _view->viewport()->mapFromGlobal(QCursor::pos());
        if ((option.state & QStyle::State_MouseOver) && bin.contains(pointer)) {
            QColor hover = theme.colors.primary;
            // 28 out of 255 gives a faint tint of the primary colour.
            hover.setAlpha(28);
            painter->setPen(Qt::NoPen);
            painter->setBrush(hover);
            painter->drawEllipse(bin);
        }
        drawIcon(painter, bin, kDeleteOutline, 22, theme.colors.onSurface);
    }
    paintRowFocus(painter, option, index, _view, row);
    painter->restore();
}

}  // namespace velorin
