/*
 * Keeps attachments in the order they were added, found by 1-based position or by a non-empty sKey
 * that Add keeps unique.
 */
#include "agent/sending/OutAttachments.h"

#include <algorithm>

namespace parcelo {

clsAttachment* OutAttachments::Add(const QString& FileName, const QString& Key, const QString& sKey)
{
    // A second item with the same non-empty sKey is refused with nullptr; an item with an empty
    // sKey is always added.
    if (!sKey.isEmpty() && find(sKey) != m_items.cend())
        return nullptr;
    m_items.push_back({clsAttachment{Key, FileName}, sKey});
    // The pointer stays valid only until the next Add or Remove, either of which can move the
    // vector's items.
    return &m_items.back().item;
}

const clsAttachment* OutAttachments::Item(qsizetype position) const
{
    if (position < 1 || position > static_cast<qsizetype>(m_items.size()))
        return nullptr;
    return &m_items[static_cast<size_t>(position - 1)].item;
}

const clsAttachment* OutAttachments::Item(const QString& sKey) const
{
    const auto at = find(sKey);
    return at == m_items.cend() ? nullptr : &at->item;
}

bool OutAttachments::Remove(qsizetype position)
{
    if (position < 1 || position > static_cast<qsizetype>(m_items.size()))
        return false;
    // The items after it move down one position.
    m_items.erase(m_items.begin() + (position - 1));
    return true;
}

bool OutAttachments::Remove(const QString& sKey)
{
    const auto at = find(sKey);
    if (at == m_items.cend())
        return false;
    m_items.erase(at);
    return true;
}

std::vector<OutAttachments::Entry>::const_iterator OutAttachments::find(const QString& sKey) const
{
    // So items added with an empty sKey can be reached only by position.
    if (sKey.isEmpty())
        return m_items.cend();
    return std::find_if(m_items.cbegin(), m_items.cend(), [&](const Entry& e) { return e.sKey == sKey; });
}

}  // namespace parcelo
