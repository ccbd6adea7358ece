#include "services/notes/note_session.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <exception>
#include <memory>

#include "models/note_rules.h"
#include "models/text_util.h"
#include "platform/log.h"
#include "services/notes/note_text_controller.h"
#include "services/profile_service.h"

namespace velorin {

namespace {

bool isBlank(const QString& text) { return trimmedText(text).isEmpty(); }

std::optional<Handwriting> nonEmpty(const std::optional<Handwriting>& ink) {
    if (!ink || ink->isEmpty()) return std::nullopt;
    return ink;
}

// Runs a change of the profile store. Its changes take effect before it first waits, so the
// store holds them when this returns; a failure of the write is caught here.
bool runStoreChange(QCoro::Task<> task, const char* what) {
    struct State {
        bool done = false;
        QString error;
    };
    auto state = std::make_shared<State>();
    [](QCoro::Task<> task, std::shared_ptr<State> state) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const std::exception& e) {
            state->error = QString::fromUtf8(e.what());
            if (state->error.isEmpty()) state->error = QStringLiteral("unknown error");
        } catch (...) {
            state->error = QStringLiteral("unknown error");
        }
        state->done = true;
    }(std::move(task), state);
    if (!state->error.isEmpty()) {
        qCWarning(velorinLog).noquote() << what << "failed:" << state->error;
        return false;
    }
    return true;
}

}  // namespace

// The draft

NoteDraft::NoteDraft(ProfileService& profiles, std::optional<Note> note, QObject* parent)
    : QObject(parent), _profiles(profiles), _note(std::move(note)) {
    const NoteSheet sheet = _note ? openNoteSheet(_note->content(), _note->spans(), _note->title())
                                  : openNoteSheet(QString(), {}, QString());
    // Overlapping stored spans would style a character twice.
    _body = new NoteTextController(sheet.body, flattenSpans(sheet.body, sheet.spans), this);
    if (_note) {
        _ink = _note->ink();
        _photos = _note->photos();
    }
    if (const auto& active = _profiles.activeProfile()) _profileId = active->id();
    _stored = Snapshot{sheet.body, normalizeSpans(sheet.body, _body->spans()), nonEmpty(_ink), _photos, {}};

    connect(_body, &NoteTextController::textChanged, this, [this] {
        emit changed();
        emit edited();
    });
    connect(_body, &NoteTextController::stylesChanged, this, &NoteDraft::changed);
    // Every way out writes what the draft holds.
    connect(&_profiles, &ProfileService::profileLeaving, this, [this] { saveQuietly(); });
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { saveQuietly(); });
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive) saveQuietly();
        });
    }
}

NoteDraft::~NoteDraft() = default;

NoteDraft::Snapshot NoteDraft::snapshot() const {
    return Snapshot{_body->text(), normalizeSpans(_body->text(), _body->spans()), nonEmpty(_ink), _photos, linkedNow()};
}

bool NoteDraft::isDirty() const { return snapshot() != _stored; }

void NoteDraft::markStored(std::optional<Note> note) {
    if (note) _note = std::move(note);
    _stored = snapshot();
}

bool NoteDraft::profileStillActive() const {
    const auto& active = _profiles.activeProfile();
    return _profileId && active && active->id() == *_profileId && _profiles.profileData();
}

bool NoteDraft::write(bool add, const Note& note) {
    if (!profileStillActive()) {
        qCWarning(velorinLog) << "Note not saved: its profile is no longer active";
        return false;
    }
    return runStoreChange(add ? _profiles.addNote(note) : _profiles.updateNote(note), "Saving the note");
}

void NoteDraft::setTool(NoteTool tool) {
    if (tool == _tool) return;
    _tool = tool;
    emit changed();
}

void NoteDraft::underlineAction() {
    const int start = _body->selectionStart();
    const int end = _body->selectionEnd();
    if (start >= 0 && end >= 0 && start != end) {
        _body->applyToSelection(!rangeIsUnderlined(_body->spans(), start, end), std::nullopt);
    } else {
        // Without a range the button always turns the typing underline on.
        _body->applyToSelection(true, std::nullopt);
    }
    emit edited();
}

void NoteDraft::colorAction(std::optional<ColorValue> color) {
    if (color) {
        _inkColor = *color;
        _body->applyToSelection(std::nullopt, color);
    } else {
        _body->applyToSelection(std::nullopt, std::nullopt, true);
    }
    emit changed();
    emit edited();
}

void NoteDraft::setInk(const Handwriting& ink) {
    _ink = ink.isEmpty() ? std::nullopt : std::optional<Handwriting>(ink);
    emit changed();
    emit edited();
}

