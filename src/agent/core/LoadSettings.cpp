/*
 * Loads the first MailSettings row, ordered by id, into clsMailSettings, then adds the FTP and
 * SMTP values from the ini file. Row reads a column by name and converts it, throwing SettingError
 * on a missing column, non-numeric text or a value out of range. LoadSettings catches that error
 * and returns a failure whose description is the box text with the error number. An empty table is
 * reported separately with kNotSetUpText.
 */
#include "agent/core/LoadSettings.h"

#include "common/app/IniFile.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace parcelo {
namespace {

// A failure while loading, carried with the number and text the box shows.
struct SettingError : std::runtime_error {
    // The text travels as UTF-8 in what() and is decoded again when the failure is built.
    SettingError(int n, const QString& d) : std::runtime_error(d.toStdString()), number(n) {}
    int number;
};

// These are the error numbers shown for text that is not a number and for a number out of range; a
// missing column uses 3265.
constexpr int kTypeMismatch = 13;
constexpr int kOverflow = 6;

class Row {
public:
    // Row holds a reference, so it is only valid while its query lives and stands on the row to
    // read.
    explicit Row(const QSqlQuery& q) : m_q(q) {}

    QVariant value(const char* column) const
    {
        const QSqlRecord record = m_q.record();
        const int i = record.indexOf(QString::fromLatin1(column));
        if (i < 0)
            throw SettingError(3265, QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal (%1)")
                                         .arg(QString::fromLatin1(column)));
        return m_q.value(i);
    }

    // An empty column reads as empty text.
    QString text(const char* column) const
    {
        const QVariant v = value(column);
        return v.isNull() ? QString() : v.toString();
    }

    qint64 integer(const char* column, qint64 min, qint64 max) const
    {
        const QVariant v = value(column);
        // A null column reads as 0 without a range check, and 0 fits every range used here.
        if (v.isNull())
            return 0;
        bool ok = false;
        // Going through text accepts " 42 " but rejects "4.5" as a type mismatch.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            throw SettingError(kTypeMismatch, QStringLiteral("Type mismatch in column %1").arg(QString::fromLatin1(column)));
        // For example, 40000 read through int16 exceeds 32767 and throws Overflow (6).
        if (n < min || n > max)
            throw SettingError(kOverflow, QStringLiteral("Overflow in column %1").arg(QString::fromLatin1(column)));
        return n;
    }

    qint16 int16(const char* column) const
    {
        // The cast keeps the value, since integer() has already held it to the qint16 range.
        return static_cast<qint16>(integer(column, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()));
    }

