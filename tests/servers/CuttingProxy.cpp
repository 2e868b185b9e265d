/*
 * Accepts loopback clients, opens a matching connection to the target port for each, and relays
 * bytes both ways through forward(); each pair lives in a Link held by m_links. In the armed
 * direction forward() looks for the marker across reads using the Link's tail, lets extraLeft more
 * bytes through, then calls cut(). cut() either closes both sides or marks the Link stalled so
 * that later reads are dropped. cutAfter() only sets the proxy's settings, and onNewConnection
 * copies the marker state and byte budget into each Link when it is accepted.
 */
#include "servers/CuttingProxy.h"

namespace parcelo::test {

struct CuttingProxy::Link {
    std::unique_ptr<QTcpSocket> client;
    std::unique_ptr<QTcpSocket> server;
    QByteArray tail;            // the last bytes seen in the watched direction, to find a marker split across reads
    bool markerSeen = false;
    // Bytes still allowed through after the marker; the cut happens when this reaches zero or
    // below.
    qint64 extraLeft = 0;
    // Once set, forward() drains and drops everything on both sockets, and a close by the target
    // is not passed on to the client.
    bool stalled = false;
};

CuttingProxy::CuttingProxy(quint16 targetPort, QObject* parent) : QObject(parent), m_targetPort(targetPort)
{
    connect(&m_server, &QTcpServer::newConnection, this, &CuttingProxy::onNewConnection);
}

CuttingProxy::~CuttingProxy()
{
    // Signals to this proxy are disconnected first, so aborting the sockets does not run the
    // lambdas, which hold references into Links that are being destroyed.
    for (auto& link : m_links) {
        link->client->disconnect(this);
        link->server->disconnect(this);
        link->client->abort();
        link->server->abort();
    }
}

bool CuttingProxy::listen()
{
    // Port 0 lets the system choose a free port, which is read back through port().
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void CuttingProxy::cutAfter(Direction direction, const QByteArray& marker, qint64 extraBytes, Cut how)
{
    m_direction = direction;
    m_marker = marker;
    m_extraBytes = extraBytes;
    m_how = how;
}

void CuttingProxy::onNewConnection()
{
    while (QTcpSocket* accepted = m_server.nextPendingConnection()) {
        // The counter also counts refused sockets, so the client after kMaxConnections, and every
        // one after it, is aborted at once.
        if (++m_connections > kMaxConnections) {
            accepted->abort();
            accepted->deleteLater();
            continue;
        }
        auto link = std::make_unique<Link>();
        link->client.reset(accepted);
        // The accepted socket is a child of the QTcpServer; detaching it leaves the Link's
        // unique_ptr as its only owner.
        accepted->setParent(nullptr);
        link->server = std::make_unique<QTcpSocket>();
        // An empty marker counts as already seen, so the byte budget starts at the first byte.
        link->markerSeen = m_marker.isEmpty();
        link->extraLeft = m_extraBytes;
        // The lambdas capture this reference; it stays valid because the Link is on the heap and
        // the vector moves only the pointer.
        Link& l = *link;
        connect(l.client.get(), &QTcpSocket::readyRead, this,
                [this, &l] { forward(l, *l.client, *l.server, Direction::FromClient); });
        connect(l.server.get(), &QTcpSocket::readyRead, this,
                [this, &l] { forward(l, *l.server, *l.client, Direction::FromServer); });
        // A stalled link keeps the client connected after the target closes, so the client sees
        // silence instead of a close.
        connect(l.server.get(), &QTcpSocket::disconnected, this, [&l] {
            if (!l.stalled)
                l.client->disconnectFromHost();
        });
        connect(l.client.get(), &QTcpSocket::disconnected, this, [&l] { l.server->disconnectFromHost(); });
        l.server->connectToHost(QHostAddress::LocalHost, m_targetPort);
        m_links.push_back(std::move(link));
    }
}

void CuttingProxy::forward(Link& link, QTcpSocket& from, QTcpSocket& to, Direction direction)
{
    // Reading happens before the stall check so the socket's buffer is drained even when the data
    // is dropped.
    QByteArray data = from.readAll();
    if (link.stalled)
        return;  // swallowed: the "server" hangs
    // A negative budget means the proxy is not armed; traffic in the other direction is always
    // relayed unchanged.
    if (m_extraBytes < 0 || direction != m_direction) {
        to.write(data);
        return;
    }
    if (!link.markerSeen) {
        const QByteArray window = link.tail + data;
        const qsizetype at = window.indexOf(m_marker);
        if (at < 0) {
            // Keeps marker size minus one bytes, enough to catch a marker split across reads; for
            // a 4-byte marker, the last 3 bytes are kept.
            link.tail = window.right(m_marker.size() - 1);
            to.write(data);
            return;
        }
        link.markerSeen = true;
        // Bytes of `data` up to the end of the marker pass; the rest counts as extra.
        const qsizetype markerEndInData = at + m_marker.size() - link.tail.size();
        to.write(data.left(markerEndInData));
        data = data.mid(markerEndInData);
    }
    // Example: extraLeft 10 with 25 bytes pending passes 10 and cuts; with 4 pending it passes 4
    // and leaves 6 for the next read. A budget of 0 cuts right after the marker.
    const qint64 pass = std::min<qint64>(link.extraLeft, data.size());
    to.write(data.left(pass));
    link.extraLeft -= pass;
    if (link.extraLeft <= 0)
        cut(link);
}

void CuttingProxy::cut(Link& link)
{
    // This flag covers the whole proxy, not one link.
    m_cut = true;
    if (m_how == Cut::Stall) {
        link.stalled = true;
        Q_EMIT cutMade();
        return;
    }
    // Pending bytes to the client are flushed before its graceful close; the target side is
    // aborted, so nothing more from it reaches the client.
    link.client->flush();
    link.client->disconnectFromHost();
    link.server->abort();
    Q_EMIT cutMade();
}

}  // namespace parcelo::test
