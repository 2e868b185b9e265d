#pragma once

#include <QString>

namespace parcelo {

// One attachment of a received or an outgoing message: its number in the
// message as text and the full path of its file.
struct clsAttachment {
    QString Key;
    QString FileName;
};

}  // namespace parcelo
