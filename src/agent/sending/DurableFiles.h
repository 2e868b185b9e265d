#pragma once

#include "common/status/Status.h"

#include <QString>

namespace parcelo {

// File steps of packaging whose result must survive a crash or a power cut:
// what OutMailDir holds is complete on disk before a message names it.

// Copies `from` to `to`, replacing a file there: written beside it under a
// hidden name, flushed to disk and renamed into place, so `to` is whole or untouched.
[[nodiscard]] Status CopyIntoPlace(const QString& from, const QString& to);

// Flushes the file's data and its folder entry to disk.
[[nodiscard]] Status SyncToDisk(const QString& path);
// Flushes the file's data only; its folder entry with SyncFolder, once for many files.
[[nodiscard]] Status SyncContent(const QString& path);
// Flushes a folder's entries (files made, renamed or removed in it) to disk.
[[nodiscard]] Status SyncFolder(const QString& folder);

// Moves `from` to `to`, replacing a file there (same file system).
[[nodiscard]] Status MoveReplacing(const QString& from, const QString& to);

// Moves `from` to `to` unless `to` exists; never replaces.
[[nodiscard]] Status MoveWithoutReplacing(const QString& from, const QString& to);

// Removes what a broken write of `path` can leave beside it: the zip
// component's "<name>.XXXXXX" and CopyIntoPlace's hidden copy. `path` itself stays.
void RemoveLeftoversOf(const QString& path);

// Removes `path` and its leftovers.
void RemoveWithLeftovers(const QString& path);

}  // namespace parcelo
