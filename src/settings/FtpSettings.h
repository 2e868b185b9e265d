#pragma once

#include "common/app/IniWriter.h"

#include <QString>

namespace parcelo {

// The section "FTP" of the site's Parcelo.ini, as the agent reads it: the texts
// trimmed and cut as ReadIniString cuts them, an absent key empty; ALLOWFTP an
// integer, 0 when absent, and automatic FTP on only when it is exactly 1.
struct FtpSettings {
    QString hostName;  // HOSTNAME
    QString userName;  // USERNAME
    QString password;  // PASSWORD
    QString account;   // ACCOUNT
    qint16 allowFtp = 0;  // ALLOWFTP

    bool operator==(const FtpSettings&) const = default;
};

[[nodiscard]] FtpSettings ReadFtpSettings(const QString& iniPath);

// Writes the keys whose value differs between `before` (as read) and `after`,
// and nothing else: an unchanged form leaves the file untouched (or absent).
Status WriteFtpSettings(const QString& iniPath, const FtpSettings& before, const FtpSettings& after);

}  // namespace parcelo
