/*
 * Tests ReadSpooledMessage by writing raw message bytes to spool.eml in a temporary folder and
 * reading them back with an "attach" folder for decoded attachments. The returned SpooledMessage
 * carries decoded headers, single-part text, and parts whose attachments were written to files.
 * The tests check RFC 2047 and RFC 2231 decoding, the text of a single-part message, names that
 * stay inside the folder and never overwrite, and control characters in headers. They also cover a
 * missing folder, which yields an error while headers are still read, and nesting too deep to
 * parse, which yields a problem entry.
 */
#include "agent/components/SpooledMessageReader.h"

#include "agent/components/TestMessages.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parcelo {
namespace {

using namespace parcelo::test;

// A spool file and an attachment folder in one temporary folder.
class SpooledMessageReaderTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so every test starts with its own temporary folder
    // and an empty attach subfolder.
    void SetUp() override { ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("attach"))); }

    // Truncates and closes the spool before reading, so the reader sees exactly `raw` and every
    // byte is on disk.
    SpooledMessage read(const QByteArray& raw)
    {
        QFile spool(m_dir.filePath(QStringLiteral("spool.eml")));
        EXPECT_TRUE(spool.open(QIODevice::WriteOnly | QIODevice::Truncate));
        spool.write(raw);
        spool.close();
        return ReadSpooledMessage(spool.fileName(), attachDir());
    }

    QString attachDir() const { return m_dir.filePath(QStringLiteral("attach")); }

    // A missing file yields "<missing>", so it never compares equal to an expected content, not
    // even to an empty one.
    static QByteArray contentOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_dir;
};

TEST_F(SpooledMessageReaderTest, ReadsHeadersTextAndDecodesAttachmentsToFiles)
{
    const SpooledMessage read = this->read(TwoAttachmentMessage());
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    const PopMessage& m = read.message;
    EXPECT_EQ(m.subject, NonAsciiSubject());
    EXPECT_EQ(m.from, QStringLiteral("sender@site-a.example"));
    EXPECT_EQ(m.firstTo, QStringLiteral("receiver@site-b.example"));
    EXPECT_EQ(m.header(QStringLiteral("return-path")), QStringLiteral("<sender@site-a.example>"));
    EXPECT_EQ(m.header(QStringLiteral("Date")), QStringLiteral("Tue, 01 Jul 2025 10:00:00 +0200"));
    EXPECT_TRUE(m.text.isEmpty());  // a multipart message has its text in its parts

    // The text part plus the two attachments of TwoAttachmentMessage.
    ASSERT_EQ(m.parts.size(), 3);
    // The text part gets no file; its decoded text is kept in the part instead.
    EXPECT_TRUE(m.parts[0].fileName.isEmpty());
    EXPECT_TRUE(m.parts[0].contentType.startsWith(QStringLiteral("text/plain")));
    EXPECT_EQ(m.parts[0].text, QString::fromUtf8("Hallo Welt ü\r\n"));

    // The attachment's file name is its full path, joined onto the attach folder.
    EXPECT_EQ(m.parts[1].fileName, QDir(attachDir()).filePath(QStringLiteral("data.zip")));
    EXPECT_EQ(contentOf(m.parts[1].fileName), BinaryBytes());
    EXPECT_TRUE(m.parts[1].contentType.startsWith(QStringLiteral("application/octet-stream")));
    // The RFC 2231 name is percent-decoded as UTF-8: %C3%BC gives "ü", %20 a blank and %E2%82%AC
    // "€".
    EXPECT_EQ(QFileInfo(m.parts[2].fileName).fileName(), QString::fromUtf8("übersicht €.csv"));
    EXPECT_EQ(contentOf(m.parts[2].fileName), "a;b\r\n1;2\r\n");
}

