#include "agent/receiving/DeletionSearch.h"

#include <algorithm>

namespace parcelo {

void DeletionSearch::start(const QList<PopMessage>& server, int intMsgCount)
{
    m_positions.clear();
    m_item = 0;
    const qsizetype last = std::min<qsizetype>(std::max(intMsgCount, 0), server.size());
    m_positions.reserve(last);
    for (qsizetype i = last - 1; i >= 0; --i)  // backwards, so that the lowest position of a unique id stays
        m_positions.insert(server.at(i).uid, static_cast<int>(i + 1));
}

DeletionSearch::Result DeletionSearch::next(const QList<clsInMail>& colInMail)
{
    while (m_item < colInMail.size() && colInMail.at(m_item).DeleteFlag != 1)
        ++m_item;
    if (m_item >= colInMail.size())
        return {Outcome::NoneLeft, -1, 0};
    const auto found = m_positions.constFind(colInMail.at(m_item).UID);
    if (found == m_positions.constEnd())
        return {Outcome::NotOnServer, m_item, 0};
    return {Outcome::Found, m_item, found.value()};
}

}  // namespace parcelo
