#include "screens/notes/notes_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QDialog>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "l10n/app_copy.h"
#include "models/note_rules.h"
#include "models/text_util.h"
#include "screens/notes/note_editor_screen.h"
#include "services/bible_service.h"
#include "services/guarded_task.h"
#include "services/profile_service.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"
#include "widgets/app_bar.h"
#include "widgets/app_copy_scope.h"
#include "widgets/app_drawer.h"
#include "widgets/content_width.h"
#include "widgets/notes/note_dialogs.h"
#include "widgets/notes/note_icons.h"
#include "widgets/page_stack.h"

namespace velorin {

namespace {

constexpr int kSwipeThreshold = 96;

QLabel* label(const QString& text, double size, int weight, QWidget* parent, const char* role = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    applyFont(l, size, weight);
    if (role) l->setProperty("role", QString::fromLatin1(role));
    return l;
}

// A label that cuts its text with an ellipsis after `lines` lines.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(QString text, int lines, QWidget* parent) : QLabel(parent), _full(std::move(text)), _lines(lines) {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(_full.section(QLatin1Char('\n'), 0, lines - 1));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        setText(elided(std::max(1, width())));
    }

private:
    QString elided(int width) const {
        const QFontMetrics metrics(font());
        QStringList shown;
        const QStringList paragraphs = _full.split(QLatin1Char('\n'));
        for (qsizetype p = 0; p < paragraphs.size(); ++p) {
            const QString& paragraph = paragraphs[p];
            QTextLayout layout(paragraph, font());
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                const int end = line.textStart() + line.textLength();
                const bool more = end < paragraph.size() || p + 1 < paragraphs.size();
                if (static_cast<int>(shown.size()) + 1 == _lines && more) {
                    QString rest = paragraph.mid(line.textStart());
                    if (end >= paragraph.size()) rest += QStringLiteral(" …");
                    shown.append(metrics.elidedText(rest, Qt::ElideRight, width));
                    layout.endLayout();
                    return shown.join(QLatin1Char('\n'));
                }
                shown.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
            }
            layout.endLayout();
            if (static_cast<int>(shown.size()) >= _lines) break;
        }
        return shown.join(QLatin1Char('\n'));
    }

    QString _full;
    int _lines;
};

}  // namespace

QString noteDateLabel(const DateTime& time) {
    return QStringLiteral("%1.%2.%3")
        .arg(time.year())
        .arg(time.month(), 2, 10, QLatin1Char('0'))
        .arg(time.day(), 2, 10, QLatin1Char('0'));
}

// A card

