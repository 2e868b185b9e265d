#pragma once

#include <QString>

// The path helpers of the FTP operations: pure functions of their text.
namespace parcelo {

// The folder part of a path, with its trailing separator: the text up to and
// including the last "/" when the path has one (a "/" anywhere wins over
// backslashes), else up to and including the last "\", else the empty text.
// "/out/x.zip" gives "/out/", "C:\in\x.zip" "C:\in\", "C:\a/b\c" "C:\a/".
[[nodiscard]] QString getDirectory(const QString& path);

// The text after the last "/" of a path: the whole path when it has none, the
// empty text when it ends in "/". Only "/" counts: listing entries use it.
[[nodiscard]] QString FileNameFromPath(const QString& path);

// Whether a plain file name matches a folder's file pattern, as a Windows
// listing matches it: "*" any run of characters, "?" any one character, the
// rest compared without regard to case; a pattern ending in ".*" also matches
// the name without any extension ("*.*" matches every name). An empty pattern
// matches every name (the folder listed alone). We match ourselves because
// many servers expand no wildcards in their listings.
[[nodiscard]] bool MatchesFilePattern(const QString& name, const QString& pattern);

}  // namespace parcelo
