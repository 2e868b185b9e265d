#pragma once

#include <QString>

#include <optional>

namespace parcelo {

// The path, relative to a target folder, at which a name that came from
// outside (a zip entry, an attachment) may be written: "/" separated, "\"
// read as a separator too, "." and empty parts dropped. No value when the name
// would leave the folder (absolute, a drive letter, any ".." part); empty
// text when it names nothing but the folder itself ("", "./").
[[nodiscard]] std::optional<QString> EntryPath(const QString& name);

// `fileName` with a number put before its last extension: "a.csv", 2 gives "a_2.csv";
// "a" gives "a_2"; ".profile" gives ".profile_2". Number 0 gives the name unchanged.
[[nodiscard]] QString NumberedFileName(const QString& fileName, int number);

}  // namespace parcelo
