/*
 * Turns the profile's notes into list rows and paints each one as a card. NoteListModel sorts the
 * notes newest first, hands their ids to replaceRows as row keys, and builds each card's title,
 * preview, chips and extra verse count lazily into a cache keyed by note id. NoteDelegate works
 * out a card's rectangles in parts(), from line heights it measures again only when the view's
 * text scale changes. sizeHint and paint both use parts(), so the painted card always fills the
 * height that was reserved for it. While a card is swiped, paint draws a red delete background and
 * shifts the card across it.
 */
#include "screens/notes/note_rows.h"

#include <QPainter>
#include <algorithm>
#include <vector>

#include "models/note_rules.h"
#include "models/text_util.h"
#include "screens/notes/notes_screen.h"
#include "services/bible_service.h"
#include "services/bookmark_lists.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "widgets/swipe_list_view.h"

namespace velorin {
namespace {

constexpr int kPreviewChars = 1200;  // far more than two lines hold at the widest card
// A card is never wider than this; in narrower rows it takes the row's width less 32 and is
// centred.
constexpr int kMaxCardWidth = 840 - 32;
constexpr char16_t kDeleteGlyph = 0xe872;

}  // namespace

// Equal lists return at once, so the view is not reset. Notes are ordered by stored instant,
// latest first. stable_sort keeps the stored order for equal instants: instants 5, 9, 5 at
// positions 0, 1, 2 give rows 1, 0, 2.
void NoteListModel::setNotes(const QList<Note>& stored) {
    if (stored == _stored) return;
    _stored = stored;
    StoredInstants instants;
    std::vector<std::pair<std::int64_t, qsizetype>> order;
    order.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) order.emplace_back(instants.of(stored[i].updatedAt()), i);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<Note> rows;
    rows.reserve(stored.size());
    for (const auto& [instant, i] : order) rows.append(stored[i]);
    QStringList keys;
    keys.reserve(rows.size());
    for (const Note& note : rows) keys.append(note.id());
    // Clearing the whole text cache inside the replacement means no row can show texts built for
    // an older version of its note.
    replaceRows(keys, [&] {
        _rows = std::move(rows);
        _cache.clear();
    });
}

void NoteListModel::setCopy(const AppCopy& copy) {
    _copy = copy;
    refreshTexts();
}

// dataChanged over every row makes the views repaint with texts built again; an empty list sends
// no signal, which avoids index(-1).
void NoteListModel::refreshTexts() {
    _cache.clear();
    if (!_rows.isEmpty()) emit dataChanged(index(0), index(static_cast<int>(_rows.size()) - 1));
}

// Texts are built on first request and kept by note id until setNotes or refreshTexts clears the
// cache. The title comes from the first line of the title joined with the truncated content. The
// preview gets an ellipsis past 1200 characters. At most three linked verses become chips: with 5
// linked there are 3 chips and a more label for 2. The returned reference points into the cache
// and is meant for immediate use.
const NoteListModel::Texts& NoteListModel::_texts(int row) const {
    const Note& note = _rows[row];
    auto found = _cache.find(note.id());
    if (found != _cache.end()) return *found;
    Texts texts;
    texts.title = firstLineTitle(sheetBody(note.title(), note.content().left(kPreviewChars)));
    texts.preview = note.content().left(kPreviewChars);
    if (note.content().size() > kPreviewChars) texts.preview += QStringLiteral("…");
    if (const auto& linked = note.linkedVerses(); linked && !linked->isEmpty()) {
        for (qsizetype n = 0; n < std::min<qsizetype>(3, linked->size()); ++n) {
            const VerseReference& ref = (*linked)[n];
            texts.chips.append(BibleService::instance().formatReference(ref.bookId(), ref.chapter(), ref.verse()));
        }
        if (linked->size() > 3) texts.more = _copy.moreVerses(static_cast<int>(linked->size() - 3));
    }
    return *_cache.insert(note.id(), std::move(texts));
}

