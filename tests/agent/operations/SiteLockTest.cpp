// The site lock and the last run's record, in-process: open-file-description
// locks conflict between two SiteLock objects of one process too.
#include "agent/core/Run.h"
#include "agent/operations/ExclusiveRun.h"
#include "agent/operations/LastRun.h"
#include "agent/operations/SiteLock.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace parcelo;

namespace {

// A fixed start time, so the recorded times can be compared exactly.
const QDateTime kStart(QDate(2026, 12, 5), QTime(15, 35, 52));

class SiteLockTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder as the site.
    QString site() const { return m_dir.path(); }
    QTemporaryDir m_dir;
};

TEST_F(SiteLockTest, ASecondLockOfTheSiteIsRefusedAndToldWhoHoldsIt)
{
    SiteLock first(site());
    ASSERT_EQ(first.tryLock(kStart).outcome, SiteLock::Outcome::Acquired);

    SiteLock second(site());
    // The refusal names the holder as the first lock recorded it: this process's pid and the time
    // given to that tryLock, not the later time passed here.
    const SiteLock::Result refused = second.tryLock(kStart.addSecs(60));
    EXPECT_EQ(refused.outcome, SiteLock::Outcome::Held);
    EXPECT_EQ(refused.holder.pid, ::getpid());
    EXPECT_EQ(refused.holder.since, kStart);

    // currentHolder reads the holder while the lock is still held by another object.
    const auto holder = SiteLock::currentHolder(site());
    ASSERT_TRUE(holder.has_value());
    EXPECT_EQ(holder->pid, ::getpid());
}

TEST_F(SiteLockTest, TheLockIsFreeOnceItsHolderIsGoneAndItsFileStays)
{
    {
        SiteLock first(site());
        ASSERT_EQ(first.tryLock(kStart).outcome, SiteLock::Outcome::Acquired);
    }
    // Leaving the scope destroys the SiteLock and frees the lock, but the lock file stays in the
    // folder and can be locked again.
    EXPECT_FALSE(SiteLock::currentHolder(site()).has_value());
    EXPECT_TRUE(QFileInfo::exists(QDir(site()).filePath(kSiteLockFileName)));
    SiteLock next(site());
    EXPECT_EQ(next.tryLock(kStart).outcome, SiteLock::Outcome::Acquired);
}

TEST_F(SiteLockTest, AMissingSiteFolderFailsTheLockWithItsReason)
{
    SiteLock lock(site() + "/missing");
    const SiteLock::Result r = lock.tryLock(kStart);
    EXPECT_EQ(r.outcome, SiteLock::Outcome::Failed);
    // The reason carries the system's error text for the missing folder.
    EXPECT_TRUE(r.error.contains("No such file or directory")) << r.error.toStdString();
    EXPECT_FALSE(SiteLock::currentHolder(site() + "/missing").has_value());
}

TEST_F(SiteLockTest, ARunStartedWhileTheSiteIsLockedEndsAtOnceAndRecordsNothing)
{
    SiteLock held(site());
    ASSERT_EQ(held.tryLock(kStart).outcome, SiteLock::Outcome::Acquired);
    bool ran = false;
    char buffer[512] = {};
    // fmemopen writes RunExclusively's messages into buffer, and one byte is kept back so the text
    // stays NUL-terminated.
    std::FILE* err = fmemopen(buffer, sizeof buffer - 1, "w");
    // The clock and the body are passed as functions, and the body must not run at all while the
    // lock is held.
    const int status = RunExclusively(site(), [] { return kStart; }, [&] { ran = true; return 0; }, err);
    std::fclose(err);
    EXPECT_EQ(status, static_cast<int>(ExitStatus::AlreadyRunning));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(QString::fromLocal8Bit(buffer).startsWith("parcelo: another run of the site " + site() + " is going (pid "))
        << buffer;
    // A refused run leaves no last-run record.
    EXPECT_FALSE(ReadLastRun(site()).has_value());
}

TEST_F(SiteLockTest, ARunOfAMissingSiteFolderSaysSoAndDoesNotStart)
{
    char buffer[512] = {};
    std::FILE* err = fmemopen(buffer, sizeof buffer - 1, "w");
    bool ran = false;
    const int status = RunExclusively(site() + "/missing", [] { return kStart; }, [&] { ran = true; return 0; }, err);
    std::fclose(err);
    EXPECT_EQ(status, static_cast<int>(ExitStatus::StartupFailed));
    EXPECT_FALSE(ran);
    // The whole message is fixed, ending in a newline.
    EXPECT_EQ(QString::fromLocal8Bit(buffer), "parcelo: the site folder " + site() + "/missing does not exist\n");
}

TEST_F(SiteLockTest, ARunHoldsTheLockWhileItGoesAndRecordsItsEnd)
{
    QDateTime now = kStart;
    // The clock is read before the body and again after it. The body moves it on by 42 seconds, so
    // the recorded end falls 42 seconds after the start.
    const int status = RunExclusively(site(), [&] { return now; }, [&] {
        EXPECT_TRUE(SiteLock::currentHolder(site()).has_value());
        now = now.addSecs(42);
        return 3;
    });
    // The body's return value becomes the run's status, and the lock is free again afterwards.
    EXPECT_EQ(status, 3);
    EXPECT_FALSE(SiteLock::currentHolder(site()).has_value());
    const auto last = ReadLastRun(site());
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->start, kStart);
    EXPECT_EQ(last->end, kStart.addSecs(42));
    EXPECT_EQ(last->exitStatus, 3);
    EXPECT_EQ(ExitStatusMeaning(last->exitStatus), "closed through an error (see the run log)");
}

}  // namespace
