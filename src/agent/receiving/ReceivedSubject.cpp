/*
 * Sorts a trimmed system subject by its kind field, then reads the fixed positions of that kind.
 * For a data message it takes the code, and for an acknowledgement it takes the reference and the
 * date it was answered.
 */
#include "agent/receiving/ReceivedSubject.h"

#include "agent/core/SystemSubject.h"

namespace parcelo {
namespace {

constexpr qsizetype kShortestSystemSubject = 13;

// The value of a field's leading digits; 0 when it begins with none.
int leadingNumber(const QString& field)
{
    int value = 0;
    for (const QChar c : field) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

QDate carriedDate(int year, int month, int day)
{
    if (year < 30)
        year += 2000;
    else if (year < 100)
        year += 1900;
    // Out-of-range values roll over through addMonths and addDays; year 26, month 02, day 30 gives
    // 2026-03-02, because February 2026 has 28 days.
    return QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
}

}  // namespace

ReceivedSubject ReadReceivedSubject(const QString& subject)
{
    ReceivedSubject read;
    const QString text = subject.trimmed();
    if (text.size() < kShortestSystemSubject)
        return read;
    const QString kind = SubjectKind(text);
    if (kind == QLatin1String(kDataKind)) {
        read.kind = ReceivedSubject::Kind::Data;
        // Zero-based index 9 is the tenth character, so this reads positions 10-12.
        read.code = text.mid(9, 3);
    } else if (kind == QLatin1String(kAckKind)) {
        read.kind = ReceivedSubject::Kind::Acknowledgement;
        read.reference = SubjectReference(text);
        read.answered = carriedDate(leadingNumber(text.mid(17, 4)), leadingNumber(text.mid(21, 2)),
                                    leadingNumber(text.mid(23, 2)));
    }
    return read;
}

}  // namespace parcelo
