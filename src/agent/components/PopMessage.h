#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace parcelo {

// One part of a received message, in message order.
struct MessagePart {
    QString fileName;     // full path of the decoded attachment file; empty for a text part
    // The part's Content-Type: type/subtype in lower case (so a test for
    // "text/plain" does not hang on the sender's letter case), then the
    // header's parameters as they stand ("text/plain; charset=utf-8").
    QString contentType;
    QString text;         // decoded text of a text part; empty for an attachment
    // The safe name the attachment was to have (SafeAttachmentName); its file may
    // carry a numbered form of it where that name was taken.
    QString name;
};

// One message held by the POP3 component. After a retrieval of unique ids only
// `uid` is filled; after a retrieval of contents, everything.
struct PopMessage {
    QString uid;
    QString subject;  // decoded to text (RFC 2047)
    QString from;     // the sender's address
    QString firstTo;  // the first address of the To list
    QString text;     // the text of a single-part message
    QList<MessagePart> parts;
    QList<std::pair<QString, QString>> headers;  // name and decoded value, in message order
    // What the MIME parser could not take as it stands (a part nested past its
    // limit, a part without headers or content, a multipart without boundary):
    // each says what may be missing from `parts`, for the run log.
    QStringList problems;
    // Non-empty: the message's files could not be written (why); whatever was
    // written of them is removed, and the message must stay on the server.
    QString failure;

    // Drops what was parsed and keeps the unique id: all that a handled message
    // needs for the rest of the session is to be found on the server again.
    void keepOnlyUid()
    {
        PopMessage slim;
        slim.uid = std::move(uid);
        *this = std::move(slim);
    }

    // The first header of that name (case-insensitive), or empty text.
    [[nodiscard]] QString header(const QString& name) const
    {
        for (const auto& [n, v] : headers)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
};

}  // namespace parcelo
