#pragma once

#include "agent/core/Attachments.h"

#include <QDateTime>
#include <QString>

namespace parcelo {

// One queued outgoing message as the run loaded it from OutMail and its child
// rows. Texts are held exactly as stored.
struct clsOutMail {
    qint32 Message_Id = 0;                    // OutMail.message_id of the row
    parcelo::OutAttachments OutAttachments;   // the files to attach, keys " 1", " 2", ...
    QString FromAddress;
    QString ToAddress;
    QString Subject;
    qint32 Status = 0;                        // the queue holds status-0 rows only
    QDateTime DatePrepared;
    QDateTime DateSent;                       // not filled by the queue load
    QDateTime DateReceived;                   // not filled by the queue load
    qint32 System = 0;                        // OutMail.System as stored
    QString Body;                             // the OutMailMessage lines joined in stored order
};

}  // namespace parcelo
