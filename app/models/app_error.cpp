/*
 * Sorts any exception into an AppError whose kind picks the sentence shown to people, keeping
 * what() as the detail.
 */
#include "models/app_error.h"

#include <nlohmann/json.hpp>

#include "models/json_document.h"
#include "models/json_fields.h"
#include "platform/asset_bundle.h"

namespace velorin {

AppError toAppError(const std::exception& error) {
    // Checked first, so an error that already carries a kind and code is passed on unchanged, as a
    // copy.
    if (const auto* known = dynamic_cast<const AppError*>(&error)) return *known;
    const std::string detail = error.what();
    if (const auto* pref = dynamic_cast<const platform::PreferenceError*>(&error)) {
        using Reason = platform::PreferenceError::Reason;
        switch (pref->reason()) {
            case Reason::damaged:
                return AppError(ErrorKind::format, detail, pref->path());
            case Reason::readOnly:
                return AppError(ErrorKind::readOnly, detail, pref->path());
            case Reason::full:
                return AppError(ErrorKind::diskFull, detail, pref->path());
            case Reason::failed:
                // A generic failure, like any reason not listed, falls through to storage after
                // the switch; every preference error keeps its file path as the code.
                break;
        }
        return AppError(ErrorKind::storage, detail, pref->path());
    }
    // Asset and Bible text errors carry no code, so no file is named to people.
    if (dynamic_cast<const platform::AssetError*>(&error) || dynamic_cast<const BibleFormatError*>(&error))
        return AppError(ErrorKind::appFiles, detail);
    if (dynamic_cast<const RecordFormatError*>(&error) || dynamic_cast<const nlohmann::json::exception*>(&error))
        return AppError(ErrorKind::format, detail);
    return AppError(ErrorKind::other, detail);
}

}  // namespace velorin
