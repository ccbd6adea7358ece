#include "services/notes/note_session.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSignalBlocker>
#include <cstdio>
#include <exception>
#include <memory>

#include "models/note_rules.h"
#include "models/json_fields.h"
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

// Whether two versions of a note hold the same writing (times and ids aside).
bool sameWriting(const Note& a, const Note& b) {
    return a.title() == b.title() && a.content() == b.content() && a.spans() == b.spans() && a.ink() == b.ink() &&
           a.photos() == b.photos() && a.linkedVerses() == b.linkedVerses();
}

// The suffix of the version that a save kept as a note of its own.
const QString& keptCopySuffix() {
    static const QString suffix = QStringLiteral(" (2)");
    return suffix;
}

// A kept version holds the other editor's text exactly as it was, under its title with the
// suffix: it opens as it is stored, with no title line put in front.
NoteSheet openStored(const std::optional<Note>& note) {
    if (!note) return NoteSheet{QString(), {}};
    NoteSheet sheet = openNoteSheet(note->content(), note->spans(), note->title());
    if (sheet.body.size() > note->content().size() && note->title().endsWith(keptCopySuffix()))
        return NoteSheet{note->content(), note->spans()};
    return sheet;
}

}  // namespace

// The draft

NoteDraft::NoteDraft(ProfileService& profiles, std::optional<Note> note, QObject* parent)
    : QObject(parent), _profiles(profiles), _note(std::move(note)) {
    const NoteSheet sheet = openStored(_note);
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
    connect(&_profiles, &ProfileService::profileLeaving, this, &NoteDraft::_leaving);
    // Another editor of the same note (the note beside the passage, the full page) may store it.
    connect(&_profiles, &Observable::changed, this, &NoteDraft::_followStore);
    // The store writes on its own thread: what this draft handed it lands or comes back later.
    // (Told before the store's listeners, so the text is never reloaded from the old note.)
    // Another write (the profile list) may fail while this draft's data is still on its way:
    // then the data write's own outcome decides.
    connect(&_profiles, &ProfileService::changeNotSaved, this, [this] {
        if (_writePending && !_saving && !_profiles.isWritingChange()) _writeUndone();
    });
    connect(&_profiles, &ProfileService::changeSaved, this, [this] {
        if (_writePending) _writeLanded();
    });
    // The store has written what the editors held by now (it waits at quit); a text the disk
    // refused even then is named in the log, never quoted.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (!_writeFailed) saveQuietly();
            if (_writeFailed) _reportNotStored();
        });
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

bool NoteDraft::isDirty() const { return _writeFailed || snapshot() != _stored; }

void NoteDraft::markStored(std::optional<Note> note) {
    frameChanged();
    if (note) _note = std::move(note);
    _stored = snapshot();
    _writeFailed = false;
    _writePending = _profiles.isWritingChange();
}

void NoteDraft::whenWritten(QObject* context, std::function<void()> then) {
    if (!_writePending) {
        then();
        return;
    }
    _waiters.append(Waiter{context, std::move(then)});
}

void NoteDraft::_writeLanded() {
    _writePending = false;
    const QList<Waiter> waiters = std::exchange(_waiters, {});
    QPointer<NoteDraft> self(this);
    for (const Waiter& waiter : waiters) {
        if (waiter.context) waiter.then();
        if (!self) return;
    }
    // Another editor may have stored the note while this draft's write was on its way.
    _followStore();
}

void NoteDraft::_writeUndone() {
    _writePending = false;
    if (_note) {
        // Another change failed after this draft's own had landed.
        if (const auto stored = storedNote(_note->id()); stored && *stored == *_note) {
            _writeLanded();
            return;
        }
    }
    // The next save builds on the version the failed write replaced, so a version stored by
    // another editor meanwhile is still told apart. A new note keeps its id and is added again.
    if (_writtenOver) _note = _writtenOver;
    _writeFailed = true;
    _waiters.clear();
    frameChanged();
    emit saveEnded(SaveOutcome::failed);
}

void NoteDraft::_leaving() {
    if (!profileStillActive()) return;
    // After a failure the profile is left only once the disk has taken the text.
    const bool failedBefore = _writeFailed;
    saveQuietly();
    if (failedBefore && _writePending) _profiles.settleWrites();
    if (_writeFailed) _profiles.keepProfile();
}

