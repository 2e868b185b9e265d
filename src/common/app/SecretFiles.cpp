/*
 * Returns one warning line per given file whose group or other read bit is set, as stat reports
 * it; paths stat fails on are skipped.
 */
#include "common/app/SecretFiles.h"

#include <QFile>

#include <sys/stat.h>

namespace parcelo {

QStringList ExposedSecretFileWarnings(const QStringList& paths)
{
    QStringList warnings;
    for (const QString& path : paths) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        if ((st.st_mode & (S_IRGRP | S_IROTH)) == 0)
            continue;
        // Mode is the low twelve bits as four zero-padded octal digits: 0640 prints as 0640.
        warnings << QStringLiteral("Warning: %1 is readable by other users of this host (mode %2) and holds "
                                   "passwords: chmod 600 it")
                        .arg(path, QStringLiteral("%1").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
    }
    return warnings;
}

}  // namespace parcelo
