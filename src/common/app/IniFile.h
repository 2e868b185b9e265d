#pragma once

#include <QString>

namespace parcelo {

// The ini file of the site, section "FTP", prepared by hand.
inline constexpr const char* kIniFileName = "Parcelo.ini";

// Blanks trimmed from both ends, then the text cut before its first NUL.
[[nodiscard]] QString TrimAtNul(const QString& text);

// One text value: section and key names are matched case-insensitively and the
// value is trimmed; a missing file or key gives `defaultValue`. Values longer
// than 127 characters are cut to 127, as the fixed 128-byte buffer of the
// original profile reader did, and the result goes through TrimAtNul.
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
