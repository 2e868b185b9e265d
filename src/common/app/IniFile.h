#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace parcelo {

// The ini file of the site, section "FTP", prepared by hand.
inline constexpr const char* kIniFileName = "Parcelo.ini";

// Blanks trimmed from both ends, then the text cut before its first NUL.
[[nodiscard]] QString TrimAtNul(const QString& text);

// The value of `key` in `section` of an ini file's content, read the way the
// Windows profile reader reads it, since sites write these files by hand for it:
// - lines end in LF or CRLF; blanks and tabs around every line are ignored, so an
//   indented line is a line of its own (never the continuation of the one above);
// - "[name]" opens a section; "name=value" is a key, split at the first "=";
// - section and key names compare case-insensitively, blanks around them ignored;
// - the value is everything after the "=", blanks around it trimmed: ";" and "#"
//   inside a value are part of it (no inline comments), and one pair of matching
//   single or double quotes around the whole value is removed;
// - a line whose first character is ";" is a comment; lines before the first
//   section belong to none;
// - the first section of a name and the first key of a name in it hold.
// UTF-8 content is read as such (a leading byte-order mark skipped); content that
// is not valid UTF-8 is read as Latin-1. Nothing when the section or key is absent.
[[nodiscard]] std::optional<QString> FindIniValue(const QByteArray& content, const QString& section,
                                                  const QString& key);

// One text value: FindIniValue on the file's content; a missing file or key gives
// `defaultValue`. Values longer than 127 characters are cut to 127, as the fixed
// 128-byte buffer of the original profile reader did, and the result goes through
// TrimAtNul.
[[nodiscard]] QString ReadIniString(const QString& iniPath, const QString& section, const QString& key,
                                    const QString& defaultValue);

// One value as it stands, trimmed, without the 127-character cut of
// ReadIniString (for paths); empty when the file or the key is missing.
[[nodiscard]] QString ReadIniValue(const QString& iniPath, const QString& section, const QString& key);

// One integer value: a missing key gives `defaultValue`; a value that does not
// start with a number gives 0; the result wraps to 16 bits.
[[nodiscard]] qint16 ReadIniInt(const QString& iniPath, const QString& section, const QString& key,
                                qint16 defaultValue);

}  // namespace parcelo