QVariant NoteListModel::data(const QModelIndex& index, int role) const {
    // Rows past the end give an empty variant instead of reading out of bounds.
    if (!index.isValid() || index.row() >= _rows.size()) return {};
    const Note& note = _rows[index.row()];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return _texts(index.row()).title;
        case Qt::AccessibleDescriptionRole:
        case PreviewRole: {
            // A note counts as handwriting only when the first 1200 characters are blank after
            // trimming and it has handwriting. Its preview is then empty, and screen readers hear
            // the handwriting label instead.
            if (trimmedText(QStringView(note.content()).left(kPreviewChars)).isEmpty() && note.hasHandwriting())
                return role == PreviewRole ? QString() : _copy.handwriting();
            return _texts(index.row()).preview;
        }
        case HandwritingRole:
            // Uses the same test as the preview, so the painter and the accessible text always
            // agree.
            return trimmedText(QStringView(note.content()).left(kPreviewChars)).isEmpty() && note.hasHandwriting();
        case DateRole:
            return noteDateLabel(note.updatedAt());
        case ChipsRole:
            return _texts(index.row()).chips;
        case MoreRole:
            return _texts(index.row()).more;
        case LinkedCountRole:
            // The count is read straight from the note, so the delegate can size a card without
            // building its texts.
            return note.linkedVerses() ? static_cast<int>(note.linkedVerses()->size()) : 0;
        case kRowKeyRole:
            return QStringLiteral("note-tile-") + note.id();
        default:
            return {};
    }
}

// Painting

NoteDelegate::NoteDelegate(SwipeListView* view) : QStyledItemDelegate(view), _view(view) {}

// The first card gets 8 pixels above it and later ones 4. Height is built up as 14 padding, a
// title line, 8, two preview lines, then 8 plus a chip line plus 4 when there are chips, 4 plus a
// more line when there are over three, and 14 closing padding.
NoteDelegate::Parts NoteDelegate::parts(const QRect& row, const QModelIndex& index) const {
    const int above = index.row() == 0 ? 8 : 4;
    // Line heights are measured once per text scale.
    if (_lines.scale != _view->textScale()) {
        _lines.scale = _view->textScale();
        _lines.title = QFontMetrics(_view->scaledFont(16, 600)).lineSpacing();
        _lines.preview = QFontMetrics(_view->scaledFont(14)).lineSpacing();
        _lines.chip = QFontMetrics(_view->scaledFont(11, 500)).lineSpacing();
        _lines.more = QFontMetrics(_view->scaledFont(11)).lineSpacing();
    }
    const int linked = index.data(NoteListModel::LinkedCountRole).toInt();
    const bool hasChips = linked > 0;
    const bool hasMore = linked > 3;
    Parts parts;
    // Example: a 400 pixel row gives width min(808, 368) = 368, left = (400 - 368) / 2 = 16, and
    // inner = 368 - 32 = 336.
    const int width = std::min(kMaxCardWidth, row.width() - 32);
    const int left = row.left() + (row.width() - width) / 2;
    int y = row.top() + above + 14;
    // At least 1, so a very narrow row never gets text boxes of zero or negative width.
    const int inner = std::max(1, width - 32);
    parts.title = QRect(left + 16, y, inner, _lines.title);
    y += _lines.title + 8;
    parts.preview = QRect(left + 16, y, inner, 2 * _lines.preview);
    y += 2 * _lines.preview;
    if (hasChips) {
        y += 8;
        parts.chips = QRect(left + 16, y, inner, _lines.chip + 4);
        y += _lines.chip + 4;
    }
    if (hasMore) {
        y += 4;
        parts.more = QRect(left + 16, y, inner, _lines.more);
        y += _lines.more;
    }
    y += 14;
    parts.card = QRect(left, row.top() + above, width, y - row.top() - above);
    return parts;
}

QSize NoteDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // Measurement uses the viewport's width, at least 64, because the option's rectangle is not
    // yet known.
    const Parts p = parts(QRect(0, 0, std::max(64, _view->viewport()->width()), 0), index);
    // Room below the last card for the floating button.
    const int below = index.row() == index.model()->rowCount() - 1 ? _roomBelow : 4;
    // QRect::bottom is one pixel above the end, hence the + 1. The total is scaled by the view's
    // heightFactor for that index.
    return {0, static_cast<int>((p.card.bottom() + 1 + below) * _view->heightFactor(index))};
}

void NoteDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ThemeData& theme = currentTheme();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const Parts at = parts(option.rect, index);
    // A swiped card stays within the column of cards.
    painter->setClipRect(QRect(at.card.left(), option.rect.top(), at.card.width(), option.rect.height()));
    const bool rtl = option.direction == Qt::RightToLeft;
    // A positive offset means the card is being swiped; the background goes on the whole card
    // area, before the card itself is moved.
    const int offset = static_cast<int>(_view->swipeOffset(index));
    if (offset > 0) {
        // Behind the card: red, with a white bin at its end.
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0xE5, 0x39, 0x35));
        painter->drawRoundedRect(QRectF(at.card), 12, 12);
        QFont font(iconFontFamily());
        font.setPixelSize(24);
        painter->setFont(font);
        painter->setPen(Qt::white);
        // The bin sits at the end the card moves away from: at the right edge in left-to-right
        // layouts, at the left in right-to-left ones.
        const QRect end = rtl ? QRect(at.card.left() + 24, at.card.top(), 24, at.card.height())
                              : QRect(at.card.right() - 47, at.card.top(), 24, at.card.height());
        painter->drawText(end, Qt::AlignCenter, iconText(kDeleteGlyph));
        // Everything painted after this, card and texts alike, is shifted by the swipe offset.
        painter->translate(rtl ? offset : -offset, 0);
    }
    // No hover border is shown while a card is being dismissed.
    const bool hover = (option.state & QStyle::State_MouseOver) && !_view->isDismissing();
    painter->setPen(QPen(hover ? theme.colors.primary : theme.cardBorder, 1));
    painter->setBrush(theme.card);
    // A half-pixel inset puts the 1 pixel border on whole pixels, so it stays sharp.
    painter->drawRoundedRect(QRectF(at.card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
    // The date at the end of the title line.
    const QFont dateFont = _view->scaledFont(12);
    const QFontMetrics dateMetrics(dateFont);
    const QString date = index.data(NoteListModel::DateRole).toString();
    const int dateWidth = dateMetrics.horizontalAdvance(date);
    painter->setFont(dateFont);
    painter->setPen(theme.muted);
    painter->drawText(at.title, (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop, date);
    const QFont titleFont = _view->scaledFont(16, 600);
    // The title gets what is left of the line after the date and a 12 pixel gap, and is elided to
    // fit.
    const int titleWidth = std::max(1, at.title.width() - dateWidth - 12);
    painter->setFont(titleFont);
    painter->setPen(theme.colors.onSurface);
    const QRect titleBox =
        rtl ? at.title.adjusted(dateWidth + 12, 0, 0, 0) : at.title.adjusted(0, 0, -dateWidth - 12, 0);
    painter->drawText(
        titleBox, start | Qt::AlignVCenter,
        QFontMetrics(titleFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, titleWidth));

    QFont previewFont = _view->scaledFont(14);
    painter->setPen(theme.muted);
    // Handwriting-only notes show the italic label in the upper half of the preview area, that is,
    // on its first line.
    if (index.data(NoteListModel::HandwritingRole).toBool()) {
        previewFont.setItalic(true);
        painter->setFont(previewFont);
        painter->drawText(at.preview.adjusted(0, 0, 0, -at.preview.height() / 2), start | Qt::AlignVCenter,
                          index.data(Qt::AccessibleDescriptionRole).toString());
    } else {
        // Ordinary previews are cut to the two lines that parts() reserved.
        drawClampedText(painter, at.preview, index.data(NoteListModel::PreviewRole).toString(), previewFont, 2);
    }

    const QStringList chips = index.data(NoteListModel::ChipsRole).toStringList();
    if (!chips.isEmpty()) {
        const QFont chipFont = _view->scaledFont(11, 500);
        const QFontMetrics chipMetrics(chipFont);
        painter->setFont(chipFont);
        // Chips run from the start edge. A chip that does not fit ends the row, except the first
        // one, which is narrowed and elided. Example: with 200 pixels and label widths 120 and
        // 100, the first chip is 137 wide, x becomes 143, and 143 + 117 passes 200, so the second
        // chip is left out.
        int x = 0;
        for (const QString& label : chips) {
            const int w = chipMetrics.horizontalAdvance(label) + 17;
            if (x > 0 && x + w > at.chips.width()) break;
            const int chipWidth = std::min(w, at.chips.width() - x);
            const QRect chip =
                rtl ? QRect(at.chips.right() + 1 - x - chipWidth, at.chips.top(), chipWidth, at.chips.height())
                    : QRect(at.chips.left() + x, at.chips.top(), chipWidth, at.chips.height());
            painter->setPen(Qt::NoPen);
            painter->setBrush(theme.colors.primaryContainer);
            painter->drawRoundedRect(QRectF(chip), 8, 8);
            painter->setPen(theme.colors.onPrimaryContainer);
            // Cut only a chip that does not fit the card.
            painter->drawText(chip, Qt::AlignCenter,
                              chipWidth < w ? chipMetrics.elidedText(label, Qt::ElideRight, chip.width() - 16) : label);
            x += chipWidth + 6;
        }
    }
    // The more label is non-empty only when there are over three linked verses, which matches the
    // more rectangle that parts() reserved.
    const QString more = index.data(NoteListModel::MoreRole).toString();
    if (!more.isEmpty()) {
        painter->setFont(_view->scaledFont(11));
        painter->setPen(theme.muted);
        painter->drawText(at.more, start | Qt::AlignVCenter, more);
    }
    // The focus ring follows the card's rounded rectangle.
    paintRowFocus(painter, option, index, _view, QRectF(at.card), 12);
    painter->restore();
}

}  // namespace velorin
