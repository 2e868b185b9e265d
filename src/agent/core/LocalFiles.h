#pragma once

#include "common/status/Status.h"

#include <QString>

namespace parcelo {

// `path` trimmed, with "/" appended unless it is empty or already ends in "/" or "\".
// Local folders and remote FTP folders both use "/" here.
[[nodiscard]] QString AddTrailingSlash(const QString& path);
// The local form of AddTrailingSlash: local paths use "/" on this platform.
[[nodiscard]] QString AddTrailingBackslash(const QString& path);
// The part after the last "/", the whole text when there is none.
[[nodiscard]] QString FileNameFromLocalPath(const QString& path);

// Deletes the file at `path` when there is one. `existed` tells whether there
// was; a file that exists and cannot be deleted (a read-only folder, say) is a
// failure with the reason.
struct DeleteResult {
    bool existed = false;
    Status status;
};
[[nodiscard]] DeleteResult DeleteFileIfExists(const QString& path);

}  // namespace parcelo
