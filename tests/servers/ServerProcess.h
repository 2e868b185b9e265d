#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace parcelo::test {

// A free TCP port on 127.0.0.1, as the system hands it out now.
[[nodiscard]] quint16 FreeLoopbackPort();

// Waits until something accepts connections on 127.0.0.1:port, at most `timeoutMs`.
// Waits until something listens on the loopback `port`; false at the time
// limit, or at once when `owner` (the server meant to listen) has ended.
[[nodiscard]] bool WaitForPort(quint16 port, int timeoutMs, QProcess* owner = nullptr);

// One server child process: started, waited for on its ports, stopped with SIGTERM.
// A server that will not start fails loudly: start() returns the reason, with its output.
class ServerProcess {
public:
    explicit ServerProcess(QString name) : m_name(std::move(name)) {}
    ~ServerProcess() { stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Empty on success, else what went wrong.
    [[nodiscard]] QString start(const QString& program, const QStringList& arguments, const QList<quint16>& ports,
                                int timeoutMs = 60000);
    void stop();
    [[nodiscard]] bool running() const { return m_process.state() != QProcess::NotRunning; }
    [[nodiscard]] QString output();

private:
    QString m_name;
    QProcess m_process;
    QByteArray m_output;
};

// Runs a short command to its end (bounded); empty on success, else its output.
[[nodiscard]] QString RunCommand(const QString& program, const QStringList& arguments,
                                 const QMap<QString, QString>& environment = {}, int timeoutMs = 60000);

}  // namespace parcelo::test