void NoteDraft::_reportNotStored() const {
    const Note note = composed();
    const QString line = QStringLiteral("The text of the note \"%1\" (%2) was not stored: the disk refused it")
                             .arg(note.title(), _note ? _note->id() : QStringLiteral("new"));
    qCCritical(velorinLog).noquote() << line;
    std::fprintf(stderr, "velorin: %s\n", qPrintable(line));
}

void NoteDraft::saveAsItGoes() {
    if (!isDirty() && !_writePending) return;
    const QSignalBlocker quiet(this);
    try {
        _profiles.saveForLeavingEditor(_writePending, [this] { saveQuietly(); });
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Saving the note as its editor went failed:" << e.what();
    } catch (...) {
        qCWarning(velorinLog) << "Saving the note as its editor went failed";
    }
}

bool NoteDraft::profileStillActive() const {
    const auto& active = _profiles.activeProfile();
    return _profileId && active && active->id() == *_profileId && _profiles.profileData();
}

std::optional<Note> NoteDraft::storedNote(const QString& id) const {
    for (const Note& n : _profiles.notes())
        if (n.id() == id) return n;
    return std::nullopt;
}

bool NoteDraft::write(bool add, const Note& note) {
    if (!profileStillActive()) {
        qCWarning(velorinLog) << "Note not saved: its profile is no longer active";
        return false;
    }
    // What the disk holds under this note until the writes on their way land.
    if (!_writePending) _writtenOver = _note;
    _saving = true;
    bool kept = false;
    bool ok = true;
    if (!add && _note) {
        // Changed elsewhere since this draft loaded it: that version stays, as a note of its own.
        // (A store that kept a failed write of this very text holds no other version.)
        if (const auto stored = storedNote(note.id());
            stored && !sameWriting(*stored, *_note) && !sameWriting(*stored, note)) {
            const auto& other = *stored;
            // A retry after a failed write keeps the same copy, never a second one.
            if (!_keptCopy || !sameWriting(_keptCopy->original, other)) {
                _keptCopy = KeptCopy{other, Note(other.title() + keptCopySuffix(), other.content(),
                                                 Note::Options{.linkedVerses = other.linkedVerses(),
                                                               .spans = other.spans(),
                                                               .ink = other.ink(),
                                                               .photos = other.photos(),
                                                               .createdAt = other.createdAt(),
                                                               .updatedAt = other.updatedAt()})};
            }
            ok = runStoreChange(_profiles.updateNote(_keptCopy->copy), "Keeping the other version of the note");
            kept = ok;
        }
    }
    if (ok) ok = runStoreChange(add ? _profiles.addNote(note) : _profiles.updateNote(note), "Saving the note");
    _saving = false;
    if (!ok) _writeFailed = true;
    if (!ok && _writePending) {
        // The store went back to the disk, which has none of the writes still on their way.
        _writePending = false;
        _waiters.clear();
        if (_writtenOver) _note = _writtenOver;
        _writeFailed = true;
    }
    if (ok) _keptCopy.reset();
    if (kept && ok) emit keptBoth();
    return ok;
}

void NoteDraft::_followStore() {
    // Unsaved edits win (their save keeps both versions); a clean draft follows the store, so
    // it never writes an older copy back. While its own write is on its way, its outcome
    // decides first.
    if (_writePending) {
        if (_profiles.isWritingChange()) return;
        _writePending = false;  // the profile's data was replaced: nothing will answer
        _waiters.clear();
    }
    if (_saving || !_note || !profileStillActive() || isDirty()) return;
    const std::optional<Note> stored = storedNote(_note->id());
    if (stored && *stored == *_note) return;
    if (stored && sameWriting(*stored, *_note)) {
        _note = stored;
        return;
    }
    _note = stored;
    frameChanged();
    const NoteSheet sheet = openStored(stored);
    _body->reset(sheet.body, flattenSpans(sheet.body, sheet.spans));
    _ink = stored ? stored->ink() : std::nullopt;
    _photos = stored ? stored->photos() : QList<NotePhoto>();
    reloaded();
    _stored = snapshot();
    noteOpenedSize();
    emit changed();
}

