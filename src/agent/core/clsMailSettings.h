#pragma once

#include <QString>

namespace parcelo {

// The agent's 24 settings, filled once per run by LoadSettings and read by every
// part of the run. Names follow the columns and ini keys they come from.
struct clsMailSettings {
    QString AttExtention;      // archive extension of packaging, 1 to 3 characters
    int appMode = 0;           // 0 Standard, 1 Full report, 2 Unattended
    QString CompanyName;       // title of the transaction log report
    QString ftpAccount;        // ini ACCOUNT: loaded, not used
    QString ftpPassword;       // ini PASSWORD
    QString ftpUserName;       // ini USERNAME
    QString ftpHostName;       // ini HOSTNAME
    qint16 AlowFtp = 0;        // ini ALLOWFTP: packaging's FTP step runs only when 1
    QString DefMailAddr;       // the site's own address, sender of what it sends
    QString SystemMailPrefix;  // 6 characters opening every system-mail subject
    QString POP3Server;
    QString SmtpServer;
    QString Password;          // mail account password (POP3 and SMTP)
    QString User;              // mail account user name (POP3 and SMTP)
    QString AttachDir;         // where received attachments are saved
    QString OutMailDir;        // working folder of outgoing packages, always ending in "/"
    QString OutMailPrfx;       // archive name prefix; its first 3 characters are the destination code
    QString InSysMailDir;      // default folder for received system-mail files
    QString ZipPswd;
    QString OutMailCount;      // package counter as loaded; packaging reads the column itself
    qint16 OutRmvDays = 0;     // days before confirmed sent messages are purged; 0 disables
    qint16 InRmvDays = 0;      // days before processed received messages are purged; 0 disables
    bool SendOnly = false;
    bool ArchiveYN = false;    // True: each file is zipped before sending
    // The provider's limits, ini [SMTP]; 0 (or a value that is no number): none.
    int MaxPerMinute = 0;        // MAXPERMINUTE: messages handed to the SMTP server in any minute
    qint64 MaxMessageSize = 0;   // MAXMESSAGESIZE: bytes of one message as composed
};

enum class AppMode { Standard = 0, FullReport = 1, Unattended = 2 };

}  // namespace parcelo
