#pragma once

#include "agent/components/XZip.h"
#include "common/status/Status.h"

#include <QString>

#include <functional>

namespace parcelo {

// How the run packs and unpacks through the zip component, with the run-log
// lines partners' operators know. Every line goes to `log` (the run's WriteLog).
class ZipOperations {
public:
    using LogSink = std::function<void(const QString&)>;

    // From construction on, the component's warnings are logged as
    // "XzIp Worning : " and the code; the operation goes on.
    ZipOperations(XZip& zip, QString password, LogSink log);
    ~ZipOperations();
    ZipOperations(const ZipOperations&) = delete;
    ZipOperations& operator=(const ZipOperations&) = delete;

    // Packs `source` alone into `archive`, encrypted with the password. A failure
    // is logged as "Error During Unzip " and the description (the wording partners
    // know for both directions) and returned, with the component's result code as
    // its number: the caller keeps the source and queues no message for it. A
    // failed zip leaves no archive.
    [[nodiscard]] Status ZipFile(const QString& source, const QString& archive);

    // Unpacks the archive `strFileFrom` into the folder `strFileTo`, when the
    // archive exists. Returns the ZipResult code, ArchiveMissing when there was no
    // archive (only "Unzipping File ..." is logged then), so that a caller can tell
    // a folder that could not be written from an archive that cannot be opened.
    int UnzipProcessMove(const QString& strFileFrom, const QString& strFileTo);

private:
    XZip& m_zip;
    QString m_password;
    LogSink m_log;
    QMetaObject::Connection m_warnings;
};

}  // namespace parcelo
