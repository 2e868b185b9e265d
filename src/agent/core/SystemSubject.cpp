/*
 * Assembles system-mail subjects from left-truncated settings and SubjectStamp times, and cuts
 * fields back out by zero-based index, so index 6 is position 7 of the header's layout.
 */
#include "agent/core/SystemSubject.h"

namespace parcelo {

QString SubjectStamp(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyyMMddHH:mm"));
}

QString DataSubject(const QString& systemMailPrefix, const QString& outMailPrfx, const QDateTime& packed,
                    const QString& fileName)
{
    return systemMailPrefix.left(6) + QLatin1String(kDataKind) + outMailPrfx.left(3) + SubjectStamp(packed) + fileName;
}

QString AckSubject(const QString& dataSubject, const QDateTime& answered, const QDateTime& processed)
{
    // The acknowledgement copies the data subject's first six characters and its eight-character
    // reference, then appends one stamp, or two when `processed` is valid.
    return dataSubject.left(6) + QLatin1String(kAckKind) + SubjectReference(dataSubject) + SubjectStamp(answered) +
           (processed.isValid() ? SubjectStamp(processed) : QString());
}

QString SubjectKind(const QString& subject)
{
    return subject.mid(6, 3);
}

QString SubjectReference(const QString& subject)
{
    return subject.mid(9, 8);
}

}  // namespace parcelo