TEST_F(SpooledMessageReaderTest, HostileAndRepeatedNamesLandInsideTheFolderUnderDistinctNames)
{
    // A file already occupying "same.zip" before the message is read, so the first "same.zip"
    // attachment must not take that name.
    QFile existing(QDir(attachDir()).filePath(QStringLiteral("same.zip")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("from an earlier run");
    existing.close();

    // Four attachments follow the text part. The names are a climb out of the folder, the same
    // name twice, and a bare "..".
    const SpooledMessage read = this->read(MultipartMessage("names", "x",
                                                            {{"filename=\"../../evil\"", "E"},
                                                             {"filename=\"same.zip\"", "S1"},
                                                             {"filename=\"same.zip\"", "S2"},
                                                             {"filename=\"..\"", "D"}}));
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    QStringList names;
    QByteArrayList contents;
    // mid(1) skips the text part, which has no file.
    for (const MessagePart& part : read.message.parts.mid(1)) {
        // Each file's folder must be exactly the attach folder, whatever path the header named.
        EXPECT_EQ(QFileInfo(part.fileName).absolutePath(), QFileInfo(attachDir()).absoluteFilePath());
        names << QFileInfo(part.fileName).fileName();
        contents << contentOf(part.fileName);
    }
    // "../../evil" keeps only its last component. The taken "same.zip" pushes both copies to (1)
    // and (2). "..", which has no usable name, becomes "attachment".
    EXPECT_EQ(names, QStringList({"evil", "same(1).zip", "same(2).zip", "attachment"}));
    EXPECT_EQ(contents, QByteArrayList({"E", "S1", "S2", "D"}));
    EXPECT_EQ(contentOf(existing.fileName()), "from an earlier run");
    // The parent of the attach folder holds no "evil", so the climb did not leave the folder.
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("evil"))));
}

TEST_F(SpooledMessageReaderTest, SinglePartTextMessageGivesItsDecodedText)
{
    // Single-part message. The subject is ISO-8859-1 in Q form (=FC is ü, =DF is ß), the body is
    // quoted-printable in the same charset, and the upper-case TEXT/PLAIN must still be matched as
    // text.
    const SpooledMessage read = this->read("From: a@b.example\r\n"
                                           "Subject: =?ISO-8859-1?Q?Gr=FC=DFe?=\r\n"
                                           "Content-Type: TEXT/PLAIN; charset=iso-8859-1\r\n"
                                           "Content-Transfer-Encoding: quoted-printable\r\n"
                                           "\r\n"
                                           "Sch=F6ne Gr=FC=DFe\r\n");
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.message.subject, QString::fromUtf8("Grüße"));
    EXPECT_EQ(read.message.text, QString::fromUtf8("Schöne Grüße\r\n"));
    // A single-part text message gives its text directly and no parts.
    EXPECT_TRUE(read.message.parts.isEmpty());
}

TEST_F(SpooledMessageReaderTest, SinglePartAttachmentIsKeptAsAFile)
{
    // The body is a 256-byte BinaryBytes(1) in base64, and its disposition is attachment, so it
    // becomes a file rather than text.
    const SpooledMessage read = this->read("From: a@b.example\r\n"
                                           "Subject: file only\r\n"
                                           "Content-Type: application/zip\r\n"
                                           "Content-Disposition: attachment; filename=\"only.zip\"\r\n"
                                           "Content-Transfer-Encoding: base64\r\n"
                                           "\r\n" + BinaryBytes(1).toBase64() + "\r\n");
    ASSERT_TRUE(read.ok());
    ASSERT_EQ(read.message.parts.size(), 1);
    EXPECT_EQ(QFileInfo(read.message.parts[0].fileName).fileName(), QStringLiteral("only.zip"));
    EXPECT_EQ(contentOf(read.message.parts[0].fileName), BinaryBytes(1));
    EXPECT_TRUE(read.message.text.isEmpty());
}

TEST_F(SpooledMessageReaderTest, UnwritableAttachmentFolderIsAnError)
{
    // Without the attach folder, attachments cannot be written.
    ASSERT_TRUE(QDir(attachDir()).removeRecursively());
    const SpooledMessage read = this->read(TwoAttachmentMessage());
    EXPECT_FALSE(read.ok());
    // The result is an error, yet the headers read before the failure are still returned.
    EXPECT_EQ(read.message.subject, NonAsciiSubject());
}

