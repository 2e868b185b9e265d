#include "servers/CuttingProxy.h"

#include <QTcpSocket>

namespace parcelo::test {

struct CuttingProxy::Pipe {
    QTcpSocket* client = nullptr;
    QTcpSocket upstream;
    qint64 clientBytes = 0;
    bool stopped = false;
};

CuttingProxy::CuttingProxy(quint16 serverPort, qint64 afterClientBytes, Action action)
    : m_serverPort(serverPort), m_afterClientBytes(afterClientBytes), m_action(action)
{
    connect(&m_listener, &QTcpServer::newConnection, this, &CuttingProxy::onNewConnection);
    m_listener.listen(QHostAddress::LocalHost, 0);
}

CuttingProxy::~CuttingProxy()
{
    for (auto& pipe : m_pipes) {
        pipe->upstream.abort();
        if (pipe->client)
            pipe->client->abort();
    }
}

QString CuttingProxy::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

void CuttingProxy::onNewConnection()
{
    while (QTcpSocket* client = m_listener.nextPendingConnection()) {
        auto pipe = std::make_unique<Pipe>();
        pipe->client = client;
        client->setParent(this);
        Pipe* p = pipe.get();
        connect(client, &QTcpSocket::readyRead, this, [this, p] { pass(*p); });
        connect(&p->upstream, &QTcpSocket::connected, this, [this, p] { pass(*p); });
        connect(&p->upstream, &QTcpSocket::readyRead, this, [this, p] { pass(*p); });
        connect(client, &QTcpSocket::disconnected, this, [p] {
            if (!p->stopped)
                p->upstream.disconnectFromHost();
        });
        connect(&p->upstream, &QTcpSocket::disconnected, this, [p] {
            if (!p->stopped)
                p->client->disconnectFromHost();
        });
        p->upstream.connectToHost(QHostAddress::LocalHost, m_serverPort);
        m_pipes.push_back(std::move(pipe));
    }
}

void CuttingProxy::pass(Pipe& pipe)
{
    if (pipe.stopped || pipe.upstream.state() != QAbstractSocket::ConnectedState)
        return;
    if (const QByteArray down = pipe.upstream.readAll(); !down.isEmpty())
        pipe.client->write(down);
    const QByteArray up = pipe.client->readAll();
    if (up.isEmpty())
        return;
    const qint64 allowed = m_afterClientBytes - pipe.clientBytes;
    pipe.clientBytes += up.size();
    if (pipe.clientBytes <= m_afterClientBytes) {
        pipe.upstream.write(up);
        return;
    }
    if (allowed > 0)
        pipe.upstream.write(up.left(allowed));
    pipe.stopped = true;
    m_acted = true;
    // Stalled: what the client sends next piles up in the kernel's buffers
    // instead of this proxy's, so the client's writes come to a halt.
    pipe.client->setReadBufferSize(1);
    if (m_action == Action::Cut) {
        pipe.upstream.abort();
        pipe.client->abort();
    }
}

}  // namespace parcelo::test
