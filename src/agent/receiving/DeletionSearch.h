#pragma once

#include "agent/components/PopMessage.h"
#include "agent/receiving/clsInMail.h"

#include <QHash>
#include <QList>
#include <QString>

namespace parcelo {

// Finds, one deletion at a time, the next handled message to delete and its
// position on the server. Handled messages are taken in collection order; the
// first one still marked for deletion is looked up by its unique id among the
// first `intMsgCount` server messages (the lowest position wins). Once one is not
// found no later one is either, and the deletions end there. The server's list
// is indexed once and the index checked against the list at each lookup (rebuilt
// only when the list has changed), so a mailbox costs time in proportion to its size.
class DeletionSearch {
public:
    enum class Outcome {
        Found,        // `item` is to be deleted at server `position`
        NotOnServer,  // `item` is marked for deletion and its unique id is on no server position
        NoneLeft,     // no handled message is marked for deletion any more
    };
    struct Result {
        Outcome outcome = Outcome::NoneLeft;
        qsizetype item = -1;  // index into the handled messages
        int position = 0;     // 1-based server position
    };

    void start(int intMsgCount);
    // `server` is the component's message collection as it stands now.
    [[nodiscard]] Result next(const QList<HandledMessage>& colInMail, const QList<PopMessage>& server);

private:
    void index(const QList<PopMessage>& server);
    [[nodiscard]] int lookup(const QString& uid, const QList<PopMessage>& server) const;

    int m_count = 0;
    bool m_indexed = false;
    QHash<QString, int> m_positions;
    qsizetype m_item = 0;
};

}  // namespace parcelo
