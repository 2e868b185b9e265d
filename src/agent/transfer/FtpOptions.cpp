/*
 * Reads the FTPS CA file and SFTP known-hosts paths from the ini file and resolves each against
 * the ini file's folder.
 */
#include "agent/transfer/FtpOptions.h"

#include "common/app/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace parcelo {

FtpOptions ReadFtpOptions(const QString& iniPath)
{
    const QDir site = QFileInfo(iniPath).absoluteDir();
    const auto path = [&](const char* section, const char* key) {
        const QString value = ReadIniValue(iniPath, QString::fromLatin1(section), QString::fromLatin1(key));
        // An unset key stays empty; an absolute value is kept but cleaned of dot segments.
        return value.isEmpty() ? value : QDir::cleanPath(site.absoluteFilePath(value));
    };
    FtpOptions options;
    options.caFile = path("TLS", "CAFILE");
    options.knownHostsFile = path("FTP", "KNOWNHOSTS");
    return options;
}

}  // namespace parcelo
