/*
 * Exercises SpoolFile through a fixture that opens it in a fresh temporary folder, appends bytes,
 * flushes, and reads them back in 64 KiB pieces until an empty piece marks the end. The tests
 * check four things: the folder shows no entry while the spool holds data, buffered and
 * written-through appends come back in order, opening again or clearing empties it, and a failed
 * open names the folder and refuses later appends.
 */
#include "agent/components/SpoolFile.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parcelo {
namespace {

class SpoolFileTest : public ::testing::Test {
protected:
    // Reads to the end in pieces of 64 * 1024 bytes, stopping at the first empty piece or the
    // first failed read. The cap of 1000 pieces bounds the loop at 64000 KiB even if read never
    // returns an empty piece. Each piece must have a value, so a failed read is recorded as a test
    // failure with the spool's error text and ends the loop.
    QByteArray readAll()
    {
        QByteArray all;
        for (int i = 0; i < 1000; ++i) {
            const std::optional<QByteArray> piece = m_spool.read(64 * 1024);
            EXPECT_TRUE(piece.has_value()) << m_spool.errorString().toStdString();
            if (!piece || piece->isEmpty())
                break;
            all += *piece;
        }
        return all;
    }
    QStringList namesInFolder() const
    {
        // Hidden and System are included so that a dot-file or a system-flagged spool file would
        // still be listed and fail the check.
        return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    // Declared before m_spool, so it is destroyed after it: members are destroyed in reverse
    // order, so the spool is gone before the folder is removed.
    QTemporaryDir m_dir;
    SpoolFile m_spool;
};

// Whatever way the process ends, no spool file is left in the folder.
TEST_F(SpoolFileTest, HasNoNameInItsFolder)
{
    ASSERT_TRUE(m_spool.open(m_dir.path())) << m_spool.errorString().toStdString();
    ASSERT_TRUE(m_spool.append("message", 7));
    ASSERT_TRUE(m_spool.flush());
    // The data has been flushed, yet the folder lists nothing: the spool holds bytes without a
    // visible name.
    EXPECT_EQ(namesInFolder(), QStringList());
}

// Small appends are buffered and large ones written through, in order.
TEST_F(SpoolFileTest, ReadsBackWhatWasAppendedAcrossItsBuffer)
{
    ASSERT_TRUE(m_spool.open(m_dir.path()));
    QByteArray expected;
    for (int i = 0; i < 300; ++i) {
        // Every line is 80 bytes: the number right-justified to 78 with dots, then CRLF. For
        // example, 7 becomes 77 dots, then "7", then CRLF. 300 lines give 24000 bytes.
        const QByteArray line = QByteArray::number(i).rightJustified(78, '.') + "\r\n";
        ASSERT_TRUE(m_spool.append(line.constData(), line.size()));
        expected += line;
        if (i == 150) {
            // A block longer than the buffer, appended in the middle while earlier small lines
            // still sit in it, so the read-back shows whether buffered bytes were written before
            // the block.
            const QByteArray block(SpoolFile::kBufferSize + 17, 'x');
            ASSERT_TRUE(m_spool.append(block.constData(), block.size()));
            expected += block;
        }
    }
    ASSERT_TRUE(m_spool.flush());
    // The expected size is 24000 + kBufferSize + 17.
    EXPECT_EQ(m_spool.size(), expected.size());
    EXPECT_TRUE(readAll() == expected);
}

// The next message starts from an empty file, not after the last one.
TEST_F(SpoolFileTest, ClearStartsTheNextMessageOver)
{
    ASSERT_TRUE(m_spool.open(m_dir.path()));
    const QByteArray first(100 * 1024, 'a');
    ASSERT_TRUE(m_spool.append(first.constData(), first.size()));
    ASSERT_TRUE(m_spool.flush());
    // 100 KiB comes back as one 65536-byte piece and one 36864-byte piece.
    ASSERT_EQ(readAll().size(), first.size());

    ASSERT_TRUE(m_spool.open(m_dir.path()));  // open again: emptied
    EXPECT_EQ(m_spool.size(), 0);
    ASSERT_TRUE(m_spool.append("b", 1));
    ASSERT_TRUE(m_spool.flush());
    EXPECT_EQ(readAll(), QByteArray("b"));
    ASSERT_TRUE(m_spool.clear());
    EXPECT_EQ(readAll(), QByteArray());
}

TEST_F(SpoolFileTest, AFolderThatCannotHoldItIsNamedInTheError)
{
    const QString missing = m_dir.filePath(QStringLiteral("missing"));
    // The folder does not exist, so open fails, the spool stays closed, and a later append is
    // refused.
    EXPECT_FALSE(m_spool.open(missing));
    EXPECT_FALSE(m_spool.isOpen());
    EXPECT_TRUE(m_spool.errorString().contains(missing)) << m_spool.errorString().toStdString();
    EXPECT_FALSE(m_spool.append("x", 1));
}

}  // namespace
}  // namespace parcelo
