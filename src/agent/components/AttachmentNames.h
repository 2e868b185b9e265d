#pragma once

#include <QString>

#include <optional>

namespace parcelo {

// The name under which a file named by a message is stored: only its last path
// component (either slash counts as a separator), control characters dropped,
// blanks trimmed, at most 200 bytes of UTF-8 (the extension kept). An empty
// name, or one of dots only ("." or ".."), becomes `fallback`. The result never
// leaves the folder it is joined to.
[[nodiscard]] QString SafeAttachmentName(const QString& name, const QString& fallback = QStringLiteral("attachment"));

// "name(n).ext": the n-th alternative to an existing file name; the number goes
// before the last extension ("same.zip" -> "same(1).zip", "README" -> "README(1)").
[[nodiscard]] QString NumberedName(const QString& name, int n);

// Creates a new empty file for `safeName` in `dir`, taking the first of
// safeName, NumberedName(safeName, 1), ... that does not exist yet (created
// exclusively, so no existing file is ever overwritten). The full path, or
// nothing when no name could be created (after 9999 tries, or when the folder
// is not writable).
[[nodiscard]] std::optional<QString> CreateUniqueFile(const QString& dir, const QString& safeName);

}  // namespace parcelo
