#pragma once

// Raw messages as partner sites and strangers send them, for the POP3 tests.
#include <QByteArray>
#include <QList>
#include <QString>

namespace parcelo::test {

struct TestAttachment {
    QByteArray dispositionName;  // as written in the header, e.g. "filename=\"a.zip\"" or an RFC 2231 form
    QByteArray content;          // the bytes the decoded file must hold
};

// Every byte value, a few times: survives only an exact base64 round trip.
inline QByteArray BinaryBytes(int repeat = 3)
{
    QByteArray bytes;
    for (int r = 0; r < repeat; ++r)
        for (int i = 0; i < 256; ++i)
            bytes += static_cast<char>((i * 7 + r) & 0xff);
    return bytes;
}

// A multipart/mixed message: a UTF-8 text part (quoted-printable) and the
// attachments, base64. `encodedSubject` is the header text as it goes on the wire.
inline QByteArray MultipartMessage(const QByteArray& encodedSubject, const QByteArray& text,
                                   const QList<TestAttachment>& attachments)
{
    QByteArray m = "Return-Path: <sender@site-a.example>\r\n"
                   "From: \"Site A\" <sender@site-a.example>\r\n"
                   "To: \"Site B\" <receiver@site-b.example>, other@site-c.example\r\n"
                   "Subject: " + encodedSubject + "\r\n"
                   "Date: Tue, 01 Jul 2025 10:00:00 +0200\r\n"
                   "Message-ID: <m1@site-a.example>\r\n"
                   "MIME-Version: 1.0\r\n"
                   "Content-Type: multipart/mixed; boundary=\"=_b1\"\r\n"
                   "\r\n"
                   "This is a multi-part message.\r\n"
                   "--=_b1\r\n"
                   "Content-Type: text/plain; charset=utf-8\r\n"
                   "Content-Transfer-Encoding: base64\r\n"
                   "\r\n";
    m += text.toBase64() + "\r\n";
    for (const TestAttachment& a : attachments) {
        m += "--=_b1\r\n"
             "Content-Type: application/octet-stream\r\n"
             "Content-Disposition: attachment; " + a.dispositionName + "\r\n"
             "Content-Transfer-Encoding: base64\r\n"
             "\r\n";
        const QByteArray encoded = a.content.toBase64();
        for (qsizetype i = 0; i < encoded.size(); i += 76)
            m += encoded.mid(i, 76) + "\r\n";
    }
    m += "--=_b1--\r\n";
    return m;
}

// "Lieferung Größe 5 €" in RFC 2047 form.
inline QByteArray NonAsciiSubjectEncoded()
{
    return "=?UTF-8?B?" + QString::fromUtf8("Lieferung Größe 5 €").toUtf8().toBase64() + "?=";
}
inline QString NonAsciiSubject()
{
    return QString::fromUtf8("Lieferung Größe 5 €");
}

// The system's own kind of message: two attachments, one with an RFC 2231 name.
inline QByteArray TwoAttachmentMessage()
{
    return MultipartMessage(NonAsciiSubjectEncoded(), "Hallo Welt \xc3\xbc\r\n",
                            {{"filename=\"data.zip\"", BinaryBytes()},
                             {"filename*=UTF-8''%C3%BCbersicht%20%E2%82%AC.csv", "a;b\r\n1;2\r\n"}});
}

inline QByteArray PlainMessage(const QByteArray& subject, const QByteArray& body = "Just text.\r\n")
{
    return "From: stranger@elsewhere.example\r\n"
           "To: receiver@site-b.example\r\n"
           "Subject: " + subject + "\r\n"
           "Date: Wed, 02 Jul 2025 08:30:00 +0000\r\n"
           "\r\n" + body;
}

}  // namespace parcelo::test