namespace {

// The most an 80-unit title takes in stored JSON (six bytes for a control character).
constexpr qsizetype kTitleBytesBound = 80 * 6;
// The most one span takes, with its comma, at the widest numbers ("fontSize" at its longest).
constexpr qsizetype kSpanBytesBound = 128;

// A span's stored bytes with its positions at six digits, the most a note within the limit
// has; what typing shifts does not change it.
qsizetype spanBytesBound(const NoteSpan& span) {
    qsizetype bytes = 42 + (span.underline() ? 4 : 5);  // {"start":,"end":,"underline":} and digits
    if (span.colorValue()) bytes += 14 + QByteArray::number(static_cast<qlonglong>(*span.colorValue())).size();
    if (span.fontSize()) bytes += 12 + 25;
    return bytes + 1;  // the comma
}

qsizetype replacedBytes(const QString& replaced) {
    // A selection's text carries paragraph separators where the note has "\n".
    QString text = replaced;
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return jsonStringBytes(text);
}

// The end of the first line with text, before which alone an edit can change the title, and
// the title's stored bytes. Costs as much as the text up to that line's end.
struct TitleLine {
    qsizetype end = 0;
    qsizetype bytes = 0;
};
TitleLine titleLine(const QString& text) {
    qsizetype begin = 0;
    while (begin <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), begin);
        if (end < 0) end = text.size();
        const QStringView line = QStringView(text).mid(begin, end - begin);
        if (!trimmedText(line).isEmpty()) return {end, jsonStringBytes(firstLineTitle(line.toString()))};
        begin = end + 1;
    }
    return {text.size(), jsonStringBytes(firstLineTitle(QString()))};
}

}  // namespace

qsizetype NoteDraft::storedBytesBound() const {
    if (_frameBytes < 0) {
        JsonWriter writer;
        composed().copyWith(QString(), QString(), {}).writeJson(writer);
        _frameBytes = static_cast<qsizetype>(writer.text().size()) + contentReserve();
    }
    qsizetype spans = 0;
    for (const NoteSpan& span : _body->spans()) spans += spanBytesBound(span);
    return _frameBytes + titleLine(_body->text()).bytes + _body->storedTextBytes() + spans;
}

NoteDraft::InsertFit NoteDraft::checkInsert(const QString& inserted, const QString& replaced, qsizetype moreBytes,
                                            int where) const {
    const qsizetype added = jsonStringBytes(inserted) + moreBytes;
    const int selected = std::max(_body->selectionStart(), 0);
    const int at = where >= 0 ? where : selected;
    qsizetype reserve = 0;
    // An edit in the title's line (taking text out or putting it in) may make the title longer.
    if (const TitleLine title = titleLine(_body->text()); std::min(at, selected) <= title.end)
        reserve += kTitleBytesBound - title.bytes;
    // Styled typing adds a span; text put inside a span splits it in two.
    const NoteStyle& typing = _body->typingStyle();
    const QList<NoteSpan>& spans = _body->spans();
    if (typing.underline || typing.colorValue ||
        std::any_of(spans.begin(), spans.end(), [at](const NoteSpan& s) { return s.start() < at && at < s.end(); }))
        reserve += kSpanBytesBound;
    if (_admits(storedBytesBound() - replacedBytes(replaced) + added + reserve)) return InsertFit::fits;
    const qsizetype emptyNote = _frameBytes + kTitleBytesBound + kSpanBytesBound;
    return emptyNote + added > kMaxNoteBytes ? InsertFit::tooLong : InsertFit::noteFull;
}

bool NoteDraft::_admits(qsizetype after) const { return after <= kMaxNoteBytes || after <= storedBytesBound(); }

bool NoteDraft::keepsHistoryStep(qsizetype before, qsizetype after, bool undo) const {
    if (after <= kMaxNoteBytes || after <= before) return true;
    // Text taken back returns the note at most to the size it had when opened; past the limit
    // only when it was opened so.
    return undo && after <= _openedBytes;
}

