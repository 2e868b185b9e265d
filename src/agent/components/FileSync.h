#pragma once

#include <QString>

namespace parcelo {

// Makes everything written so far to the file system that holds `path`
// durable, in one sync (syncfs): files, their folder entries and whatever
// else is waiting there. Empty on success, else what failed, in the system's
// words. Cheaper than one fsync per file when a session has written many.
[[nodiscard]] QString SyncFileSystemOf(const QString& path);

}  // namespace parcelo
