/*
 * Reads an e-mail Date header into a UTC QDateTime. ReadMailDate strips the comments, turns commas
 * into blanks and splits the text at white space. It skips a leading day name, then requires the
 * day, the month name, the year and h:m[:s], in that order. The one token after the time is read
 * as the zone through zoneOffset. The small helpers each check a single token, and any failed
 * check yields nothing rather than a partial date. Tokens beyond the zone are ignored.
 */
#include "agent/receiving/MailDate.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

#include <array>

namespace parcelo {
namespace {

// The text without its comments: "(...)", nested, with "\" quoting the next character.
QString withoutComments(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside a comment a backslash hides the next character, so "(a \) b)" stays one comment;
        // outside a comment the backslash is kept as text.
        if (depth > 0 && c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')') && depth > 0) {
            if (--depth == 0)
                kept += QLatin1Char(' ');
        } else if (depth == 0) {
            kept += c;
        }
    }
    return kept;
}

bool isDigits(const QString& token, qsizetype least, qsizetype most)
{
    if (token.size() < least || token.size() > most)
        return false;
    for (const QChar c : token)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool isLetters(const QString& token)
{
    if (token.isEmpty())
        return false;
    for (const QChar c : token)
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    return true;
}

// A day name, short or long; its agreement with the date is not checked.
bool isDayName(const QString& token)
{
    static const std::array<const char*, 7> days = {"monday", "tuesday", "wednesday", "thursday",
                                                    "friday", "saturday", "sunday"};
    const QString lower = token.toLower();
    for (const char* day : days) {
        const QString name = QLatin1String(day);
        // A name matches in full or by its first three letters, case ignored: "Thu" and "THURSDAY"
        // match, "Thur" does not.
        if (lower == name || lower == name.left(3))
            return true;
    }
    return false;
}

// 1 to 12 for a month name, short or long; 0 otherwise.
int monthNumber(const QString& token)
{
    static const std::array<const char*, 12> months = {"january", "february", "march",     "april",
                                                       "may",     "june",     "july",      "august",
                                                       "september", "october", "november", "december"};
    const QString lower = token.toLower();
    for (int m = 0; m < 12; ++m) {
        const QString name = QLatin1String(months[static_cast<size_t>(m)]);
        // Example: "Sep" gives 9 and "september" gives 9, while "Sept" gives 0 and fails the date.
        if (lower == name || lower == name.left(3))
            return m + 1;
    }
    return 0;
}

// Seconds ahead of UTC for a zone token; nothing when the token is no zone.
std::optional<int> zoneOffset(const QString& token)
{
    // Accepts "+0530" and "+05:30". Hours are not bounded, but minutes above 59 are rejected.
    static const QRegularExpression numeric(QStringLiteral("^([+-])(\\d\\d):?(\\d\\d)$"));
    if (const QRegularExpressionMatch m = numeric.match(token); m.hasMatch()) {
        const int minutes = m.captured(3).toInt();
        if (minutes > 59)
            return std::nullopt;
        // Example: "+05:30" gives (5*60+30)*60 = 19800 seconds.
        const int seconds = (m.captured(2).toInt() * 60 + minutes) * 60;
        return m.captured(1) == QLatin1String("-") ? -seconds : seconds;
    }
    if (!isLetters(token))
        return std::nullopt;
    struct Named {
        const char* name;
        int hours;
    };
    static const std::array<Named, 10> named = {{{"UT", 0}, {"GMT", 0}, {"EST", -5}, {"EDT", -4}, {"CST", -6},
                                                 {"CDT", -5}, {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}}};
    // Case is ignored: "est" gives -5*3600 = -18000.
    const QString upper = token.toUpper();
    for (const Named& zone : named)
        if (upper == QLatin1String(zone.name))
            return zone.hours * 3600;
    // Military letters were defined with the wrong sign, and other names mean
    // nothing certain: both count as UTC ("-0000", no information).
    return 0;
}

}  // namespace

std::optional<QDateTime> ReadMailDate(const QString& text)
{
    QString cleaned = withoutComments(text);
    cleaned.replace(QLatin1Char(','), QLatin1Char(' '));
    const QStringList tokens = cleaned.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);

    qsizetype i = 0;
    auto next = [&]() -> QString { return i < tokens.size() ? tokens.at(i++) : QString(); };
    // A day name is skipped only as the first token. "Thu, 1 Feb" works because its comma has
    // already become a blank.
    if (i < tokens.size() && isDayName(tokens.at(i)))
        ++i;

    const QString dayText = next();
    const int month = monthNumber(next());
    const QString yearText = next();
    const QStringList clock = next().split(QLatin1Char(':'));
    // The order is fixed: "Feb 1 2024 10:00" fails, because the second token must be the month.
    if (!isDigits(dayText, 1, 2) || month == 0 || !isDigits(yearText, 2, 4) || clock.size() < 2 || clock.size() > 3)
        return std::nullopt;
    for (const QString& part : clock)
        if (!isDigits(part, 1, 2))
            return std::nullopt;

    int year = yearText.toInt();
    // Example: "49" becomes 2049, "50" becomes 1950, and the three-digit "099" becomes 1999.
    if (yearText.size() == 2)
        year += year < 50 ? 2000 : 1900;
    else if (yearText.size() == 3)
        year += 1900;
    const int second = clock.size() == 3 ? std::min(clock.at(2).toInt(), 59) : 0;  // a leap second reads as :59
    const QDate date(year, month, dayText.toInt());
    const QTime time(clock.at(0).toInt(), clock.at(1).toInt(), second);
    // These checks reject dates such as "31 Feb" and times such as hour 24 or minute 60.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    int offset = 0;  // a date without a zone is read as UTC
    // Only the token directly after the time is read as the zone.
    if (i < tokens.size()) {
        const std::optional<int> zone = zoneOffset(tokens.at(i));
        if (!zone)
            return std::nullopt;
        offset = *zone;
    }
    // The clock time is shifted back by the zone's offset: 10:00 at +0200 gives 08:00 UTC.
    return QDateTime(date, time, QTimeZone::utc()).addSecs(-offset);
}

}  // namespace parcelo
