#pragma once

#include "agent/core/clsAttachment.h"

#include <QList>
#include <QString>

namespace parcelo {

// The attachment files of one message, received or outgoing, in message order.
// Positions are 1-based.
class Attachments {
public:
    // Appends an attachment whose number text is `Key` and whose file is `FileName`.
    clsAttachment& Add(const QString& Key, const QString& FileName)
    {
        m_items.append({Key, FileName});
        return m_items.last();
    }
    // The item at a 1-based position, or nullptr outside 1..Count().
    [[nodiscard]] const clsAttachment* Item(qsizetype position) const
    {
        return position >= 1 && position <= m_items.size() ? &m_items.at(position - 1) : nullptr;
    }
    [[nodiscard]] qsizetype Count() const { return m_items.size(); }

    [[nodiscard]] auto begin() const { return m_items.cbegin(); }
    [[nodiscard]] auto end() const { return m_items.cend(); }

private:
    QList<clsAttachment> m_items;
};

// The files to attach to an outgoing message.
using OutAttachments = Attachments;

}  // namespace parcelo
