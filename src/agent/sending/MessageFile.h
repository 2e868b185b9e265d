#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace parcelo {

// A message file (".eml") as partners' systems leave it in an FTP folder: plain
// text lines, blank ones (empty after trimming) ignored everywhere. Of the
// others, in order: the sender, the recipient (one address or a list), the
// subject, the name of the file to attach, a flag whose first character "Y"
// marks system mail; those five are trimmed. Every further line, untrimmed,
// followed by CR LF, makes up the text. Since blank lines do not count, only a
// file of fewer than four lines has no attachment.
struct MessageFile {
    QString from;
    QString to;
    QString subject;
    QString attachment;  // a plain file name in the remote folder; empty: no attachment
    bool system = false;
    QString text;
};

// Lines end in LF or CR LF. The bytes are read as UTF-8, or as Latin-1 when they
// are not valid UTF-8 (files written on older systems). Missing lines read as empty.
[[nodiscard]] MessageFile ParseMessageFile(const QByteArray& bytes);

// The text as OutMailMessage rows: one row when it is at most 80 characters
// long, else 80-character rows cut from the front while at least 80 remain,
// then the rest (empty when nothing remains): 170 gives 80, 80, 10 and 160
// gives 80, 80 and "".
[[nodiscard]] QStringList MessageTextRows(const QString& text);

}  // namespace parcelo
