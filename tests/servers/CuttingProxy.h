#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace parcelo::test {

// A TCP proxy on 127.0.0.1 in front of a real server that breaks the session at
// a chosen point: once a marker has passed in one direction, it forwards a
// number of further bytes and then either closes both connections (the server
// "went away") or stops forwarding and stays silent (the server "hangs"). This
// is how a connection lost in the middle of RETR, DELE, QUIT or DATA is tested.
// It serves at most kMaxConnections clients and holds at most what one read
// delivers.
class CuttingProxy : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxConnections = 8;

    enum class Direction { FromServer, FromClient };
    enum class Cut { Close, Stall };

    explicit CuttingProxy(quint16 targetPort, QObject* parent = nullptr);
    ~CuttingProxy() override;

    // Listens on a free port; false when it cannot.
    [[nodiscard]] bool listen();
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    // "127.0.0.1:port", "pop3://..." and so on are built by the caller from port().

    // Arms the cut: after `marker` (empty: from the start) has passed in
    // `direction`, `extraBytes` more bytes pass, then `how` happens. Applies to
    // every connection made after the call.
    void cutAfter(Direction direction, const QByteArray& marker, qint64 extraBytes, Cut how = Cut::Close);
    // True once a connection has been cut.
    [[nodiscard]] bool hasCut() const { return m_cut; }

Q_SIGNALS:
    // A connection has just been cut (closed or stalled).
    void cutMade();

private:
    struct Link;
    void onNewConnection();
    void forward(Link& link, QTcpSocket& from, QTcpSocket& to, Direction direction);
    void cut(Link& link);

    QTcpServer m_server;
    quint16 m_targetPort;
    Direction m_direction = Direction::FromServer;
    QByteArray m_marker;
    qint64 m_extraBytes = -1;  // -1: never cut
    Cut m_how = Cut::Close;
    bool m_cut = false;
    int m_connections = 0;
    std::vector<std::unique_ptr<Link>> m_links;
};

}  // namespace parcelo::test
