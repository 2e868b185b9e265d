#pragma once

#include "common/status/Status.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace parcelo {

// One active row of OutFileLoc: a folder whose files are sent to `email`.
struct OutFileLocRow {
    QString Filedir;  // a local folder, or "FTP:" and a remote folder
    QString fileext;  // the file-name pattern of the folder
    QString email;    // the recipient (one address or a list) of every message made from it
};

// The active rows (Active = 1) in id order.
[[nodiscard]] Status ReadOutFileLoc(QSqlDatabase db, std::vector<OutFileLocRow>& rows);

// The remote folder of an FTP row: the text after "FTP:", which is recognised
// after leading blanks and in any letter case. No value for a local folder.
[[nodiscard]] std::optional<QString> FtpFolderOf(const QString& filedir);

// Where the files of FTP folders sending to `email` are fetched to and packed
// from: a folder of its own below the working folder `outMailDir` (ending in
// "/"), one per recipient, so a file fetched by a run that broke off is packed
// by the next one for the same recipient. Ends in "/".
[[nodiscard]] QString FtpFetchFolder(const QString& outMailDir, const QString& email);

// A name that stays inside the folder it is joined to: not empty, not "." or
// "..", no "/" or "\", no control character. Names that come from outside (FTP
// listings, message files) and archive names are checked before use.
[[nodiscard]] bool IsPlainFileName(const QString& name);

// A file whose last change is this close to the run's time may still be being
// written: it waits for the next run.
inline constexpr std::chrono::seconds kSettleTime{10};

struct FolderListing {
    QStringList names;   // files ready to pack, in name order
    QStringList recent;  // matching files changed within kSettleTime of `now`: they wait
};

// The ordinary files of the local `folder` whose names match `pattern` (as an
// FTP listing matches it: MatchesFilePattern). Hidden files (names starting
// with "."), symbolic links, folders and other special entries are left out.
// With `now` invalid no file is held back as recent.
[[nodiscard]] FolderListing ListWaitingFiles(const QString& folder, const QString& pattern, const QDateTime& now);

}  // namespace parcelo
