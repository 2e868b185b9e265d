#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace parcelo::test {

// What a receiver sees of one delivered message.
struct ReceivedMail {
    bool ok = false;  // false: the message could not be read (error says why)
    QString error;
    QString from;
    QString to;
    QString subject;
    QString messageId;
    QByteArray text;                                // the decoded text, CR LF line ends
    QList<QPair<QString, QByteArray>> attachments;  // file name and decoded content, in order
};

// Reads a raw message (as a maildir holds it) with an independent MIME parser.
[[nodiscard]] ReceivedMail ReadMail(const QByteArray& raw);

}  // namespace parcelo::test
