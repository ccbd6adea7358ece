#pragma once
// The cloud version configuration as values (one release per platform, release notes, a history
// carried unread) and the policy without state that turns this build's release into an update
// decision. Pure values; any thread. Reading a document of the wrong shape throws AppError
// (ErrorKind::format).
#include <QList>
#include <QString>
#include <array>
#include <nlohmann/json.hpp>
#include <optional>

namespace velorin {

// The four platform keys, in the order every map and loop follows.
inline const std::array<QString, 4> kPlatformKeys = {QStringLiteral("android"), QStringLiteral("ios"),
                                                     QStringLiteral("macos"), QStringLiteral("windows")};

// Typed document fields as the document store gives and takes them ({"k": {"stringValue": "x"}}).
using TypedFields = nlohmann::ordered_json;

class PlatformRelease {
public:
    PlatformRelease() = default;
    PlatformRelease(QString latest, QString minimum, bool force, QString storeUrl)
        : _latest(std::move(latest)), _minimum(std::move(minimum)), _force(force), _storeUrl(std::move(storeUrl)) {}

    // Stands in for every missing platform.
    static const PlatformRelease& empty();
    // A typed value: a map gives a release, anything else the empty release; a text field of
    // another type than string or null throws.
    static PlatformRelease fromTypedValue(const nlohmann::ordered_json& value);

    const QString& latest() const { return _latest; }
    const QString& minimum() const { return _minimum; }
    bool force() const { return _force; }
    const QString& storeUrl() const { return _storeUrl; }
    // The trimmed link parses as an absolute http or https address.
    bool hasStoreLink() const;

    bool operator==(const PlatformRelease&) const = default;

private:
    QString _latest;
    QString _minimum;
    bool _force = false;
    QString _storeUrl;
};

class VersionConfig {
public:
    // Releases in platform order (missing ones are empty), notes in Mongolian, English, Korean,
    // and the history as typed map values.
    VersionConfig(QList<std::pair<QString, PlatformRelease>> releases, QString notesMn, QString notesEn,
                  QString notesKo, QList<nlohmann::ordered_json> history);

    static const VersionConfig& empty();
    // The document's fields; nothing (a missing document) gives the empty configuration.
    static VersionConfig fromFields(const std::optional<TypedFields>& fields);
    // The whole document: platforms, notes, history, with every text trimmed.
    TypedFields toFields() const;

    const QList<std::pair<QString, PlatformRelease>>& releases() const { return _releases; }
    const PlatformRelease& releaseFor(const QString& platformKey) const;
    const QString& notesMn() const { return _notesMn; }
    const QString& notesEn() const { return _notesEn; }
    const QString& notesKo() const { return _notesKo; }
    const QList<nlohmann::ordered_json>& history() const { return _history; }
    // "mn" or "ko" when those notes are not blank, else English, else Mongolian (trimmed).
    QString notesForLanguageCode(const QString& code) const;

    bool operator==(const VersionConfig&) const = default;

private:
    QList<std::pair<QString, PlatformRelease>> _releases;
    QString _notesMn;
    QString _notesEn;
    QString _notesKo;
    QList<nlohmann::ordered_json> _history;
};

enum class UpdatePrompt { none, optional, required };

struct UpdateDecision {
    UpdatePrompt prompt = UpdatePrompt::none;
    QString latest;                   // as read, not trimmed
    QString notes;                    // already chosen for the interface language
    std::optional<QString> storeUrl;  // trimmed, only for an http(s) link

    static const UpdateDecision& noPrompt();
    bool operator==(const UpdateDecision&) const = default;
};

// -1, 0 or 1 as a is older than, equal to or newer than b. Numbers per dotted position; text
// after "+" is ignored; a piece that is not an integer counts as 0; missing positions are 0.
int compareVersions(const QString& a, const QString& b);
// The text is not blank and names a version newer than `current` (this build's by default).
bool needsUpdate(const QString& version);
bool needsUpdate(const QString& version, const QString& current);
// The prompt for this build's release; a dismissed `latest` silences only optional prompts.
UpdateDecision decideUpdate(const std::optional<QString>& dismissedLatest, const QString& notes,
                            const PlatformRelease& release);
UpdateDecision decideUpdate(const std::optional<QString>& dismissedLatest, const QString& notes,
                            const PlatformRelease& release, const QString& current);
// Whether this build's platform key is one of the four (a build on another platform never checks).
bool tracksRelease();
bool tracksRelease(const QString& platformKey);

}  // namespace velorin
