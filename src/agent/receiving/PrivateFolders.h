#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace parcelo {

// Folders that one run makes inside a shared folder for files that are not in
// place yet, named "<prefix><pid>-XXXXXX": the files appear under their final
// names only when they are moved out, so nothing half-done ever shows there.
// A folder whose process is gone is what a broken run left behind.

// A new private folder of this process in `folder`, removed with what it still
// holds when the owner is destroyed. Check isValid() (it may not be made).
[[nodiscard]] std::unique_ptr<QTemporaryDir> MakePrivateFolder(const QString& folder, const QString& prefix);

// Removes the private folders under `prefix` in `folder` whose process is no
// longer running, and their contents; returns how many went.
int RemoveLeftoverFolders(const QString& folder, const QString& prefix);

// Removes everything inside `path` (a private folder to be used again), not `path` itself.
void EmptyFolder(const QString& path);

}  // namespace parcelo
