#pragma once

#include <QObject>
#include <QTcpServer>

#include <memory>
#include <vector>

class QTcpSocket;

namespace parcelo::test {

// A TCP proxy on a free loopback port in front of a local server. It passes
// each session through until the client has sent more than `afterClientBytes`
// bytes in it, then acts: Cut closes both sides at once (a connection lost in
// the middle of, say, DATA), Stall stops passing anything on while both sides
// stay open (a server gone silent).
class CuttingProxy : public QObject {
    Q_OBJECT
public:
    enum class Action { Cut, Stall };

    CuttingProxy(quint16 serverPort, qint64 afterClientBytes, Action action);
    ~CuttingProxy() override;

    [[nodiscard]] quint16 port() const { return m_listener.serverPort(); }
    // "127.0.0.1:port", as a server setting.
    [[nodiscard]] QString address() const;
    // Whether a session has been cut or stalled.
    [[nodiscard]] bool acted() const { return m_acted; }

private:
    struct Pipe;
    void onNewConnection();
    void pass(Pipe& pipe);

    QTcpServer m_listener;
    quint16 m_serverPort;
    qint64 m_afterClientBytes;
    Action m_action;
    bool m_acted = false;
    std::vector<std::unique_ptr<Pipe>> m_pipes;
};

}  // namespace parcelo::test
