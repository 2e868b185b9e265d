#pragma once

#include "agent/components/OutgoingMessage.h"
#include "agent/components/SpoolFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace parcelo {

// The outcome of writing a message to its spool file.
struct [[nodiscard]] ComposeResult {
    QString error;  // empty on success: what failed and on which file
    qint64 size = 0;  // bytes in the spool file
    QString messageId;  // the Message-ID written, without angle brackets
    // The envelope: the sender's and the recipients' bare addresses (IDN domains in ASCII).
    QByteArray envelopeFrom;
    QList<QByteArray> envelopeTo;

    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

// Writes `message` as an Internet message to `spoolPath` (replaced), ready for
// SMTP DATA: CRLF line ends, 7-bit only (no 8BITMIME needed). Headers Date
// (`date`), Message-ID (the message's own, else a new one at the sender's
// domain), From, To, Subject (RFC 2047 when not ASCII). Each recipient text may
// hold a list (see ParseAddressList); an entry that is no address is an error.
// The text is a text/plain UTF-8 part; with attachments the message is
// multipart/mixed and each file follows in order as application/octet-stream,
// base64, under its file name (RFC 2231 when not ASCII). Attachments are read from their files
// while the spool file is written, never held whole in memory.
[[nodiscard]] ComposeResult ComposeMessage(const OutgoingMessage& message, const QString& spoolPath,
                                           const QDateTime& date);
// The same into `spool`, emptied first (the SMTP session's reused spool file).
[[nodiscard]] ComposeResult ComposeMessage(const OutgoingMessage& message, SpoolFile& spool, const QDateTime& date);

}  // namespace parcelo
