#pragma once

#include "agent/core/clsAttachment.h"

#include <QString>

#include <vector>

namespace parcelo {

// The files to attach to an outgoing message, in the order they are attached.
// Positions are 1-based. An item may also carry a lookup key of its own (the
// `sKey` of Add); nothing in the agent gives one today.
class OutAttachments {
public:
    // Appends an attachment whose number text is `Key`. Returns the new item, or
    // nullptr when `sKey` is already the lookup key of another item (nothing is added).
    clsAttachment* Add(const QString& FileName, const QString& Key, const QString& sKey = {});

    // The item at a 1-based position, or nullptr outside 1..Count().
    [[nodiscard]] const clsAttachment* Item(qsizetype position) const;
    // The item with this lookup key, or nullptr.
    [[nodiscard]] const clsAttachment* Item(const QString& sKey) const;
    [[nodiscard]] qint32 Count() const { return static_cast<qint32>(m_items.size()); }
    // Removes the item at a 1-based position or with a lookup key; false when there is none.
    bool Remove(qsizetype position);
    bool Remove(const QString& sKey);

    class const_iterator;
    [[nodiscard]] const_iterator begin() const;
    [[nodiscard]] const_iterator end() const;

private:
    struct Entry {
        clsAttachment item;
        QString sKey;  // empty: reached by position only
    };
    [[nodiscard]] std::vector<Entry>::const_iterator find(const QString& sKey) const;

    std::vector<Entry> m_items;

public:
    // Walks the items in order, for range-for.
    class const_iterator {
    public:
        explicit const_iterator(std::vector<Entry>::const_iterator at) : m_at(at) {}
        const clsAttachment& operator*() const { return m_at->item; }
        const clsAttachment* operator->() const { return &m_at->item; }
        const_iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator==(const const_iterator& other) const = default;

    private:
        std::vector<Entry>::const_iterator m_at;
    };
};

inline OutAttachments::const_iterator OutAttachments::begin() const
{
    return const_iterator(m_items.cbegin());
}

inline OutAttachments::const_iterator OutAttachments::end() const
{
    return const_iterator(m_items.cend());
}

}  // namespace parcelo
