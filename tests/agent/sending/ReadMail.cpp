/*
 * Hands a raw message to an external Python reader through a temporary file and turns the JSON it
 * prints into a ReceivedMail. Header fields are taken as text, while the body and each
 * attachment's data arrive in base64 and are decoded, so their bytes pass through JSON unchanged.
 * A failed temporary file, a timeout or a non-zero exit leaves ok false with error set.
 */
#include "ReadMail.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>

namespace parcelo::test {

ReceivedMail ReadMail(const QByteArray& raw)
{
    ReceivedMail mail;
    // The temporary file stays open, and so exists, until the function returns, so the script can
    // open it by name.
    QTemporaryFile file;
    if (!file.open()) {
        mail.error = QStringLiteral("cannot write a temporary file");
        return mail;
    }
    file.write(raw);
    file.flush();

    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(PARCELO_SOURCE_DIR "/tests/agent/sending/read_mail.py"), file.fileName()});
    // The reader gets 30 s. On a timeout or a non-zero exit it is killed and given a short wait,
    // and whatever it wrote to standard error becomes the error.
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0) {
        reader.kill();
        reader.waitForFinished(5000);
        mail.error = QString::fromLocal8Bit(reader.readAllStandardError());
        return mail;
    }
    const QJsonObject json = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    mail.from = json.value(QStringLiteral("From")).toString();
    mail.to = json.value(QStringLiteral("To")).toString();
    mail.subject = json.value(QStringLiteral("Subject")).toString();
    mail.messageId = json.value(QStringLiteral("Message-ID")).toString();
    mail.text = QByteArray::fromBase64(json.value(QStringLiteral("text")).toString().toLatin1());
    for (const QJsonValue& a : json.value(QStringLiteral("attachments")).toArray()) {
        const QJsonObject attachment = a.toObject();
        mail.attachments.append({attachment.value(QStringLiteral("name")).toString(),
                                 QByteArray::fromBase64(attachment.value(QStringLiteral("data")).toString().toLatin1())});
    }
    mail.ok = true;
    return mail;
}

}  // namespace parcelo::test
