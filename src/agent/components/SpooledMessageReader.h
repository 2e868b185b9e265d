#pragma once

#include "agent/components/PopMessage.h"
#include "agent/components/SpoolFile.h"

#include <QString>

namespace parcelo {

// The outcome of reading one spooled message.
struct [[nodiscard]] SpooledMessage {
    PopMessage message;
    QString error;  // non-empty: an attachment file could not be written (the message is incomplete)

    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

// Parses the message in `spoolPath` (RFC 5322, as received) with GMime, reading
// from the file so that memory does not grow with the message. Fills subject
// (RFC 2047 decoded), sender and first To address (addresses only), headers,
// the text of a single-part text message and the parts in order.
//
// Attachments: a part with a file name (or disposition "attachment") is decoded
// straight into a new file in `attachmentDir` under a safe, unique name
// (SafeAttachmentName, CreateUniqueFile) and reported by full path; the same
// goes for a single-part message whose only part is not text, and for attached
// messages (saved as .eml). With `saveAttachments` false nothing is written and
// attachments are reported with an empty file name. The files are written, not
// synced: the caller makes them durable before anything relies on them (Pop
// does before its QUIT). Text parts carry their
// decoded text. A text that GMime cannot read as a message gives a message with
// no fields (never an error: it is not mail this system sent).
[[nodiscard]] SpooledMessage ReadSpooledMessage(const QString& spoolPath, const QString& attachmentDir,
                                                bool saveAttachments = true);
// The same for the message in `spool` (flushed).
[[nodiscard]] SpooledMessage ReadSpooledMessage(SpoolFile& spool, const QString& attachmentDir,
                                                bool saveAttachments = true);

}  // namespace parcelo
