// Composing outgoing messages into spool files, read back as a receiver reads them.
#include "agent/components/MessageComposer.h"
#include "agent/components/ParsedMail.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parcelo {
namespace {

// Gives each test a temporary directory for attachment files and the spool, plus a fixed date so
// the Date header can be compared exactly.
class MessageComposerTest : public ::testing::Test {
protected:
    // Writes the content into the temporary directory and returns the full path, ready to pass to
    // Attach.
    QString writeFile(const QString& name, const QByteArray& content)
    {
        QFile out(m_dir.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return out.fileName();
    }

    // Returns the spool's bytes, or an empty array if it cannot be opened, so a missing spool
    // shows up as a failed parse.
    QByteArray spooled() const
    {
        QFile in(spool());
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    [[nodiscard]] QString spool() const { return m_dir.filePath(QStringLiteral("spool.eml")); }

    // The offset of 3600 seconds is why the expected Date header ends in +0100.
    const QDateTime m_date = QDateTime(QDate(2026, 12, 5), QTime(15, 35, 52), Qt::OffsetFromUTC, 3600);
    QTemporaryDir m_dir;
};

// A non-ASCII subject, body and file name, a lone dot line and 100000 binary bytes must all
// survive. The spool must pass WireFault, and GMime must read back each header and attachment byte
// for byte.
TEST_F(MessageComposerTest, AMessageWithAttachmentsReadsBackAsWritten)
{
    QByteArray binary;
    // 31 is odd, so i*31 % 256 visits every byte value in each run of 256, including NUL, CR and
    // LF. Any text or line-end conversion of the attachment would change it.
    for (int i = 0; i < 100000; ++i)
        binary.append(static_cast<char>(i * 31 % 256));
    OutgoingMessage message;
    message.AddTo(QStringLiteral("Zentrale <central@example.org>"));
    message.from = QStringLiteral("branch7@example.org");
    message.subject = QStringLiteral("DAT Übertragung № 42 — Größe");
    // The lone dot line is what SMTP would take as the end of data if it went out unchanged.
    message.text = QStringLiteral("Zeile eins\r\nZeile zwei: äöü\r\n.\r\n");
    message.Attach(writeFile(QStringLiteral("Att00042.z00"), binary));
    message.Attach(writeFile(QStringLiteral("Bericht März.csv"), "a;b\r\n1;2\r\n"));

    const ComposeResult result = ComposeMessage(message, spool(), m_date);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.envelopeFrom, QByteArray("branch7@example.org"));
    EXPECT_EQ(result.envelopeTo, QList<QByteArray>{"central@example.org"});
    // The reported size must equal that of the file actually written.
    EXPECT_EQ(result.size, QFileInfo(spool()).size());

    const QByteArray raw = spooled();
    // An empty result means every line ends in CRLF, is at most 998 characters and is 7-bit, so
    // the spool can be sent as written.
    EXPECT_EQ(test::WireFault(raw), QString());
    const test::ParsedMail mail = test::ParseMail(raw);
    ASSERT_TRUE(mail.parsed);
    EXPECT_EQ(mail.subject, message.subject);
    EXPECT_EQ(mail.from, QStringLiteral("branch7@example.org"));
    EXPECT_EQ(mail.to, QStringList{QStringLiteral("central@example.org")});
    EXPECT_EQ(mail.messageId, result.messageId);
    EXPECT_TRUE(result.messageId.endsWith(QStringLiteral("@example.org")));
    EXPECT_EQ(mail.date, QStringLiteral("Sat, 05 Dec 2026 15:35:52 +0100"));
    // Line ends come back as the transfer encoding keeps them; the lines are what count.
    EXPECT_EQ(QString(mail.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), QStringLiteral("Zeile eins\nZeile zwei: äöü\n.\n"));
    ASSERT_EQ(mail.attachments.size(), 2);
    EXPECT_EQ(mail.attachments.at(0).first, QStringLiteral("Att00042.z00"));
    EXPECT_EQ(mail.attachments.at(0).second, binary);
    EXPECT_EQ(mail.attachments.at(1).first, QStringLiteral("Bericht März.csv"));
    EXPECT_EQ(mail.attachments.at(1).second, QByteArray("a;b\r\n1;2\r\n"));
}

// A Message-Id supplied by the caller must appear unchanged in angle brackets, in either spelling
// of the header name. Text alone, with no attachments, must produce no multipart structure.
TEST_F(MessageComposerTest, KeepsTheQueuedMessageIdAndSendsPlainTextAlone)
{
    OutgoingMessage message;
    message.AddTo(QStringLiteral("central@example.org"));
    message.from = QStringLiteral("branch7@example.org");
    message.subject = QStringLiteral("FA_ plain");
    message.text = QStringLiteral("ok\r\n");
    message.messageId = QStringLiteral("outmail-17.site7@example.org");

    const ComposeResult result = ComposeMessage(message, spool(), m_date);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const QByteArray raw = spooled();
    EXPECT_TRUE(raw.contains("Message-Id: <outmail-17.site7@example.org>\r\n")
                || raw.contains("Message-ID: <outmail-17.site7@example.org>\r\n")) << raw.constData();
    EXPECT_TRUE(raw.contains("Subject: FA_ plain\r\n"));
    EXPECT_FALSE(raw.contains("multipart"));
    EXPECT_EQ(test::ParseMail(raw).text, QStringLiteral("ok\r\n"));
}

// An attachment path that does not exist makes composing fail, and the error must name the file.
TEST_F(MessageComposerTest, AMissingAttachmentIsAnErrorNamingTheFile)
{
    OutgoingMessage message;
    message.AddTo(QStringLiteral("central@example.org"));
    message.from = QStringLiteral("branch7@example.org");
    message.Attach(m_dir.filePath(QStringLiteral("gone.z00")));
    const ComposeResult result = ComposeMessage(message, spool(), m_date);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error.contains(QStringLiteral("gone.z00"))) << result.error.toStdString();
}


// AddTo splits on semicolons and commas and keeps bare addresses. The envelope and the To header
// must list the same three addresses in the same order.
TEST_F(MessageComposerTest, ARecipientListReachesEveryAddressWhicheverSeparatorItUses)
{
    OutgoingMessage message;
    message.AddTo(QStringLiteral("central@example.org; Desk <desk@example.org>, audit@example.net"));
    message.from = QStringLiteral("branch7@example.org");
    const ComposeResult result = ComposeMessage(message, spool(), m_date);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.envelopeTo,
              QList<QByteArray>({"central@example.org", "desk@example.org", "audit@example.net"}));
    EXPECT_EQ(test::ParseMail(spooled()).to,
              QStringList({"central@example.org", "desk@example.org", "audit@example.net"}));

    // The bad entry is set directly on to; composing must still refuse the whole list, quoting the
    // entry it could not read.
    message.to = {QStringLiteral("central@example.org; nobody")};
    const ComposeResult refused = ComposeMessage(message, spool(), m_date);
    EXPECT_EQ(refused.error, QStringLiteral("The recipient address \"nobody\" cannot be read"));
}

}  // namespace
}  // namespace parcelo