NoteTile::NoteTile(const Note& note, std::function<void()> onOpen, std::function<void()> onSwiped, QWidget* parent)
    : QWidget(parent), _id(note.id()), _onOpen(std::move(onOpen)), _onSwiped(std::move(onSwiped)) {
    setObjectName(QStringLiteral("note-tile-") + note.id());
    const AppCopy copy = AppCopyScope::of(parent);

    _behind = new QWidget(this);
    _behind->setObjectName(QStringLiteral("note-tile-delete"));
    _behind->setStyleSheet(QStringLiteral("background: #E53935; border-radius: 12px;"));
    auto* behindRow = new QHBoxLayout(_behind);
    behindRow->setContentsMargins(16, 0, 24, 0);
    behindRow->addStretch(1);
    auto* bin = iconLabel(note_icon::deleteIcon, 24, _behind);
    bin->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    behindRow->addWidget(bin);
    _behind->hide();

    _card = new QFrame(this);
    _card->setObjectName(QStringLiteral("note-card"));
    _card->setProperty("role", QStringLiteral("note-card"));
    _card->setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(_card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(0);

    auto* top = new QHBoxLayout();
    top->setSpacing(12);
    auto* title = new ElidedLabel(firstLineTitle(sheetBody(note.title(), note.content())), 1, _card);
    title->setObjectName(QStringLiteral("note-tile-title"));
    applyFont(title, 16, 600);
    top->addWidget(title, 1);
    auto* date = label(noteDateLabel(note.updatedAt()), 12, 400, _card, "muted");
    date->setObjectName(QStringLiteral("note-tile-date"));
    top->addWidget(date, 0, Qt::AlignTop);
    column->addLayout(top);

    column->addSpacing(8);
    const bool blank = trimmedText(note.content()).isEmpty();
    if (blank && note.hasHandwriting()) {
        auto* preview = label(copy.handwriting(), 14, 400, _card, "muted");
        QFont italic = preview->font();
        italic.setItalic(true);
        preview->setFont(italic);
        preview->setObjectName(QStringLiteral("note-tile-preview"));
        column->addWidget(preview);
    } else {
        auto* preview = new ElidedLabel(note.content(), 2, _card);
        preview->setProperty("role", QStringLiteral("muted"));
        applyFont(preview, 14);
        preview->setObjectName(QStringLiteral("note-tile-preview"));
        column->addWidget(preview);
    }

    const auto& linked = note.linkedVerses();
    if (linked && !linked->isEmpty()) {
        column->addSpacing(8);
        auto* chips = new QHBoxLayout();
        chips->setSpacing(6);
        for (qsizetype n = 0; n < std::min<qsizetype>(3, linked->size()); ++n) {
            const VerseReference& ref = (*linked)[n];
            auto* chip = label(BibleService::instance().formatReference(ref.bookId(), ref.chapter(), ref.verse()), 11,
                               500, _card, "verse-chip");
            chip->setObjectName(QStringLiteral("note-tile-chip-%1").arg(n));
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        column->addLayout(chips);
        if (linked->size() > 3) {
            column->addSpacing(4);
            auto* more = label(copy.moreVerses(static_cast<int>(linked->size() - 3)), 11, 400, _card, "muted");
            more->setObjectName(QStringLiteral("note-tile-more"));
            column->addWidget(more);
        }
    }
    _card->installEventFilter(this);
    for (QWidget* child : _card->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumHeight(_card->sizeHint().height());
}

int NoteTile::offset() const { return _card->x(); }

void NoteTile::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _behind->setGeometry(rect());
    _card->setGeometry(_card->x(), 0, width(), height());
}

void NoteTile::settle() {
    _card->move(0, 0);
    _behind->hide();
}

bool NoteTile::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _card) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) break;
            _pressed = true;
            _dragging = false;
            _pressAt = mouse->globalPosition();
            return true;
        }
        case QEvent::MouseMove: {
            if (!_pressed) break;
            const double dx = static_cast<QMouseEvent*>(event)->globalPosition().x() - _pressAt.x();
            if (!_dragging && std::abs(dx) < 8) return true;
            _dragging = true;
            // Only from the end towards the start.
            const int x = static_cast<int>(std::min(0.0, dx));
            _card->move(x, 0);
            _behind->setVisible(x < 0);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (!_pressed) break;
            _pressed = false;
            if (!_dragging) {
                if (_onOpen) _onOpen();
                return true;
            }
            _dragging = false;
            if (-_card->x() >= std::min(kSwipeThreshold, width() / 3)) {
                if (_onSwiped) _onSwiped();
            } else {
                settle();
            }
            return true;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

// The screen

NotesScreen::NotesScreen(ProfileService& profiles, QWidget* parent) : QWidget(parent), _profiles(profiles) {
    setObjectName(QStringLiteral("notes-screen"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new AppBar(QString(), this);
    bar->setLeading(appMenuButton(bar));
    column->addWidget(bar);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("notes-list"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(_scroll, 1);

    _create = new QPushButton(this);
    _create->setObjectName(QStringLiteral("notes-create"));
    _create->setProperty("kind", QStringLiteral("fab"));
    _create->setCursor(Qt::PointingHandCursor);
    applyFont(_create, 14, 500);
    connect(_create, &QPushButton::clicked, this, [this] { _showNoteEditor(std::nullopt); });

    AppCopyScope::follow(this, [this, bar](const AppCopy& copy) {
        bar->setTitle(copy.notes());
        _create->setText(QStringLiteral("+  ") + copy.newNote());
        _create->adjustSize();
        _rebuild();
        resizeEvent(nullptr);
    });
    connect(&_profiles, &Observable::changed, this, [this] {
        // Several changes in one turn rebuild once.
        if (_rebuildQueued) return;
        _rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            _rebuildQueued = false;
            _rebuild();
        });
    });
    _rebuild();
}

void NotesScreen::resizeEvent(QResizeEvent* event) {
    if (event) QWidget::resizeEvent(event);
    _create->adjustSize();
    _create->move(width() - _create->width() - 16, height() - _create->height() - 16);
    _create->raise();
}

void NotesScreen::_rebuild() {
    const AppCopy copy = AppCopyScope::of(this);
    const int scroll = _scroll->verticalScrollBar() ? _scroll->verticalScrollBar()->value() : 0;
    auto* content = new QWidget();
    content->setProperty("transparent", true);
    auto* column = new QVBoxLayout(content);
    QList<Note> notes = _profiles.notes();
    if (notes.isEmpty()) {
        column->setContentsMargins(24, 24, 24, 24);
        column->addStretch(1);
        auto* mark = iconLabel(note_icon::note, 64, content);
        mark->setProperty("role", QStringLiteral("muted"));
        column->addWidget(mark, 0, Qt::AlignHCenter);
        column->addSpacing(16);
        auto* title = label(copy.noNotes(), 18, 500, content);
        title->setObjectName(QStringLiteral("notes-empty-title"));
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        column->addSpacing(8);
        auto* body = label(copy.notesEmpty(), 14, 400, content, "muted");
        body->setAlignment(Qt::AlignCenter);
        body->setWordWrap(true);
        column->addWidget(body);
        column->addSpacing(24);
        auto* start = new QPushButton(QStringLiteral("+  ") + copy.newNote(), content);
        start->setObjectName(QStringLiteral("notes-empty-create"));
        start->setProperty("kind", QStringLiteral("filled"));
        start->setCursor(Qt::PointingHandCursor);
        applyFont(start, 14, 500);
        connect(start, &QPushButton::clicked, this, [this] { _showNoteEditor(std::nullopt); });
        column->addWidget(start, 0, Qt::AlignHCenter);
        column->addStretch(2);
    } else {
        std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
            return a.updatedAt().microsecondsSinceEpoch() > b.updatedAt().microsecondsSinceEpoch();
        });
        column->setContentsMargins(16, 8, 16, 88);
        column->setSpacing(8);
        for (const Note& note : notes) {
            auto* tile = new NoteTile(
                note, [this, note] { _showNoteEditor(note); }, [this, note] { _askDelete(note); }, content);
            column->addWidget(tile);
        }
        column->addStretch(1);
    }
    QWidget* old = _scroll->takeWidget();
    auto* centred = new ContentWidth(content, 840);
    centred->setProperty("transparent", true);
    _scroll->setWidget(centred);
    if (old) old->deleteLater();
    _scroll->verticalScrollBar()->setValue(scroll);
}

void NotesScreen::_askDelete(const Note& note) {
    const AppCopy copy = AppCopyScope::of(this);
    QPointer<NotesScreen> self(this);
    const QString id = note.id();
    auto settle = [self, id] {
        if (!self) return;
        for (NoteTile* tile : self->findChildren<NoteTile*>())
            if (tile->noteId() == id) tile->settle();
    };
    askToDelete(this, QStringLiteral("note-delete-dialog"), copy.deleteNote(), copy.deleteNoteAsk(note.title()),
                QStringLiteral("note-delete-confirm"), [self, id] {
                    if (!self) return;
                    runGuarded("Deleting the note", [self, id]() -> QCoro::Task<> {
                        if (self) co_await self->_profiles.deleteNote(id);
                    });
                });
    // Any answer but Delete slides the card back.
    if (auto* dialog = findChild<QDialog*>(QStringLiteral("note-delete-dialog")))
        connect(dialog, &QDialog::rejected, this, settle);
}

void NotesScreen::_showNoteEditor(const std::optional<Note>& note) {
    PageStack* stack = PageStack::of(this);
    if (!stack) return;
    stack->push(new NoteEditorScreen(_profiles, note));
}

}  // namespace velorin
