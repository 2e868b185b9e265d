/*
 * Gives the display name of a progress status code by indexing a table in the order of the
 * mail_status codes, so 5 gives "Content" and 9 gives "Unable to resolve: 9".
 */
#include "agent/components/MailStatus.h"

#include <array>

namespace parcelo {

QString PopStatusName(int status)
{
    static const std::array<const char*, 9> names = {"OK",   "Bad",     "Info",   "Count", "Size",
                                                     "Content", "Header", "UIDL", "Delete"};
    if (status >= 0 && status < static_cast<int>(names.size()))
        return QString::fromLatin1(names[static_cast<size_t>(status)]);
    return QStringLiteral("Unable to resolve: ") + QString::number(status);
}

}  // namespace parcelo
