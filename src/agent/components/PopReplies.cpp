/*
 * Turns single POP3 reply and listing lines into typed values, returning nothing for any line that
 * does not match, so the session code can fail on out-of-protocol input without checking the text
 * itself. Numbers pass through ParseCount, and listing lines pass through TwoFields, which
 * tolerates extra blanks and trailing fields.
 */
#include "agent/components/PopReplies.h"

namespace parcelo {

namespace {

// Decimal digits only, no sign, no blanks; fits in qint64.
std::optional<qint64> ParseCount(QByteArrayView text)
{
    // At most 18 digits keeps the value below the qint64 limit of 19 digits, so the loop cannot
    // overflow; "0042" gives 42.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The first two blank-separated fields of a listing line; further fields are
// allowed (RFC 1939 lets servers add them) and ignored.
std::optional<std::pair<QByteArray, QByteArray>> TwoFields(QByteArrayView line)
{
    // simplified() collapses runs of blanks and trims the ends, so "  3   abc  " splits into
    // exactly "3" and "abc".
    const QList<QByteArray> fields = line.toByteArray().simplified().split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    return std::pair{fields[0], fields[1]};
}

std::optional<int> ParsePosition(QByteArrayView text)
{
    const std::optional<qint64> value = ParseCount(text);
    // Positions are 1-based and capped so that the cast to int cannot overflow.
    if (!value || *value < 1 || *value > 1'000'000'000)
        return std::nullopt;
    return static_cast<int>(*value);
}

}  // namespace

std::optional<PopReply> ParsePopReply(QByteArrayView line)
{
    // The status word must end the line or be followed by a space: "+OK" and "+OK 2 messages"
    // match, but "+OKAY" does not.
    const auto isStatus = [&](QByteArrayView word) {
        return line.startsWith(word) && (line.size() == word.size() || line[word.size()] == ' ');
    };
    if (isStatus("+OK"))
        return PopReply{true, QString::fromUtf8(line)};
    if (isStatus("-ERR"))
        return PopReply{false, QString::fromUtf8(line)};
    return std::nullopt;
}

std::optional<PopStat> ParseStatReply(QByteArrayView line)
{
    // Unlike ParsePopReply, a bare "+OK" is refused here, because the count and the size are both
    // required.
    if (!line.startsWith("+OK "))
        return std::nullopt;
    const auto fields = TwoFields(line.sliced(4));
    if (!fields)
        return std::nullopt;
    const std::optional<qint64> count = ParseCount(fields->first);
    const std::optional<qint64> size = ParseCount(fields->second);
    if (!count || !size || *count > 1'000'000'000)
        return std::nullopt;
    return PopStat{static_cast<int>(*count), *size};
}

std::optional<UidlEntry> ParseUidlLine(QByteArrayView line)
{
    const auto fields = TwoFields(line);
    if (!fields)
        return std::nullopt;
    const std::optional<int> position = ParsePosition(fields->first);
    const QByteArray& uid = fields->second;
    if (!position || uid.size() > 70)
        return std::nullopt;
    for (const char c : uid)
        if (c < 0x21 || c > 0x7e)
            return std::nullopt;
    return UidlEntry{*position, QString::fromLatin1(uid)};
}

std::optional<ListEntry> ParseListLine(QByteArrayView line)
{
    const auto fields = TwoFields(line);
    if (!fields)
        return std::nullopt;
    const std::optional<int> position = ParsePosition(fields->first);
    const std::optional<qint64> size = ParseCount(fields->second);
    if (!position || !size)
        return std::nullopt;
    return ListEntry{*position, *size};
}

void AddCapabilityLine(PopCapabilities& capabilities, QByteArrayView line)
{
    // Upper-casing makes the match case-insensitive and stores SASL mechanisms in the upper case
    // that offersSasl compares against; capabilities other than STLS and SASL are ignored.
    const QList<QByteArray> words = line.toByteArray().simplified().toUpper().split(' ');
    if (words.isEmpty())
        return;
    if (words[0] == "STLS") {
        capabilities.stls = true;
    } else if (words[0] == "SASL") {
        for (qsizetype i = 1; i < words.size(); ++i)
            if (!words[i].isEmpty())
                capabilities.sasl << QString::fromLatin1(words[i]);
    }
}

}  // namespace parcelo
