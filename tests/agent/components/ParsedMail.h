#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace parcelo::test {

// A delivered message read back with GMime, as a receiving agent would see it.
struct ParsedMail {
    bool parsed = false;
    QString subject;
    QString from;       // bare address
    QStringList to;     // bare addresses
    QString messageId;
    QString date;       // the Date header as written
    QString text;       // the first text/plain part, decoded
    QList<std::pair<QString, QByteArray>> attachments;  // file name, decoded bytes
};

[[nodiscard]] ParsedMail ParseMail(const QByteArray& raw);

// Whether `raw` is fit for SMTP as it stands: every line ends in CRLF, no byte
// above 127, no line over 998 characters. Empty when fit, else the first fault.
[[nodiscard]] QString WireFault(const QByteArray& raw);

}  // namespace parcelo::test
