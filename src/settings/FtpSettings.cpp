/*
 * Reads the FTP section of the ini file into FtpSettings and writes back only the keys the form
 * changed. Each key is compared on its own, so editing one field writes one key.
 */
#include "settings/FtpSettings.h"

#include "common/app/IniFile.h"

namespace parcelo {
namespace {

const QString kSection = QStringLiteral("FTP");
const QString kBlank = QStringLiteral(" ");  // the agent's default: reads back as empty text

}  // namespace

FtpSettings ReadFtpSettings(const QString& iniPath)
{
    FtpSettings s;
    s.hostName = ReadIniString(iniPath, kSection, QStringLiteral("HOSTNAME"), kBlank);
    s.account = ReadIniString(iniPath, kSection, QStringLiteral("ACCOUNT"), kBlank);
    s.password = ReadIniString(iniPath, kSection, QStringLiteral("PASSWORD"), kBlank);
    s.userName = ReadIniString(iniPath, kSection, QStringLiteral("USERNAME"), kBlank);
    s.allowFtp = ReadIniInt(iniPath, kSection, QStringLiteral("ALLOWFTP"), 0);
    return s;
}

Status WriteFtpSettings(const QString& iniPath, const FtpSettings& before, const FtpSettings& after)
{
    QList<IniEntry> changed;
    // Collects each key whose text differs, compared case-sensitively, together with its new text,
    // in the order HOSTNAME, ACCOUNT, PASSWORD, USERNAME, ALLOWFTP.
    auto compare = [&](const char* key, const QString& was, const QString& is) {
        if (was != is)
            changed.append({QString::fromLatin1(key), is});
    };
    compare("HOSTNAME", before.hostName, after.hostName);
    compare("ACCOUNT", before.account, after.account);
    compare("PASSWORD", before.password, after.password);
    compare("USERNAME", before.userName, after.userName);
    // ALLOWFTP is compared as decimal text, the form it is written in. For example, going from 0
    // to 1 writes "1", while 5 to 5 writes nothing.
    compare("ALLOWFTP", QString::number(before.allowFtp), QString::number(after.allowFtp));
    if (changed.isEmpty())
        return {};
    return WriteIniValues(iniPath, kSection, changed);
}

}  // namespace parcelo
