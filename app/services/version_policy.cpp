/*
 * Converts the version document between typed JSON fields ({"mapValue": {"fields": ...}},
 * {"stringValue": ...}) and PlatformRelease and VersionConfig values, then decides from them
 * whether this build should prompt for an update. Reading is lenient about shape: a missing or
 * non-map value gives an empty release or empty notes. A text field of the wrong type throws
 * AppError. Version strings are compared numerically piece by piece, and decideUpdate combines
 * those comparisons with the force flag and the version the reader dismissed.
 */
#include "services/version_policy.h"

#include <QUrl>
#include <limits>

#include "build_settings.h"
#include "models/app_error.h"

namespace velorin {

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void wrongType(const char* what) {
    throw AppError(ErrorKind::format, std::string("version document: ") + what);
}

// The fields of a typed map value, or nothing when the value is not a map.
const Json* mapFields(const Json& value) {
    if (!value.is_object()) return nullptr;
    const auto map = value.find("mapValue");
    if (map == value.end() || !map->is_object()) return nullptr;
    static const Json noFields = Json::object();
    const auto fields = map->find("fields");
    if (fields == map->end()) return &noFields;
    return fields->is_object() ? &*fields : nullptr;
}

// A string field: absent or null reads as empty; any other type fails the read.
QString textField(const Json& fields, const char* key) {
    const auto it = fields.find(key);
    // A field that is present but not an object also reads as empty. Only an object lacking a
    // string "stringValue" throws.
    if (it == fields.end() || !it->is_object() || it->contains("nullValue")) return {};
    const auto text = it->find("stringValue");
    if (text == it->end() || !text->is_string()) wrongType(key);
    return QString::fromStdString(text->get<std::string>());
}

// Trims on write, so saved texts never carry surrounding blanks.
Json typedString(const QString& text) { return Json{{"stringValue", text.trimmed().toStdString()}}; }

Json typedMap(Json fields) { return Json{{"mapValue", Json{{"fields", std::move(fields)}}}}; }

// One dotted position: blanks around, an optional minus, decimal digits that fit in 64 bits.
qint64 versionPiece(QStringView piece) {
    bool ok = false;
    const QStringView trimmed = piece.trimmed();
    // "+3" and blanks give 0, and "-2" gives -2. "1a" gives 0 through the digit loop, and a value
    // beyond 64 bits fails toLongLong and gives 0.
    if (trimmed.isEmpty() || trimmed.startsWith(u'+')) return 0;
    for (qsizetype i = trimmed.startsWith(u'-') ? 1 : 0; i < trimmed.size(); ++i)
        if (trimmed[i] < u'0' || trimmed[i] > u'9') return 0;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    return ok ? value : 0;
}

QList<qint64> versionNumbers(const QString& text) {
    const qsizetype plus = text.indexOf(u'+');
    // Text after the first "+" is cut off, so "1.2.3+45" gives [1, 2, 3]. A blank head gives [0],
    // and an empty piece, as in "1..2", gives 0.
    const QString head = (plus < 0 ? text : text.left(plus)).trimmed();
    if (head.isEmpty()) return {0};
    QList<qint64> numbers;
    for (const QStringView piece : QStringView(head).split(u'.')) numbers.append(versionPiece(piece));
    return numbers;
}

}  // namespace

// PlatformRelease

const PlatformRelease& PlatformRelease::empty() {
    static const PlatformRelease release;
    return release;
}

PlatformRelease PlatformRelease::fromTypedValue(const Json& value) {
    const Json* fields = mapFields(value);
    if (!fields) return empty();
    bool force = false;
    // force is true only for a JSON boolean true under "booleanValue"; any other shape leaves it
    // false.
    if (const auto it = fields->find("force"); it != fields->end() && it->is_object()) {
        const auto flag = it->find("booleanValue");
        force = flag != it->end() && flag->is_boolean() && flag->get<bool>();
    }
    return PlatformRelease(textField(*fields, "latest"), textField(*fields, "minimum"), force,
                           textField(*fields, "storeUrl"));
}