TEST_F(SpooledMessageReaderTest, DecodedLineBreaksInHeadersBecomeBlanks)
{
    // Q-encoded words hiding a CR LF followed by a new "From:" line, and a tab and a BEL in
    // another header.
    const SpooledMessage read = this->read("From: a@b.example\r\n"
                                           "Subject: =?utf-8?Q?a=0D=0AFrom:_x@y?=\r\n"
                                           "X-Note: =?utf-8?Q?b=09c=07d?=\r\n"
                                           "\r\n"
                                           "text\r\n");
    ASSERT_TRUE(read.ok());
    // "a=0D=0AFrom:_x@y" decodes to "a", CR, LF, "From: x@y". CR and LF each become a blank, so no
    // second header line can appear.
    EXPECT_EQ(read.message.subject, QStringLiteral("a  From: x@y"));
    EXPECT_EQ(read.message.header(QStringLiteral("Subject")), QStringLiteral("a  From: x@y"));
    // The tab (=09) and the BEL (=07) each become one blank.
    EXPECT_EQ(read.message.header(QStringLiteral("X-Note")), QStringLiteral("b c d"));
}

// Finding a free name costs the same for the last file as for the first, and
// there is no ceiling on how many files of one name a message may carry.
TEST_F(SpooledMessageReaderTest, ThousandsOfAttachmentsOfOneNameAllGetTheirOwnFile)
{
    // 10050 attachments, all named report.csv. The first keeps the name, and attachment i gets
    // report(i).csv, so the last, i = 10049, holds "10049".
    constexpr int kCount = 10050;
    QList<TestAttachment> attachments;
    for (int i = 0; i < kCount; ++i)
        attachments.append({"filename=\"report.csv\"", QByteArray::number(i)});
    const SpooledMessage read = this->read(MultipartMessage("many", "x", attachments));
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    // One part per attachment plus the text part at index 0.
    ASSERT_EQ(read.message.parts.size(), kCount + 1);
    EXPECT_EQ(QFileInfo(read.message.parts[1].fileName).fileName(), QStringLiteral("report.csv"));
    EXPECT_EQ(QFileInfo(read.message.parts.last().fileName).fileName(), QStringLiteral("report(10049).csv"));
    EXPECT_EQ(contentOf(read.message.parts.last().fileName), QByteArray::number(kCount - 1));
}

// Parts nested past the parser's limit are left out; that is said, never silent.
TEST_F(SpooledMessageReaderTest, PartsNestedTooDeepAreReportedAsProblems)
{
    // 5000 nested multipart levels, each opening boundary b<i>. The single innermost attachment is
    // followed by the closing boundaries in reverse order.
    constexpr int kDepth = 5000;
    QByteArray m = "From: a@b.example\r\nSubject: deep\r\nMIME-Version: 1.0\r\n";
    for (int i = 0; i < kDepth; ++i)
        m += "Content-Type: multipart/mixed; boundary=\"b" + QByteArray::number(i) + "\"\r\n\r\n--b" +
             QByteArray::number(i) + "\r\n";
    m += "Content-Type: application/octet-stream\r\n"
         "Content-Disposition: attachment; filename=\"deepest.bin\"\r\n\r\nDEEP\r\n";
    for (int i = kDepth - 1; i >= 0; --i)
        m += "--b" + QByteArray::number(i) + "--\r\n";
    const SpooledMessage read = this->read(m);
    // Reading still succeeds; only the too-deep part is dropped.
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    for (const MessagePart& part : read.message.parts)
        EXPECT_NE(QFileInfo(part.fileName).fileName(), QStringLiteral("deepest.bin"));
    // Exactly one problem is reported for the whole nesting, not one per level.
    ASSERT_EQ(read.message.problems.size(), 1);
    EXPECT_TRUE(read.message.problems.first().startsWith(
        QStringLiteral("parts nested deeper than the MIME parser's limit were not read")))
        << read.message.problems.first().toStdString();
}

}  // namespace
}  // namespace parcelo
