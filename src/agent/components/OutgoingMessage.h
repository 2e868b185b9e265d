#pragma once

#include <QString>
#include <QStringList>

namespace parcelo {

// The message the SMTP component sends next.
struct OutgoingMessage {
    QStringList to;  // each entry an address or a list of them, separated by "," or ";"
    QString from;
    QString subject;
    QString text;
    QStringList attachments;  // full paths, attached in order, base64
    // The Message-ID to send (without angle brackets); one is made up when empty.
    // The sender keeps it stable for a queued row so a repeat can be recognised.
    QString messageId;

    void Clear() { *this = OutgoingMessage(); }
    void AddTo(const QString& address) { to << address; }
    void Attach(const QString& path) { attachments << path; }
};

}  // namespace parcelo