bool PlatformRelease::hasStoreLink() const {
    const QUrl url(_storeUrl.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// VersionConfig

VersionConfig::VersionConfig(QList<std::pair<QString, PlatformRelease>> releases, QString notesMn, QString notesEn,
                             QString notesKo, QList<Json> history)
    : _notesMn(std::move(notesMn)),
      _notesEn(std::move(notesEn)),
      _notesKo(std::move(notesKo)),
      _history(std::move(history)) {
    // Always the four platforms, in their order.
    for (const QString& key : kPlatformKeys) {
        PlatformRelease release = PlatformRelease::empty();
        // The pairs are scanned to the end, so the last one for a key wins. Keys outside
        // kPlatformKeys are dropped.
        for (const auto& [k, r] : releases)
            if (k == key) release = r;
        _releases.append({key, release});
    }
}

const VersionConfig& VersionConfig::empty() {
    static const VersionConfig config({}, {}, {}, {}, {});
    return config;
}

VersionConfig VersionConfig::fromFields(const std::optional<TypedFields>& document) {
    if (!document || !document->is_object()) return empty();
    const Json& top = *document;
    QList<std::pair<QString, PlatformRelease>> releases;
    // An absent or non-map platforms value leaves every platform empty. A platform entry that is
    // not a map also becomes the empty release, through fromTypedValue.
    const Json* platforms = top.contains("platforms") ? mapFields(top["platforms"]) : nullptr;
    for (const QString& key : kPlatformKeys) {
        const std::string name = key.toStdString();
        const bool present = platforms && platforms->contains(name);
        releases.append(
            {key, present ? PlatformRelease::fromTypedValue((*platforms)[name]) : PlatformRelease::empty()});
    }
    const Json* notes = top.contains("notes") ? mapFields(top["notes"]) : nullptr;
    const auto note = [&](const char* key) { return notes ? textField(*notes, key) : QString(); };
    QList<Json> history;
    if (const auto it = top.find("history"); it != top.end() && it->is_object()) {
        const auto array = it->find("arrayValue");
        if (array != it->end() && array->is_object()) {
            const auto values = array->find("values");
            if (values != array->end() && values->is_array())
                for (const Json& element : *values)
                    if (mapFields(element)) history.append(element);
        }
    }
    return VersionConfig(std::move(releases), note("mn"), note("en"), note("ko"), std::move(history));
}

TypedFields VersionConfig::toFields() const {
    Json platforms = Json::object();
    for (const auto& [key, release] : _releases) {
        // All four platforms are written, empty ones included, so the saved document always has
        // the full platforms map.
        platforms[key.toStdString()] = typedMap(Json{{"latest", typedString(release.latest())},
                                                     {"minimum", typedString(release.minimum())},
                                                     {"force", Json{{"booleanValue", release.force()}}},
                                                     {"storeUrl", typedString(release.storeUrl())}});
    }
    Json history = Json::array();
    for (const Json& element : _history) history.push_back(element);
    return Json{
        {"platforms", typedMap(std::move(platforms))},
        {"notes",
         typedMap(Json{{"mn", typedString(_notesMn)}, {"en", typedString(_notesEn)}, {"ko", typedString(_notesKo)}})},
        {"history", Json{{"arrayValue", Json{{"values", std::move(history)}}}}}};
}

const PlatformRelease& VersionConfig::releaseFor(const QString& platformKey) const {
    for (const auto& [key, release] : _releases)
        if (key == platformKey) return release;
    // Any key outside kPlatformKeys gives the empty release.
    return PlatformRelease::empty();
}

QString VersionConfig::notesForLanguageCode(const QString& code) const {
    // Any other code, "en" included, goes straight to the English notes. For example, "ko" with
    // blank Korean notes returns English, and blank English returns Mongolian, which may itself be
    // empty.
    if (code == QLatin1String("mn") && !_notesMn.trimmed().isEmpty()) return _notesMn.trimmed();
    if (code == QLatin1String("ko") && !_notesKo.trimmed().isEmpty()) return _notesKo.trimmed();
    if (!_notesEn.trimmed().isEmpty()) return _notesEn.trimmed();
    return _notesMn.trimmed();
}

// Policy

const UpdateDecision& UpdateDecision::noPrompt() {
    static const UpdateDecision decision;
    return decision;
}

int compareVersions(const QString& a, const QString& b) {
    const QList<qint64> left = versionNumbers(a);
    const QList<qint64> right = versionNumbers(b);
    // The shorter list is padded with 0, so "1.2" equals "1.2.0". Pieces compare as numbers, so
    // "1.10" is newer than "1.9".
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 x = i < left.size() ? left[i] : 0;
        const qint64 y = i < right.size() ? right[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool needsUpdate(const QString& version, const QString& current) {
    // A blank version never asks for an update, whatever current is.
    return !version.trimmed().isEmpty() && compareVersions(current, version) < 0;
}

bool needsUpdate(const QString& version) { return needsUpdate(version, settings::appVersion); }

UpdateDecision decideUpdate(const std::optional<QString>& dismissedLatest, const QString& notes,
                            const PlatformRelease& release, const QString& current) {
    const bool minimumNeeded = needsUpdate(release.minimum(), current);
    const bool latestNeeded = needsUpdate(release.latest(), current);
    // force alone never prompts; it takes effect only when minimum or latest is newer than
    // current.
    if (!minimumNeeded && !latestNeeded) return UpdateDecision::noPrompt();
    const std::optional<QString> link =
        release.hasStoreLink() ? std::optional<QString>(release.storeUrl().trimmed()) : std::nullopt;
    // With current 1.4.0, minimum 1.5 and latest 1.6, minimumNeeded is true, so the prompt is
    // required and the dismissed version is not consulted.
    if (minimumNeeded || release.force()) return UpdateDecision{UpdatePrompt::required, release.latest(), notes, link};
    // With current 1.5.2, minimum 1.5 and latest 1.6, a dismissed 1.6 or newer silences the
    // prompt, while a dismissed 1.5.9 still gives an optional one.
    if (dismissedLatest && !dismissedLatest->isEmpty() && compareVersions(*dismissedLatest, release.latest()) >= 0)
        return UpdateDecision::noPrompt();
    return UpdateDecision{UpdatePrompt::optional, release.latest(), notes, link};
}

UpdateDecision decideUpdate(const std::optional<QString>& dismissedLatest, const QString& notes,
                            const PlatformRelease& release) {
    return decideUpdate(dismissedLatest, notes, release, settings::appVersion);
}

bool tracksRelease(const QString& platformKey) {
    // The match is exact and case-sensitive.
    return std::find(kPlatformKeys.begin(), kPlatformKeys.end(), platformKey) != kPlatformKeys.end();
}

bool tracksRelease() { return tracksRelease(settings::platformKey); }

}  // namespace velorin
