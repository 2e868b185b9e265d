#pragma once

#include <QString>

namespace parcelo {

// The protocol trace of a mail component: from the call on, the component
// writes its dialogue into `path`, lines sent after `sentPrefix`, lines
// received after `receivedPrefix`.
class ProtocolTrace {
public:
    virtual ~ProtocolTrace() = default;
    virtual void Trace(const QString& path, bool append, bool timestamps, const QString& sentPrefix,
                       const QString& receivedPrefix) = 0;
};

}  // namespace parcelo