qsizetype NoteDraft::_boundWith(std::optional<Handwriting> ink, QList<NotePhoto> photos) {
    std::swap(_ink, ink);
    std::swap(_photos, photos);
    const qsizetype frame = _frameBytes;
    _frameBytes = -1;
    const qsizetype bound = storedBytesBound();
    std::swap(_ink, ink);
    std::swap(_photos, photos);
    _frameBytes = frame;
    return bound;
}

NoteDraft::PhotoOutcome NoteDraft::addPhoto(const QByteArray& bytes) {
    if (bytes.size() > kMaxPhotoBytes) return PhotoOutcome::tooBig;
    QString id = QString::number(uniqueMicrosecondsNow());
    // Two photos added within one microsecond still get their own ids.
    while (std::any_of(_photos.begin(), _photos.end(), [&](const NotePhoto& p) { return p.id() == id; }))
        id = QString::number(id.toLongLong() + 1);
    const NotePhoto photo(id, 0.08, 0.25 + 0.55 * static_cast<double>(_photos.size()), 0.7, 0.5,
                          QString::fromLatin1(bytes.toBase64()));
    QList<NotePhoto> photos = _photos;
    photos.append(photo);
    if (!setPhotos(std::move(photos))) return PhotoOutcome::noteFull;
    return PhotoOutcome::added;
}

void NoteDraft::setTool(NoteTool tool) {
    if (tool == _tool) return;
    _tool = tool;
    emit changed();
}

qsizetype NoteDraft::_spanBytesChange(const QList<NoteSpan>& spans) const {
    qsizetype change = 0;
    for (const NoteSpan& span : _body->spans()) change -= spanBytesBound(span);
    for (const NoteSpan& span : spans) change += spanBytesBound(span);
    return change;
}

std::function<bool(const QList<NoteSpan>&)> NoteDraft::_spansAdmitted() const {
    return [this](const QList<NoteSpan>& spans) { return _admits(storedBytesBound() + _spanBytesChange(spans)); };
}

NoteDraft::InsertFit NoteDraft::checkMove(int start, int end, int to) const {
    const QString& text = _body->text();
    qsizetype after = storedBytesBound() + _spanBytesChange(moveSpans(text, _body->spans(), start, end, to));
    // Text going into or out of the title's line may make the title longer.
    if (const TitleLine title = titleLine(text); std::min(start, to) <= title.end)
        after += kTitleBytesBound - title.bytes;
    return _admits(after) ? InsertFit::fits : InsertFit::noteFull;
}

bool NoteDraft::underlineAction() {
    const int start = _body->selectionStart();
    const int end = _body->selectionEnd();
    bool applied = true;
    if (start >= 0 && end >= 0 && start != end) {
        applied = _body->applyToSelection(!rangeIsUnderlined(_body->spans(), start, end), std::nullopt, false,
                                          _spansAdmitted());
    } else {
        // Without a range the button always turns the typing underline on.
        _body->applyToSelection(true, std::nullopt);
    }
    if (applied) emit edited();
    return applied;
}

bool NoteDraft::colorAction(std::optional<ColorValue> color) {
    if (!_body->applyToSelection(std::nullopt, color, !color, _spansAdmitted())) return false;
    if (color) _inkColor = *color;
    emit changed();
    emit edited();
    return true;
}

bool NoteDraft::setInk(const Handwriting& ink) {
    std::optional<Handwriting> next = ink.isEmpty() ? std::nullopt : std::optional<Handwriting>(ink);
    if (!_admits(_boundWith(next, _photos))) return false;
    _ink = std::move(next);
    frameChanged();
    emit changed();
    emit edited();
    return true;
}

bool NoteDraft::setPhotos(QList<NotePhoto> photos) {
    if (!_admits(_boundWith(_ink, photos))) return false;
    _photos = std::move(photos);
    frameChanged();
    emit changed();
    emit edited();
    return true;
}

// The full-page editor

NoteEditorSession::NoteEditorSession(ProfileService& profiles, std::optional<Note> note, QObject* parent)
    : NoteDraft(profiles, note, parent), _opened(std::move(note)) {
    // A crash or a power cut loses at most the last second of writing.
    connect(this, &NoteDraft::edited, this, [this] { _timer.start([this] { save(true); }); });
    noteOpenedSize();
}

