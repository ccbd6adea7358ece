#pragma once
// The user's own files (preferences with their notes and photos, the window frame, the session)
// are kept from the other users of the computer: folders 0700, files 0600. Permissions are only
// ever taken away, so a file made read-only stays read-only and is handled as such by its
// reader. Any thread; nothing here throws: a folder or file that cannot be changed (another
// owner, a read-only file system) is logged once and used as it is.
#include <QString>

#include "platform/export.h"

namespace velorin::platform {

// Takes group and other access from an existing folder or file. A missing path and a symbolic
// link (whose target may be anyone's) are left alone.
VELORIN_PLATFORM_EXPORT void keepPrivate(const QString& path);

// Makes the folder when it is missing (with its parents) and keeps the folder itself private;
// false when it cannot be made.
VELORIN_PLATFORM_EXPORT bool makePrivateFolder(const QString& folder);

}  // namespace velorin::platform
