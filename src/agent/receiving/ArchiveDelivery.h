#pragma once

#include "agent/core/RunLogSink.h"

#include <QString>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace parcelo {

class ZipOperations;

// Places the files of one received archive in a destination folder. The
// archive is unpacked (UnzipProcessMove) into a private folder inside the
// destination, so that nothing of a damaged archive appears there, and its
// files are then moved in, each whole under its final name. A received file
// never replaces another: when its name is taken it is stored under the first
// free numbered name ("data(1).csv", as the zip component names them), and the
// run log says so. When `resumed` says an interrupted run may have placed the
// files already (it was interrupted, or its folder failed), a file whose name
// is taken by one with the very same content is taken as placed, and the log
// says that instead; one placed anew says so too, since whoever reads the
// folder may have taken a first copy away. The archive itself stays.
//
// One object serves a whole distribution pass: what a broken run left in a
// folder is cleared at the folder's first delivery, not at every one (the
// folder fills with received files, and listing it per message would make a
// pass cost the square of its messages), and each folder's private unpacking
// folder is made once and emptied after every archive.
class ArchiveDelivery {
public:
    enum class Outcome {
        Placed,        // every file of the archive is in the folder
        NoArchive,     // no file at the archive's path: nothing to place ("Unzipping File ..." only)
        NoFolder,      // no folder was given: nothing written, nothing logged
        Refused,       // the archive cannot be unpacked (damaged, wrong password, unsafe names, not a file): logged
        FolderFailed,  // the folder cannot take the files now (cannot be made, read-only, full): logged
    };

    ArchiveDelivery(ZipOperations& zip, RunLogSink& log) : m_zip(zip), m_log(log) {}

    [[nodiscard]] Outcome Deliver(const QString& archive, const QString& folder, bool resumed);

private:
    // The private folder archives for `folder` are unpacked into, made at its
    // first use; empty, with `failure` set, when it cannot be made.
    [[nodiscard]] QString unpackingFolder(const QString& folder, QString& failure);
    // Moves one unpacked file into `folder`; false (logged) when it cannot.
    [[nodiscard]] bool place(const QString& unpacked, const QString& folder, bool resumed);

    ZipOperations& m_zip;
    RunLogSink& m_log;
    std::map<QString, std::unique_ptr<QTemporaryDir>> m_unpacking;  // by destination folder
};

}  // namespace parcelo
