/*
 * Checks address lists that operators write: SplitAddressList cuts the text at separators that
 * stand outside quotes, angle brackets and comments, and ParseAddressList hands each piece to
 * IsMailbox, which parses it with GMime and requires at least one mailbox whose address has text
 * on both sides of its last "@". Parsing stops at the first entry that fails, so a result is
 * either every entry or the failing one.
 */
#include "agent/components/AddressList.h"

#include "agent/components/GMimeSupport.h"

namespace parcelo {
namespace {

// Every mailbox of `list`, groups opened; false when one has no "@" with text on both sides.
bool AllMailboxesComplete(InternetAddressList* list, int& count)
{
    // Groups are entered recursively, and count adds up mailboxes at every depth, so IsMailbox can
    // reject an entry that holds only an empty group.
    const int length = internet_address_list_length(list);
    for (int i = 0; i < length; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            if (!AllMailboxesComplete(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), count))
                return false;
            continue;
        }
        // Any address that is neither a group nor a mailbox fails the whole entry.
        if (!INTERNET_ADDRESS_IS_MAILBOX(address))
            return false;
        const QString addr = QString::fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
        // The last "@" is used: "a@b" gives at = 1 and passes, "@b" gives at = 0 and fails, and
        // "a@" gives at = size - 1 and fails.
        const qsizetype at = addr.lastIndexOf(QLatin1Char('@'));
        if (at <= 0 || at == addr.size() - 1)
            return false;
        ++count;
    }
    return true;
}

bool IsMailbox(const QString& entry)
{
    // GMime must be initialised before the parse below, which is the first GMime call here.
    EnsureGMimeInitialized();
    // One entry may parse into several addresses; every one must be complete, and count > 0
    // rejects an entry that yields no mailbox. A null result counts as unreadable.
    GObjectPtr<InternetAddressList> parsed(internet_address_list_parse(nullptr, entry.toUtf8().constData()));
    if (!parsed)
        return false;
    int count = 0;
    return AllMailboxesComplete(parsed.get(), count) && count > 0;
}

}  // namespace

QStringList SplitAddressList(const QString& text)
{
    QStringList entries;
    QString current;
    bool quoted = false;
    int angle = 0;
    int comment = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            current += c;
            // Inside quotes only a backslash and the closing quote matter; the escaped character
            // is copied unread, so \" does not end the quote. A final lone backslash is copied as
            // text.
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                current += text.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = true;
        else if (c == QLatin1Char('<'))
            ++angle;
        else if (c == QLatin1Char('>') && angle > 0)
            --angle;
        else if (c == QLatin1Char('('))
            ++comment;
        else if (c == QLatin1Char(')') && comment > 0)
            --comment;
        else if ((c == QLatin1Char(',') || c == QLatin1Char(';')) && angle == 0 && comment == 0) {
            // Separators in a row or at the end give blank pieces, which are dropped.
            if (!current.trimmed().isEmpty())
                entries << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty())
        entries << current.trimmed();
    return entries;
}

AddressList ParseAddressList(const QString& text)
{
    AddressList list;
    for (const QString& entry : SplitAddressList(text)) {
        if (!IsMailbox(entry)) {
            // Entries that were already accepted stay in addresses; callers go by ok() to see that
            // the list is incomplete.
            list.unreadable = entry;
            return list;
        }
        // The entry is kept as written and trimmed, not in the form GMime parsed it to.
        list.addresses << entry;
    }
    return list;
}

}  // namespace parcelo
