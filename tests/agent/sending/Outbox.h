#pragma once

#include "support/SiteFolder.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace parcelo::test {

// A message to put into a site's outbound tables, as packaging would leave it.
struct QueuedMail {
    QString from = QStringLiteral("site@example.test");
    QString to = QStringLiteral("partner@example.test");
    QString subject = QStringLiteral("PARCELDATABC2026120515:35a.txt");
    QStringList lines = {QStringLiteral("\r\nAttached File: a.txt\r\n ")};
    QStringList attachments;  // stored paths, as they are
    int status = 0;
    QDateTime prepared = QDateTime(QDate(2026, 12, 5), QTime(15, 30, 0));
    int system = 1;
};

// Verbs over the outbound tables of a test site.
class Outbox {
public:
    explicit Outbox(SiteFolder& site) : m_site(site) {}

    // Stores `mail` under the next free id and returns the id.
    qint32 queue(const QueuedMail& mail);
    // Writes a file into the site folder and returns its full path.
    QString file(const QString& name, const QByteArray& content);
    // The Status of every OutMail row, in id order.
    [[nodiscard]] QList<int> statuses();
    // The statuses as a text "2,1,0", for recording them at a moment of the run.
    [[nodiscard]] QString statusText();

private:
    SiteFolder& m_site;
};

}  // namespace parcelo::test