    int int32(const char* column) const
    {
        return static_cast<int>(integer(column, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }

    bool boolean(const char* column) const
    {
        const QVariant v = value(column);
        if (v.isNull())
            return false;
        // "True" and "FALSE" match regardless of case; otherwise the text must be an integer, so
        // "-1" is true, "0" is false and "yes" is a type mismatch.
        const QString t = v.toString().trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        bool ok = false;
        const qint64 n = t.toLongLong(&ok);
        if (!ok)
            throw SettingError(kTypeMismatch, QStringLiteral("Type mismatch in column %1").arg(QString::fromLatin1(column)));
        return n != 0;
    }

private:
    const QSqlQuery& m_q;
};

// The working folder always ends in the separator: "/out" and " /out " become
// "/out/"; "/out/ " stays as it is, since its trimmed text already ends in "/".
QString withTrailingSeparator(const QString& dir)
{
    // An empty or blank folder comes out as "/".
    if (dir.trimmed().endsWith(QLatin1Char('/')))
        return dir;
    return dir.trimmed() + QLatin1Char('/');
}

}  // namespace

Status LoadSettings(QSqlDatabase db, const QString& iniPath, clsMailSettings& s)
{
    const QString sql = QStringLiteral(
        " SELECT MailSettings.id,  MailSettings.CommUserName ,  MailSettings.CommUserPassword,  MailSettings.CommAttachDir,"
        " MailSettings.CommSMTP,  MailSettings.CommPOP3,  MailSettings.DefMailAddr, MailSettings.SystemMailPrfx,"
        " MailSettings.OutMailCount, MailSettings.OutMailDir, MailSettings.OutMailPrfx, MailSettings.OutRmvDays,"
        " MailSettings.InRmvDays, MailSettings.InSysMailDir, MailSettings.ZipPswd, MailSettings.AppMode,"
        " MailSettings.AttExtention, MailSettings.CompanyName, MailSettings.SendOnly, MailSettings.ArchiveYN "
        " FROM MailSettings ORDER BY MailSettings.id;");
    try {
        QSqlQuery q(db);
        // Only the first row is read, so the query never needs to scroll back.
        q.setForwardOnly(true);
        if (!q.exec(sql)) {
            const QSqlError e = q.lastError();
            // The driver's native code becomes the error number when there is one, and -1
            // otherwise.
            throw SettingError(e.nativeErrorCode().isEmpty() ? -1 : e.nativeErrorCode().toInt(), e.text());
        }
        // This is returned directly, so its description carries no "Error During Parcelo Setting"
        // prefix.
        if (!q.next())
            return Status::failure(-1, QString::fromLatin1(kNotSetUpText));

        const Row row(q);
        s.AttExtention = row.text("AttExtention");
        s.Password = row.text("CommUserPassword");
        s.POP3Server = row.text("CommPOP3");
        s.SmtpServer = row.text("CommSMTP");
        s.User = row.text("CommUserName");
        s.AttachDir = row.text("CommAttachDir");
        s.SystemMailPrefix = row.text("SystemMailPrfx");
        s.DefMailAddr = row.text("DefMailAddr");
        s.InRmvDays = row.int16("InRmvDays");
        s.OutMailCount = row.text("OutMailCount");
        s.OutMailDir = withTrailingSeparator(row.text("OutMailDir"));
        s.OutMailPrfx = row.text("OutMailPrfx");
        s.InSysMailDir = row.text("InSysMailDir");
        s.OutRmvDays = row.int16("OutRmvDays");
        s.ZipPswd = row.text("ZipPswd");
        const QString ftp = QStringLiteral("FTP");
        const QString blank = QStringLiteral(" ");
        // The default passed for each FTP key is a single space, not empty text.
        s.ftpHostName = ReadIniString(iniPath, ftp, QStringLiteral("HOSTNAME"), blank);
        s.ftpAccount = ReadIniString(iniPath, ftp, QStringLiteral("ACCOUNT"), blank);
        s.ftpPassword = ReadIniString(iniPath, ftp, QStringLiteral("PASSWORD"), blank);
        s.ftpUserName = ReadIniString(iniPath, ftp, QStringLiteral("USERNAME"), blank);
        s.AlowFtp = ReadIniInt(iniPath, ftp, QStringLiteral("ALLOWFTP"), 0);
        const QString smtp = QStringLiteral("SMTP");
        // Negative limits are raised to 0, so "-5" gives 0, and text that is not a number also
        // gives 0 through toInt.
        s.MaxPerMinute = std::max(0, ReadIniValue(iniPath, smtp, QStringLiteral("MAXPERMINUTE")).toInt());
        s.MaxMessageSize = std::max<qint64>(0, ReadIniValue(iniPath, smtp, QStringLiteral("MAXMESSAGESIZE")).toLongLong());
        s.CompanyName = row.text("CompanyName");
        s.appMode = row.int32("AppMode");
        s.SendOnly = row.boolean("SendOnly");
        s.ArchiveYN = row.boolean("ArchiveYN");
        return Status::success();
    } catch (const SettingError& e) {
        // The description puts the number and the text on two lines, for example "Error During
        // Parcelo Setting 13" followed by the column message.
        return Status::failure(e.number, QStringLiteral("Error During Parcelo Setting %1\r\n%2")
                                             .arg(e.number)
                                             .arg(QString::fromStdString(e.what())));
    }
}

}  // namespace parcelo
