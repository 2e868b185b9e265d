#pragma once

#include "agent/components/MailStatus.h"
#include "agent/components/PopComponent.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTimer>

#include <functional>
#include <map>

namespace parcelo::test {

// A POP3 component played from a script, to drive exact event orders. It holds a
// mailbox and answers each request one event-loop turn later, as the real one
// does: by default like a well-behaved server; a test replaces the answer to any
// request through `script`, and can emit further events itself.
class ScriptedPop : public PopComponent {
public:
    // What the server holds. Attachments are given by bare name in `parts`; a
    // retrieval of contents writes them into the attachment directory.
    QList<PopMessage> mailbox;
    // Every request in order: "Login user", "Retrieve 2", "Retrieve 0", "Delete 3", "Logout", "Abort".
    QStringList requests;
    // Answers a request instead of the default when it returns true.
    std::function<bool(const QString& request)> script;

    Status Login(const QString&, const QString& user, const QString&) override
    {
        return request(QStringLiteral("Login ") + user, [this] {
            m_state = 1;
            emitProgress(pop_operation::kLogin, mail_status::kOk, QStringLiteral("+OK Logged in."));
        });
    }
    Status Retrieve(int what) override
    {
        return request(QStringLiteral("Retrieve %1").arg(what), [this, what] {
            if (what == 2) {
                m_messages.clear();
                for (const PopMessage& m : std::as_const(mailbox))
                    m_messages.append(PopMessage{m.uid, {}, {}, {}, {}, {}, {}, {}, {}});
                emitProgress(pop_operation::kRetrieve, mail_status::kUidl, {});
            } else {
                fetchContents();
                if (m_state == 0)
                    return;  // the session was dropped while the messages arrived
            }
            emitProgress(pop_operation::kRetrieve, mail_status::kOk, QStringLiteral("+OK"));
        });
    }
    Status Delete(const QString& position) override
    {
        return request(QStringLiteral("Delete ") + position, [this, position] {
            m_deleted.insert(position.toInt());
            emitProgress(pop_operation::kDelete, mail_status::kOk, QStringLiteral("+OK Marked to be deleted."));
        });
    }
    Status Logout() override
    {
        return request(QStringLiteral("Logout"), [this] {
            applyDeletions();
            emitProgress(pop_operation::kLogout, mail_status::kOk, QStringLiteral("+OK Logging out, messages deleted."));
        });
    }
    void Abort() override
    {
        requests << QStringLiteral("Abort");
        ++m_generation;
        m_state = 0;
        m_deleted.clear();
    }

    int State() const override { return m_state; }
    int MessageCount() const override { return m_state ? static_cast<int>(mailbox.size()) : 0; }
    QList<PopMessage>& Messages() override { return m_messages; }
    void setMode(int mode) override { modes << mode; }
    void setAttachmentDirectory(const QString& dir) override { m_attachDir = dir; }
    void setRetrieveOption(bool) override {}
    void Trace(const QString&, bool, bool, const QString&, const QString&) override {}

    QList<int> modes;

    // The server carries out the deletions of the session and ends it, as on an accepted QUIT.
    void applyDeletions()
    {
        QList<PopMessage> kept;
        for (qsizetype i = 0; i < mailbox.size(); ++i)
            if (!m_deleted.contains(static_cast<int>(i + 1)))
                kept.append(mailbox.at(i));
        mailbox = kept;
        m_deleted.clear();
        m_state = 0;
    }
    void dropConnection() { m_state = 0; m_deleted.clear(); }
    void emitProgress(int operation, int status, const QString& reply, qint64 bytesSoFar = 0, qint64 total = 0)
    {
        Q_EMIT Progress(operation, status, reply, 0, bytesSoFar, total);
    }
    // Answers the default way, for scripts that add to it.
    void answerAsUsual(const QString& request) { m_defaults.at(request)(); }

private:
    Status request(const QString& name, std::function<void()> answer)
    {
        requests << name;
        m_defaults[name] = answer;
        QTimer::singleShot(0, this, [this, name, generation = m_generation] {
            if (generation != m_generation)
                return;
            if (script && script(name))
                return;
            m_defaults.at(name)();
        });
        return Status::success();
    }

    // Every message arrives, is announced one after the other, as the real
    // component announces each once it is parsed.
    void fetchContents()
    {
        m_messages = mailbox;
        for (PopMessage& m : m_messages)
            for (MessagePart& part : m.parts)
                if (!part.fileName.isEmpty())
                    part.fileName = writeAttachment(part.fileName);
        for (int position = 1; position <= m_messages.size() && m_state != 0; ++position)
            Q_EMIT MessageRetrieved(position);
    }
    QString writeAttachment(const QString& name)
    {
        QDir().mkpath(m_attachDir);
        QString path = QDir(m_attachDir).filePath(name);
        for (int n = 1; QFile::exists(path); ++n)
            path = QDir(m_attachDir).filePath(QStringLiteral("%1(%2)").arg(name).arg(n));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("content of " + name.toUtf8());
        return path;
    }

    int m_state = 0;
    int m_generation = 0;
    QSet<int> m_deleted;
    QString m_attachDir;
    QList<PopMessage> m_messages;
    std::map<QString, std::function<void()>> m_defaults;
};

}  // namespace parcelo::test
