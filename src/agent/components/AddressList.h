#pragma once

#include <QString>
#include <QStringList>

namespace parcelo {

// An address list as operators write it in the folder table and in message
// files: addresses separated by "," or ";" (a separator inside a quoted display
// name, angle brackets or a comment does not count), each a mailbox with a local
// part and a domain, with or without a display name ("Zentrale <c@example.org>").
struct AddressList {
    QStringList addresses;  // the addresses as written, trimmed, in order; blank entries dropped
    QString unreadable;     // the first entry that is no mailbox; empty when every entry is one

    [[nodiscard]] bool ok() const { return unreadable.isEmpty(); }
};

// Reads `text` entry by entry. An entry that holds no mailbox, or a mailbox
// without "@" and a domain, is reported in `unreadable` instead of being dropped:
// a list is sent whole or not at all.
[[nodiscard]] AddressList ParseAddressList(const QString& text);

// The entries of `text` split at the top-level "," and ";", trimmed, blank ones
// dropped. Pure text work, no checking.
[[nodiscard]] QStringList SplitAddressList(const QString& text);

}  // namespace parcelo
