#include "support/SiteFixture.h"

#include "common/database/Database.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

namespace parcelo::test {

SiteFixture::SiteFixture()
    : m_connection(QStringLiteral("fixture-") + QUuid::createUuid().toString(QUuid::Id128))
{
    QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ReadGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::ExeOther);
}

SiteFixture::~SiteFixture()
{
    m_run.reset();
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

QString SiteFixture::path(const QString& relative) const
{
    return QDir(m_dir.path()).filePath(relative);
}

QSqlDatabase SiteFixture::db()
{
    if (!QSqlDatabase::contains(m_connection)) {
        const OpenResult opened = OpenSiteDatabase(m_dir.path(), m_connection);
        EXPECT_TRUE(opened.ok) << opened.error.description.toStdString();
    }
    return QSqlDatabase::database(m_connection);
}

void SiteFixture::exec(const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db());
    ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString() << " in " << sql.toStdString();
    for (const QVariant& v : values)
        q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << " in " << sql.toStdString();
}

QVariant SiteFixture::scalar(const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db());
    EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
    for (const QVariant& v : values)
        q.addBindValue(v);
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    return q.next() ? q.value(0) : QVariant();
}

void SiteFixture::writeSettings(const QMap<QString, QVariant>& columns)
{
    QMap<QString, QVariant> row = {
        {QStringLiteral("id"), 1},
        {QStringLiteral("CommUserName"), QStringLiteral("testuser")},
        {QStringLiteral("CommUserPassword"), QStringLiteral("secret")},
        {QStringLiteral("CommAttachDir"), path(QStringLiteral("attach"))},
        {QStringLiteral("CommSMTP"), QStringLiteral("127.0.0.1:1")},
        {QStringLiteral("CommPOP3"), QStringLiteral("127.0.0.1:1")},
        {QStringLiteral("DefMailAddr"), QStringLiteral("site@example.test")},
        {QStringLiteral("SystemMailPrfx"), QStringLiteral("PARCEL")},
        {QStringLiteral("OutMailCount"), QStringLiteral("00000")},
        {QStringLiteral("OutMailDir"), path(QStringLiteral("out"))},
        {QStringLiteral("OutMailPrfx"), QStringLiteral("ABC")},
        {QStringLiteral("OutRmvDays"), 0},
        {QStringLiteral("InRmvDays"), 0},
        {QStringLiteral("InSysMailDir"), path(QStringLiteral("in"))},
        {QStringLiteral("ZipPswd"), QStringLiteral("zip-secret")},
        {QStringLiteral("AppMode"), 2},
        {QStringLiteral("AttExtention"), QStringLiteral("z00")},
        {QStringLiteral("CompanyName"), QStringLiteral("Test Site")},
        {QStringLiteral("SendOnly"), -1},
        {QStringLiteral("ArchiveYN"), -1},
    };
    for (auto it = columns.begin(); it != columns.end(); ++it)
        row[it.key()] = it.value();
    exec(QStringLiteral("DELETE FROM MailSettings"));
    const QStringList names = row.keys();
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    exec(QStringLiteral("INSERT INTO MailSettings (%1) VALUES (%2)").arg(names.join(u','), marks.join(u',')),
         row.values());
}

void SiteFixture::writeIni(const QByteArray& content)
{
    QFile f(path(QStringLiteral("Parcelo.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

int SiteFixture::runAgent(const std::function<void(Run&)>& prepare, int timeoutMs)
{
    m_run.reset();
    m_view = std::make_unique<ConsoleView>(nullptr, nullptr);
    Run::Options options;
    options.siteDir = m_dir.path();
    options.connectionName = QStringLiteral("run-") + QUuid::createUuid().toString(QUuid::Id128);
    options.clock = [this] { return clock; };
    m_run = std::make_unique<Run>(options, *m_view);
    if (prepare)
        prepare(*m_run);

    QEventLoop loop;
    int status = -1;
    QObject::connect(m_run.get(), &Run::ended, &loop, [&](int s) {
        status = s;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, m_run.get(), &Run::Main);
    if (!m_run->hasEnded())
        loop.exec();
    return status;
}

QStringList SiteFixture::logLines(const QString& name) const
{
    QFile f(QDir(m_dir.path()).filePath(QStringLiteral("log/") + name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

ProcessResult RunAgentProcess(const QStringList& arguments, int timeoutMs)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PARCELO_AGENT_BIN), arguments);
    ProcessResult r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

}  // namespace parcelo::test
