// Copies of messages that can never be stored: their names, and that no copy
// ever replaces a file or leaves a partial one behind.
#include "agent/receiving/SetAsideFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace parcelo;

namespace {

const QDateTime kWhen(QDate(2026, 12, 5), QTime(15, 35, 52));

QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(SetAsideFolder, NamesACopyByDateAndUidAndNeverReplacesAFile)
{
    QTemporaryDir site;
    const QString dir = site.filePath("SetAside");
    SetAsideFolder folder(dir);

    const std::optional<QString> first = folder.choose("../uid 1/é", kWhen);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, dir + "/20261205-153552-___uid_1__.eml");
    QByteArray raw("Subject: x\r\n\r\nbody\r\n");
    QBuffer text(&raw);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    ASSERT_TRUE(SetAsideFolder::write(text, *first).ok());
    EXPECT_TRUE(SetAsideFolder::holds(*first, text));
    QByteArray other("Subject: y\r\n\r\nbody\r\n");
    QBuffer otherText(&other);
    ASSERT_TRUE(otherText.open(QIODevice::ReadOnly));
    EXPECT_FALSE(SetAsideFolder::holds(*first, otherText));

    // The same message again at the same second: the next name.
    EXPECT_EQ(folder.choose("../uid 1/é", kWhen), std::optional<QString>(dir + "/20261205-153552-___uid_1__(1).eml"));
    // A copy onto a taken name fails, and leaves the file and the folder as they were.
    EXPECT_FALSE(SetAsideFolder::write(otherText, *first).ok());
    EXPECT_TRUE(SetAsideFolder::holds(*first, text));
    EXPECT_EQ(Entries(dir), QStringList({"20261205-153552-___uid_1__.eml"}));
}

}  // namespace
