/*
 * Resumes its walk over the handled messages at m_item. Unique ids map to server positions through
 * a hash, built on the first next() after start() and rebuilt when a lookup misses.
 */
#include "agent/receiving/DeletionSearch.h"

#include <algorithm>

namespace parcelo {

void DeletionSearch::start(int intMsgCount)
{
    m_count = intMsgCount;
    m_indexed = false;
    m_positions.clear();
    m_item = 0;
}

void DeletionSearch::index(const QList<PopMessage>& server)
{
    m_positions.clear();
    // Only the first m_count server messages are indexed; a negative count indexes none.
    const qsizetype last = std::min<qsizetype>(std::max(m_count, 0), server.size());
    m_positions.reserve(last);
    // Example: an id at positions 2 and 5 is inserted at 5 first, then overwritten with 2.
    for (qsizetype i = last - 1; i >= 0; --i)  // backwards, so that the lowest position of a unique id stays
        m_positions.insert(server.at(i).uid, static_cast<int>(i + 1));
    m_indexed = true;
}

int DeletionSearch::lookup(const QString& uid, const QList<PopMessage>& server) const
{
    const auto found = m_positions.constFind(uid);
    if (found == m_positions.constEnd())
        return 0;
    const int position = found.value();
    // A position past the current list, or one holding a different id, means the list has moved;
    // -1 asks next() to rebuild.
    return position <= server.size() && server.at(position - 1).uid == uid ? position : -1;
}

DeletionSearch::Result DeletionSearch::next(const QList<HandledMessage>& colInMail, const QList<PopMessage>& server)
{
    while (m_item < colInMail.size() && colInMail.at(m_item).DeleteFlag != delete_flag::kDue)
        ++m_item;
    if (m_item >= colInMail.size())
        return {Outcome::NoneLeft, -1, 0};
    const QString& uid = colInMail.at(m_item).UID;
    if (!m_indexed)
        index(server);
    int position = lookup(uid, server);
    if (position <= 0) {
        // Not where the index says, or not in it: the collection may have changed since.
        index(server);
        position = lookup(uid, server);
    }
    if (position <= 0)
        return {Outcome::NotOnServer, m_item, 0};
    return {Outcome::Found, m_item, position};
}

}  // namespace parcelo
