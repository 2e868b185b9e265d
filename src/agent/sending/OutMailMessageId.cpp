#include "agent/sending/OutMailMessageId.h"

namespace parcelo {
namespace {

// The domain of the sender's address, reduced to the characters a Message-ID
// may carry there; a made-up domain when the address has none.
QString senderDomain(const QString& fromAddress)
{
    const QString address = fromAddress.trimmed();
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    QString domain;
    if (at >= 0) {
        for (const QChar c : address.mid(at + 1)) {
            if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
                c == u'.')
                domain += c;
        }
    }
    while (domain.startsWith(QLatin1Char('.')))
        domain.remove(0, 1);
    while (domain.endsWith(QLatin1Char('.')))
        domain.chop(1);
    return domain.isEmpty() ? QStringLiteral("parcelo.invalid") : domain;
}

}  // namespace

QString OutMailMessageId(const clsOutMail& mail)
{
    const QString prepared = mail.DatePrepared.isValid()
                                 ? mail.DatePrepared.toString(QStringLiteral("yyyyMMddHHmmss"))
                                 : QStringLiteral("0");
    return QStringLiteral("parcelo.%1.%2@%3").arg(mail.Message_Id).arg(prepared, senderDomain(mail.FromAddress));
}

}  // namespace parcelo
