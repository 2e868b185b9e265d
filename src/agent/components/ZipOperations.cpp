/*
 * Drives the XZip component for a run, one operation per call. Each call first resets the
 * component with the stored password, then sets its paths, runs it and logs the inputs and any
 * failure through the log sink. The Warning connection lives from construction to destruction.
 */
#include "agent/components/ZipOperations.h"

#include <QFileInfo>

#include <utility>

namespace parcelo {

ZipOperations::ZipOperations(XZip& zip, QString password, LogSink log)
    : m_zip(zip), m_password(std::move(password)), m_log(std::move(log))
{
    // The lambda captures this, so the destructor disconnects it before the component could call
    // into a destroyed object.
    m_warnings = QObject::connect(&m_zip, &XZip::Warning, [this](const QString&, int code) {
        m_log(QStringLiteral("XzIp Worning : ") + QString::number(code));
    });
}

ZipOperations::~ZipOperations()
{
    QObject::disconnect(m_warnings);
}

Status ZipOperations::ZipFile(const QString& source, const QString& archive)
{
    // The reset comes first because SetDefaultProperties clears the file, archive and folder that
    // are set after it.
    m_zip.SetDefaultProperties(m_password);
    m_zip.setFileToProcess(source);
    m_log(QStringLiteral("File in to zip ") + source);
    m_zip.setArchiveName(archive);
    m_log(QStringLiteral("File Out for zip ") + archive);
    const int result = m_zip.Zip();
    if (result == 0)
        return Status::success();
    const QString description = m_zip.GetErrorDescription(0, result);
    m_log(QStringLiteral("Error During Unzip ") + description);
    return Status::failure(result, description);
}

int ZipOperations::UnzipProcessMove(const QString& strFileFrom, const QString& strFileTo)
{
    m_log(QStringLiteral("Unzipping File ..."));
    // This is checked before the component is touched, so a missing archive returns ArchiveMissing
    // with nothing else logged.
    if (!QFileInfo::exists(strFileFrom))
        return static_cast<int>(ZipResult::ArchiveMissing);
    m_zip.SetDefaultProperties(m_password);
    m_zip.setArchiveName(strFileFrom);
    // An empty folder stays empty, and the component refuses it: "" + "/" would be the root folder.
    m_zip.setDestinationFolder(strFileTo.isEmpty() ? QString() : strFileTo + QLatin1Char('/'));
    const int result = m_zip.Unzip();
    if (result != 0)
        m_log(QStringLiteral("Error During Unzip ") + m_zip.GetErrorDescription(0, result));
    return result;
}

}  // namespace parcelo
