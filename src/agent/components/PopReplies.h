#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

namespace parcelo {

// A POP3 status line: "+OK text" or "-ERR text".
struct PopReply {
    bool ok = false;
    QString line;  // the whole line as received, for the run log and error texts
};

// The status line, or nothing when the line is neither +OK nor -ERR.
[[nodiscard]] std::optional<PopReply> ParsePopReply(QByteArrayView line);

// The message count and the mailbox size from "+OK count size".
struct PopStat {
    int count = 0;
    qint64 size = 0;
};
[[nodiscard]] std::optional<PopStat> ParseStatReply(QByteArrayView line);

// One line of a UIDL listing: "position uid". The uid is 1 to 70 printable
// characters (0x21 to 0x7E) as POP3 demands.
struct UidlEntry {
    int position = 0;
    QString uid;
};
[[nodiscard]] std::optional<UidlEntry> ParseUidlLine(QByteArrayView line);

// One line of a LIST listing: "position octets".
struct ListEntry {
    int position = 0;
    qint64 size = 0;
};
[[nodiscard]] std::optional<ListEntry> ParseListLine(QByteArrayView line);

// What a CAPA listing offers that the session cares about.
struct PopCapabilities {
    bool stls = false;
    QStringList sasl;  // mechanisms in upper case

    [[nodiscard]] bool offersSasl(const QString& mechanism) const { return sasl.contains(mechanism); }
};
// Adds one line of a CAPA listing (without the terminating ".").
void AddCapabilityLine(PopCapabilities& capabilities, QByteArrayView line);

}  // namespace parcelo
