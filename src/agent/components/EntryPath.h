#pragma once

#include <QString>

#include <optional>

namespace parcelo {

// The path, relative to a target folder, at which a name that came from
// outside (a zip entry) may be written: "/" separated, "\"
// read as a separator too, "." and empty parts dropped. No value when the name
// would leave the folder (absolute, a drive letter, any ".." part); empty
// text when it names nothing but the folder itself ("", "./").
[[nodiscard]] std::optional<QString> EntryPath(const QString& name);

}  // namespace parcelo
