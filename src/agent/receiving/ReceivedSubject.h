#pragma once

#include <QDate>
#include <QString>

namespace parcelo {

// What distribution reads from the subject of a received system message (the
// layouts are in core/SystemSubject.h). The subject is taken without the
// blanks at its ends; one shorter than 13 characters is of neither kind.
struct ReceivedSubject {
    enum class Kind {
        Data,             // "DAT" in positions 7-9: a data message to unpack
        Acknowledgement,  // "FA_": a partner's answer to one of our data messages
        Other,            // blank, short or of an unknown kind
    };
    Kind kind = Kind::Other;
    QString code;       // data message: positions 10-12, the code its destination folder is chosen by
    QString reference;  // acknowledgement: positions 10-17, matched against our sent subjects
    // Acknowledgement: the day it was answered, from positions 18-21, 22-23 and
    // 24-25 (year, month, day). Each field counts by its leading digits (none:
    // 0); a month or day past its range carries into the next (month 13 is
    // January of the next year, day 0 the last day of the month before), and a
    // year below 100 is read as 2000-2029 (0-29) or 1930-1999 (30-99).
    QDate answered;
};

[[nodiscard]] ReceivedSubject ReadReceivedSubject(const QString& subject);

}  // namespace parcelo
