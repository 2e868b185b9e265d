/*
 * Converts dates to and from stored text, and pads numbers into a sign column.
 */
#include "common/database/DbValues.h"

namespace parcelo {

QString ToDbDate(const QDateTime& when)
{
    return when.toString(QString::fromLatin1(kDbDateFormat));
}

QDateTime FromDbDate(const QVariant& stored)
{
    if (stored.isNull())
        return {};
    return QDateTime::fromString(stored.toString(), QString::fromLatin1(kDbDateFormat));
}

QString SignedDecimal(qint64 value)
{
    // A leading space stands in for a plus sign: 3 gives " 3", 0 gives " 0".
    return value < 0 ? QString::number(value) : QLatin1Char(' ') + QString::number(value);
}

}  // namespace parcelo
