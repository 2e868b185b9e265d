/*
 * Checks the run log pieces: the line-end rule for entries, the header and entry layout a RunLog
 * writes, how NextLogFilePath picks and rotates numbered log files in a folder, and the text of
 * the four-count run summary. Two helpers read and write whole files, so each test compares exact
 * bytes, CR LF line ends included.
 */
#include "agent/core/RunLog.h"
#include "agent/core/RunSummary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Returns the file's bytes, or the marker <missing> when it cannot be opened, so a missing file
// never equals expected content, not even empty content.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Truncates and writes; if the open fails, ASSERT_TRUE marks the test failed and returns from this
// helper without writing.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// A CR LF is added to OK and kept when already present, x and the empty string come back
// unchanged, and a bare LF ending still gets CR LF appended.
TEST(WriteLog, LineEndRule)
{
    EXPECT_EQ(parcelo::WithLogLineEnd("OK"), "OK\r\n");
    EXPECT_EQ(parcelo::WithLogLineEnd("Done\r\n"), "Done\r\n");
    EXPECT_EQ(parcelo::WithLogLineEnd("x"), "x");
    EXPECT_EQ(parcelo::WithLogLineEnd(""), "");
    EXPECT_EQ(parcelo::WithLogLineEnd("ends in LF\n"), "ends in LF\n\r\n");
}

TEST(RunLog, HeaderThenEveryEntryOnALineOfItsOwn)
{
    QTemporaryDir dir;
    parcelo::RunLog log;
    // The header written on open is the run time in long English form, with a leading blank.
    ASSERT_TRUE(log.open(dir.filePath("Log.00"), parcelo::RunLogHeader(QDateTime(QDate(2026, 12, 5), QTime(15, 35, 52)))));
    log.write(parcelo::WithLogLineEnd("first"));
    log.write(parcelo::WithLogLineEnd("x"));
    // Although x comes back from WithLogLineEnd without a line end, the expected file shows it on
    // its own line, so write itself separates entries.
    log.write(parcelo::WithLogLineEnd("last\r\n"));
    log.close();
    EXPECT_EQ(contentOf(dir.filePath("Log.00")),
              " Parcelo for Saturday, December 05, 2026 3:35:52 PM\r\nfirst\r\nx\r\nlast\r\n");
}

TEST(NextLogFilePath, FillsTheLowestFreeNumberThenRotates)
{
    QTemporaryDir dir;
    const QString logDir = dir.filePath("log");
    // The folder is absent at first; the ten calls give Log.00 to Log.09 in turn, each the lowest
    // number not yet taken, and writing n into each file records which call made it.
    for (int n = 0; n < 10; ++n) {
        const QString p = parcelo::NextLogFilePath(logDir, "Log.");
        EXPECT_EQ(p, QDir(logDir).filePath(QStringLiteral("Log.%1").arg(n, 2, 10, QLatin1Char('0'))));
        writeFile(p, QByteArray::number(n));
    }
    // The eleventh: every generation moves one number down, the newest is 09.
    const QString eleventh = parcelo::NextLogFilePath(logDir, "Log.");
    // With all ten taken, contents shift down one number: what Log.00 held (0) is dropped, Log.00
    // now holds 1, Log.08 holds 9, and Log.09 is left empty for the new run.
    EXPECT_EQ(eleventh, QDir(logDir).filePath("Log.09"));
    EXPECT_EQ(contentOf(eleventh), "");
    for (int n = 0; n < 9; ++n)
        EXPECT_EQ(contentOf(QDir(logDir).filePath(QStringLiteral("Log.%1").arg(n, 2, 10, QLatin1Char('0')))),
                  QByteArray::number(n + 1));
    // A deleted generation is the next one written; other prefixes are independent.
    ASSERT_TRUE(QFile::remove(QDir(logDir).filePath("Log.03")));
    // With Log.03 missing, it is reused without any shifting.
    EXPECT_EQ(parcelo::NextLogFilePath(logDir, "Log."), QDir(logDir).filePath("Log.03"));
    EXPECT_EQ(parcelo::NextLogFilePath(logDir, "DartLog."), QDir(logDir).filePath("DartLog.00"));
}

TEST(RunSummary, FourCountsWithTheirBlanksAndTabs)
{
    // With intNotSystemCount 1 and intDeletedCount 2 out of two messages, the summary reads 1 to
    // receive and 1 received; two queued and two sent give 2 and 2.
    parcelo::RunCounters c;
    c.intMsgCount = 2;
    c.intNotSystemCount = 1;
    c.intDeletedCount = 2;
    c.intOutMail = 2;
    c.intMailSent = 2;
    // Each label is padded to the same width before a tab, a blank and the count; only the Sent
    // line has two tabs.
    EXPECT_EQ(parcelo::RunSummaryText(c),
              "Messages To Receive \t 1\r\nMessages Received   \t 1\r\nMessages To Send    \t 2\r\n"
              "Messages Sent       \t\t 2\r\n");
}

TEST(RunSummary, ABrokenSessionShowsNoNegativeReceivedCount)
{
    parcelo::RunCounters c;
    // These counts would give a negative received count, which the summary shows as 0.
    c.intMsgCount = 3;
    c.intNotSystemCount = 2;
    c.intDeletedCount = 0;
    EXPECT_TRUE(parcelo::RunSummaryText(c).contains("Messages Received   \t 0\r\n"));
}

}  // namespace