NoteEditorSession::~NoteEditorSession() { saveAsItGoes(); }

Note NoteEditorSession::composed() const {
    const QString text = _body->text();
    return build(text, normalizeSpans(text, _body->spans()));
}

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
    _timer.cancel();
    if (_deleted) return SaveOutcome::unchanged;
    const QString text = _body->text();
    if (_note && !isDirty()) {
        emit saveEnded(SaveOutcome::unchanged);
        return SaveOutcome::unchanged;
    }
    if (isBlank(text) && !hasInk() && _photos.isEmpty()) {
        _writeFailed = false;  // nothing is left that a failed write could lose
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
    noteOpenedSize();
}

NoteCompanionSession::~NoteCompanionSession() { saveAsItGoes(); }

void NoteCompanionSession::setPassage(QString bookId, int chapter, QString chapterTitle) {
    _bookId = std::move(bookId);
    _chapter = chapter;
    _chapterTitle = std::move(chapterTitle);
    frameChanged();
}

qsizetype NoteCompanionSession::contentReserve() const {
    // A blank text is stored as the chapter title.
    return jsonStringBytes(_chapterTitle);
}

void NoteCompanionSession::_scheduleSave() {
    _timer.start([this] { persist(); });
}

Note NoteCompanionSession::composed() const {
    const QString text = _body->text();
    const bool inkCounts = _ink && !_ink->isEmpty();
    const QString content = isBlank(text) ? _chapterTitle : text;
    const QString title = firstLineTitle(content);
    const QList<NoteSpan> spans = normalizeSpans(content, _body->spans());
    QList<VerseReference> linked = _linked;
    if (linked.isEmpty()) linked.append(VerseReference(_bookId, _chapter, QStringLiteral("1")));
    const std::optional<Handwriting> ink = inkCounts ? _ink : std::nullopt;
    return _note ? _note->copyWith(title, content, spans, Change<Handwriting>(ink), linked, _photos)
                 : Note(title, content,
                        Note::Options{.linkedVerses = linked, .spans = spans, .ink = ink, .photos = _photos});
}

SaveOutcome NoteCompanionSession::persist() {
    _timer.cancel();
    if (!isDirty()) return SaveOutcome::unchanged;
    const QString text = _body->text();
    const bool inkCounts = _ink && !_ink->isEmpty();
    if (!_note && isBlank(text) && !inkCounts && _photos.isEmpty()) {
        _writeFailed = false;  // nothing is left that a failed write could lose
        return SaveOutcome::blank;
    }
    const Note note = composed();
    _linked = *note.linkedVerses();
    frameChanged();
    if (!write(!_note, note)) {
        emit saveEnded(SaveOutcome::failed);
        return SaveOutcome::failed;
    }
    markStored(note);
    emit saveEnded(SaveOutcome::saved);
    return SaveOutcome::saved;
}

NoteDraft::InsertFit NoteCompanionSession::insertBlock(const QString& block, const VerseReference& reference) {
    const QString& text = _body->text();
    const int length = static_cast<int>(text.size());
    const int end = _body->selectionEnd();
    const int caret = end < 0 ? length : std::clamp(end, 0, length);
    const bool lineStart = caret == 0 || text[caret - 1] == QLatin1Char('\n');
    const QString inserted = (lineStart ? QString() : QStringLiteral("\n")) + block + QLatin1Char('\n');
    // The verse's link counts as well.
    const qsizetype link = static_cast<qsizetype>(reference.toJson().dump().size()) + 1;
    const InsertFit fit = checkInsert(inserted, QString(), link);
    if (fit != InsertFit::fits) return fit;
    _body->replace(caret, caret, inserted, caret + static_cast<int>(inserted.size()));
    const bool linked =
        std::any_of(_linked.begin(), _linked.end(), [&](const VerseReference& r) { return r.id() == reference.id(); });
    if (!linked) {
        _linked.append(reference);
        frameChanged();
    }
    emit changed();
    _scheduleSave();
    return InsertFit::fits;
}

void NoteCompanionSession::reloaded() {
    frameChanged();
    _linked = _note && _note->linkedVerses() ? *_note->linkedVerses() : QList<VerseReference>();
}

}  // namespace velorin