void NoteDraft::setPhotos(QList<NotePhoto> photos) {
    _photos = std::move(photos);
    emit changed();
    emit edited();
}

// The full-page editor

NoteEditorSession::NoteEditorSession(ProfileService& profiles, std::optional<Note> note, QObject* parent)
    : NoteDraft(profiles, note, parent), _opened(std::move(note)) {}

Note NoteEditorSession::build(const QString& text, const QList<NoteSpan>& spans) const {
    const QString title = firstLineTitle(text);
    const std::optional<Handwriting> ink = hasInk() ? _ink : std::nullopt;
    if (!_note) return Note(title, text, Note::Options{.spans = spans, .ink = ink, .photos = _photos});
    return _note->copyWith(title, text, spans, Change<Handwriting>(ink), std::nullopt, _photos);
}

SaveOutcome NoteEditorSession::store(const Note& note, bool add) {
    if (!write(add, note)) {
        emit saveEnded(SaveOutcome::failed);
        return SaveOutcome::failed;
    }
    markStored(note);
    emit saveEnded(SaveOutcome::saved);
    return SaveOutcome::saved;
}

SaveOutcome NoteEditorSession::save(bool quiet) {
    if (_deleted) return SaveOutcome::unchanged;
    const QString text = _body->text();
    if (_note && !isDirty()) {
        emit saveEnded(SaveOutcome::unchanged);
        return SaveOutcome::unchanged;
    }
    if (isBlank(text) && !hasInk() && _photos.isEmpty()) {
        if (!quiet) emit saveEnded(SaveOutcome::blank);
        return SaveOutcome::blank;
    }
    const QList<NoteSpan> spans = normalizeSpans(text, _body->spans());
    return store(build(text, spans), !_note);
}

std::optional<NoteEditorSession::BiblePlace> NoteEditorSession::saveForBible() {
    if (!_note || isDirty()) {
        const QString text = _body->text();
        if (store(build(text, normalizeSpans(text, _body->spans())), !_note) == SaveOutcome::failed)
            return std::nullopt;
    }
    BiblePlace place{*_note, QStringLiteral("gen"), 1};
    const auto& linked = _note->linkedVerses();
    if (linked && !linked->isEmpty()) {
        place.bookId = linked->first().bookId();
        place.chapter = linked->first().chapter();
    } else if (const auto& data = _profiles.profileData(); data && data->lastPosition()) {
        place.bookId = data->lastPosition()->bookId();
        place.chapter = data->lastPosition()->chapter();
    }
    return place;
}

NoteEditorSession::PhotoOutcome NoteEditorSession::addPhoto(const QByteArray& bytes) {
    if (bytes.size() > kMaxPhotoBytes) return PhotoOutcome::tooBig;
    QString id = QString::number(uniqueMicrosecondsNow());
    // Two photos added within one microsecond still get their own ids.
    while (std::any_of(_photos.begin(), _photos.end(), [&](const NotePhoto& p) { return p.id() == id; }))
        id = QString::number(id.toLongLong() + 1);
    const NotePhoto photo(id, 0.08, 0.25 + 0.55 * static_cast<double>(_photos.size()), 0.7, 0.5,
                          QString::fromLatin1(bytes.toBase64()));
    QList<NotePhoto> photos = _photos;
    photos.append(photo);
    const QString text = _body->text();
    const QList<NotePhoto> before = _photos;
    _photos = photos;
    const auto storedSize = build(text, normalizeSpans(text, _body->spans())).toJson().dump().size();
    _photos = before;
    if (static_cast<qsizetype>(storedSize) > kMaxNoteBytes) return PhotoOutcome::noteFull;
    setPhotos(std::move(photos));
    return PhotoOutcome::added;
}

QString NoteEditorSession::sheetText(const AppCopy& copy) const {
    const QString trimmed = trimmedText(_body->text());
    if (!trimmed.isEmpty()) return trimmed;
    return hasInk() ? copy.handwriting() : copy.notes();
}

bool NoteEditorSession::deleteNote() {
    if (!_opened) return false;
    if (!profileStillActive()) return false;
    if (!runStoreChange(_profiles.deleteNote(_opened->id()), "Deleting the note")) return false;
    _deleted = true;
    return true;
}

// The note beside the passage

