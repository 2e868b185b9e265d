/*
 * Keeps ten numbered generations of each log file, formats the run log header in US English,
 * applies the line-end rule for entries and writes the run log as UTF-8, flushing each entry.
 */
#include "agent/core/RunLog.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <stdexcept>

namespace parcelo {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString generationPath(const QString& logDir, const QString& prefix, int n)
{
    // Zero-padded to two digits: prefix "Log." with n = 3 gives "Log.03".
    return QDir(logDir).filePath(prefix + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
}

void createEmpty(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(QStringLiteral("Cannot create %1: %2").arg(path, f.errorString()).toStdString());
}

}  // namespace

QString NextLogFilePath(const QString& logDir, const QString& prefix)
{
    if (!QFileInfo(logDir).isDir() && !QDir().mkpath(logDir))
        throw std::runtime_error(QStringLiteral("Cannot create the log folder %1").arg(logDir).toStdString());

    // The lowest free number wins, so a gap is reused: with 02 missing, 02 is taken even when 05
    // exists.
    for (int n = 0; n < kLogGenerations; ++n) {
        const QString name = generationPath(logDir, prefix, n);
        if (!QFileInfo::exists(name)) {
            createEmpty(name);
            return name;
        }
    }
    // Copies 01 over 00, then 02 over 01, up to 09 over 08. The target is removed first because
    // QFile::copy does not overwrite an existing file.
    for (int n = 1; n < kLogGenerations; ++n) {
        const QString older = generationPath(logDir, prefix, n - 1);
        QFile::remove(older);
        if (!QFile::copy(generationPath(logDir, prefix, n), older))
            throw std::runtime_error(QStringLiteral("Cannot rotate the log file %1").arg(older).toStdString());
    }
    const QString newest = generationPath(logDir, prefix, kLogGenerations - 1);
    // Truncates 09, whose content now also sits in 08.
    createEmpty(newest);
    return newest;
}

QString RunLogHeader(const QDateTime& now)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral(" Parcelo for ") + english.toString(now.date(), QStringLiteral("dddd, MMMM dd, yyyy")) +
           QLatin1Char(' ') + english.toString(now.time(), QStringLiteral("h:mm:ss AP"));
}

QString WithLogLineEnd(const QString& text)
{
    // A one-character text gets no line end here; RunLog::write still ends it in the file.
    if (text.size() >= 2 && !text.endsWith(kCrLf))
        return text + kCrLf;
    return text;
}

bool RunLog::open(const QString& path, const QString& header)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    write(header);
    return true;
}

void RunLog::write(const QString& entry)
{
    if (!m_file.isOpen())
        return;
    QByteArray bytes = entry.toUtf8();
    // Checking for LF alone keeps an entry that already ends in CR LF or LF from getting a second
    // line end.
    if (!bytes.endsWith('\n'))
        bytes += "\r\n";
    m_file.write(bytes);
    m_file.flush();
}

void RunLog::close()
{
    m_file.close();
}

}  // namespace parcelo
