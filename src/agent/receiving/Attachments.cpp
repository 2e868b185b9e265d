/*
 * Keeps two parallel lists, items and their collection keys. Add and Remove always change both
 * together, so one index names the same attachment in each; callers see 1-based positions.
 */
#include "agent/receiving/Attachments.h"

namespace parcelo {

clsAttachment& Attachments::Add(const QString& Key, const QString& FileName, const QString& sKey)
{
    m_items.append(clsAttachment{Key, FileName});
    m_keys.append(sKey);
    return m_items.last();
}

const clsAttachment* Attachments::Item(qsizetype position) const
{
    if (position < 1 || position > m_items.size())
        return nullptr;
    return &m_items.at(position - 1);
}

const clsAttachment* Attachments::Item(const QString& sKey) const
{
    const qsizetype i = indexOf(sKey);
    return i < 0 ? nullptr : &m_items.at(i);
}

void Attachments::Remove(qsizetype position)
{
    if (position < 1 || position > m_items.size())
        return;
    m_items.removeAt(position - 1);
    m_keys.removeAt(position - 1);
}

void Attachments::Remove(const QString& sKey)
{
    const qsizetype i = indexOf(sKey);
    if (i >= 0)
        Remove(i + 1);
}

qsizetype Attachments::indexOf(const QString& sKey) const
{
    // An empty key marks an item without a key, so it can never be looked up by key.
    if (sKey.isEmpty())
        return -1;
    return m_keys.indexOf(sKey);
}

}  // namespace parcelo