std::optional<Note> noteForPassage(const ProfileService& profiles, const QString& bookId, int chapter) {
    std::optional<Note> found;
    for (const Note& note : profiles.notes()) {
        const auto& linked = note.linkedVerses();
        if (!linked) continue;
        const bool qualifies = std::any_of(linked->begin(), linked->end(), [&](const VerseReference& r) {
            return r.bookId() == bookId && r.chapter() == chapter;
        });
        if (qualifies &&
            (!found || found->updatedAt().microsecondsSinceEpoch() < note.updatedAt().microsecondsSinceEpoch()))
            found = note;
    }
    return found;
}

NoteCompanionSession::NoteCompanionSession(ProfileService& profiles, QString bookId, int chapter, QString chapterTitle,
                                           std::optional<Note> note, QObject* parent)
    : NoteDraft(profiles, note, parent),
      _bookId(std::move(bookId)),
      _chapter(chapter),
      _chapterTitle(std::move(chapterTitle)) {
    if (_note && _note->linkedVerses()) _linked = *_note->linkedVerses();
    _stored.linked = _linked;
    connect(this, &NoteDraft::edited, this, &NoteCompanionSession::_scheduleSave);
    connect(&_profiles, &Observable::changed, this, &NoteCompanionSession::_reloadFromStore);
}

NoteCompanionSession::~NoteCompanionSession() {
    _timer.cancel();
    if (isDirty()) persist();
}

void NoteCompanionSession::setPassage(QString bookId, int chapter, QString chapterTitle) {
    _bookId = std::move(bookId);
    _chapter = chapter;
    _chapterTitle = std::move(chapterTitle);
}

void NoteCompanionSession::_scheduleSave() {
    _timer.start([this] { persist(); });
}

SaveOutcome NoteCompanionSession::persist() {
    _timer.cancel();
    if (!isDirty()) return SaveOutcome::unchanged;
    const QString text = _body->text();
    const bool inkCounts = _ink && !_ink->isEmpty();
    if (!_note && isBlank(text) && !inkCounts) return SaveOutcome::blank;

    const QString content = isBlank(text) ? _chapterTitle : text;
    const QString title = firstLineTitle(content);
    const QList<NoteSpan> spans = normalizeSpans(content, _body->spans());
    if (_linked.isEmpty()) _linked.append(VerseReference(_bookId, _chapter, QStringLiteral("1")));
    const std::optional<Handwriting> ink = inkCounts ? _ink : std::nullopt;
    const Note note = _note ? _note->copyWith(title, content, spans, Change<Handwriting>(ink), _linked)
                            : Note(title, content, Note::Options{.linkedVerses = _linked, .spans = spans, .ink = ink});
    _saving = true;
    const bool ok = write(!_note, note);
    _saving = false;
    if (!ok) {
        emit saveEnded(SaveOutcome::failed);
        return SaveOutcome::failed;
    }
    markStored(note);
    emit saveEnded(SaveOutcome::saved);
    return SaveOutcome::saved;
}

void NoteCompanionSession::insertBlock(const QString& block, const VerseReference& reference) {
    const QString text = _body->text();
    const int length = static_cast<int>(text.size());
    const int end = _body->selectionEnd();
    const int caret = end < 0 ? length : std::clamp(end, 0, length);
    const QString before = text.left(caret);
    const QString lead = before.isEmpty() || before.endsWith(QLatin1Char('\n')) ? QString() : QStringLiteral("\n");
    const QString inserted = lead + block + QLatin1Char('\n');
    _body->replace(caret, caret, inserted, caret + static_cast<int>(inserted.size()));
    const bool linked =
        std::any_of(_linked.begin(), _linked.end(), [&](const VerseReference& r) { return r.id() == reference.id(); });
    if (!linked) _linked.append(reference);
    emit changed();
    _scheduleSave();
}

void NoteCompanionSession::_reloadFromStore() {
    // Unsaved edits win; a clean pane follows the store so it never writes an older copy back.
    if (_saving || !_note || !profileStillActive() || isDirty()) return;
    std::optional<Note> stored;
    for (const Note& n : _profiles.notes())
        if (n.id() == _note->id()) stored = n;
    if (stored && *stored == *_note) return;
    _note = stored;
    const NoteSheet sheet =
        stored ? openNoteSheet(stored->content(), stored->spans(), stored->title()) : NoteSheet{QString(), {}};
    _body->reset(sheet.body, flattenSpans(sheet.body, sheet.spans));
    _ink = stored ? stored->ink() : std::nullopt;
    _photos = stored ? stored->photos() : QList<NotePhoto>();
    _linked = stored && stored->linkedVerses() ? *stored->linkedVerses() : QList<VerseReference>();
    _stored = snapshot();
    emit changed();
}

}  // namespace velorin
