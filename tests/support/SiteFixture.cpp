/*
 * Drives one in-process agent Run per call in the fixture's site folder, with idle receiving and
 * sending steps unless the caller replaces them. It waits in a local event loop for the run's
 * ended signal or the timeout.
 */
#include "support/SiteFixture.h"

#include <QEventLoop>
#include <QTimer>
#include <QUuid>

namespace parcelo::test {

SiteFixture::~SiteFixture()
{
    // The run is destroyed first on purpose: the idle steps are declared after it, so they would
    // otherwise be destroyed before it.
    m_run.reset();
}

int SiteFixture::runAgent(const std::function<void(Run&)>& prepare, int timeoutMs)
{
    // The previous run goes before its view is replaced, since that Run was built with the old
    // view.
    m_run.reset();
    m_view = std::make_unique<test::RecordingView>(nullptr, nullptr);
    Run::Options options;
    options.siteDir = dir();
    // Each run gets a fresh connection name, so it never clashes with the fixture's own connection
    // or with an earlier run.
    options.connectionName = QStringLiteral("run-") + QUuid::createUuid().toString(QUuid::Id128);
    // The lambda reads `clock` at each call, so a test can change it even after the run is built.
    options.clock = [this] { return clock; };
    m_run = std::make_unique<Run>(options, *m_view);
    m_run->setReceiving(m_idleReceiving);
    m_run->setSending(m_idleSending);
    if (prepare)
        prepare(*m_run);

    QEventLoop loop;
    int status = -1;
    QObject::connect(m_run.get(), &Run::ended, &loop, [&](int s) {
        status = s;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // Main is queued and runs only once the loop starts. The hasEnded check covers a run that
    // `prepare` already ended, whose signal would never reach the loop. On timeout, `status` stays
    // -1.
    QTimer::singleShot(0, m_run.get(), &Run::Main);
    if (!m_run->hasEnded())
        loop.exec();
    return status;
}

}  // namespace parcelo::test
