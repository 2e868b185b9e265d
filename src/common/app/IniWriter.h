#pragma once

#include "common/status/Status.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace parcelo {

// One key of a section and the value it is to hold.
struct IniEntry {
    QString key;
    QString value;
};

// The text of an ini file with `entries` set in `section`, everything else kept
// byte for byte: other sections, other keys, comments, blank lines, line ends.
// Names match as the reader matches them, case-insensitively and trimmed.
// - A key the section holds keeps its first line, spelling and separator; only
//   the value after the separator changes. Later lines of the same key in that
//   section (and continuation lines of a replaced value) go, since a reader
//   would join them to the value.
// - A key the section lacks is added after the section's last non-blank line.
// - A missing section is added at the end of the file.
// Values are written on one line: line breaks in them become blanks.
[[nodiscard]] QByteArray WithIniValues(const QByteArray& content, const QString& section,
                                       const QList<IniEntry>& entries);

// Sets `entries` in `section` of the file at `iniPath` (created when missing)
// through QSaveFile: the file is replaced whole or left as it was, and keeps
// its permissions; a file it creates is readable by its owner only (0600).
// A failure names the file and the reason.
[[nodiscard]] Status WriteIniValues(const QString& iniPath, const QString& section, const QList<IniEntry>& entries);

}  // namespace parcelo
