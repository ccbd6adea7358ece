#pragma once
// The outcomes that the sync service gives its callers: values, never failures.
#include <QString>
#include <optional>

namespace velorin {

// The outcome of a restore, pull or push.
struct SyncResult {
    bool success = false;
    std::optional<QString> message;

    static SyncResult ok() { return SyncResult{true, std::nullopt}; }
    static SyncResult failed(QString message) { return SyncResult{false, std::move(message)}; }
    bool operator==(const SyncResult&) const = default;
};

// The outcome of a link. `copyContinues`: the profile is linked, and the copy of its data did not
// end within the status's patience; it goes on in the background.
struct LinkResult {
    bool success = false;
    std::optional<QString> message;
    bool copyContinues = false;

    static LinkResult ok() { return LinkResult{true, std::nullopt, false}; }
    static LinkResult copying() { return LinkResult{true, std::nullopt, true}; }
    static LinkResult failed(QString message) { return LinkResult{false, std::move(message), false}; }
    bool operator==(const LinkResult&) const = default;
};

}  // namespace velorin
