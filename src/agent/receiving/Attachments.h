#pragma once

#include "agent/core/clsAttachment.h"

#include <QList>
#include <QString>

namespace parcelo {

// The attachment files of one received message, in message order; an item may
// also carry a collection key of its own.
class Attachments {
public:
    // Appends an item of `Key` and `FileName`, under the collection key `sKey`
    // when that is not empty, and returns it.
    clsAttachment& Add(const QString& Key, const QString& FileName, const QString& sKey = {});
    // By 1-based position; nullptr when there is none.
    [[nodiscard]] const clsAttachment* Item(qsizetype position) const;
    // By collection key; nullptr when there is none.
    [[nodiscard]] const clsAttachment* Item(const QString& sKey) const;
    [[nodiscard]] qsizetype Count() const { return m_items.size(); }
    void Remove(qsizetype position);
    void Remove(const QString& sKey);

    [[nodiscard]] auto begin() const { return m_items.cbegin(); }
    [[nodiscard]] auto end() const { return m_items.cend(); }

private:
    [[nodiscard]] qsizetype indexOf(const QString& sKey) const;

    QList<clsAttachment> m_items;
    QList<QString> m_keys;  // the collection key of each item, empty when it has none
};

}  // namespace parcelo
