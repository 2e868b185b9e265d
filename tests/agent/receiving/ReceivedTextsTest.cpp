// The pure readers of received texts: Date headers, sender addresses, system subjects.
#include "agent/receiving/DistributionStore.h"
#include "agent/receiving/ExtractAddress.h"
#include "agent/receiving/GetMessages.h"
#include "agent/receiving/MailDate.h"
#include "agent/receiving/ReceivedSubject.h"
#include "agent/receiving/clsInMail.h"
#include "support/QtPrinters.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace parcelo;

namespace {

QDateTime Utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    // The UTC instant that a case expects.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

struct DateCase {
    const char* name;
    const char* header;
    QDateTime utc;  // invalid: not a date
};
// Lets gtest print the header text of a failing case.
void PrintTo(const DateCase& c, std::ostream* os) { *os << c.header; }

class MailDates : public ::testing::TestWithParam<DateCase> {};

// QDateTime equality compares instants, so a case passes in any local time zone.
TEST_P(MailDates, ReadAsTheInstantTheyName)
{
    const std::optional<QDateTime> read = ReadMailDate(QString::fromUtf8(GetParam().header));
    if (!GetParam().utc.isValid()) {
        // The streamed message is built only when the expectation fails, that is when read holds a
        // value, so read is dereferenced only then.
        EXPECT_FALSE(read.has_value()) << read->toString(Qt::ISODate).toStdString();
        return;
    }
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, GetParam().utc);
}

// Numeric zones are taken off the clock time, so 15:30 at -0430 is 20:00 UTC. EST, EDT and PST in
// any case mean 5, 4 and 8 hours behind UTC, while Z, unknown names and a missing zone mean UTC.
// Years 26 and 99 become 2026 and 1999, and 126 becomes 2026. Second 60 reads as 59, and 23:00 at
// -0500 on 31 Dec 9999 carries into year 10000. Zone minutes of 75, a one-digit zone and a
// five-digit year are no date.
INSTANTIATE_TEST_SUITE_P(
    Cases, MailDates,
    ::testing::Values(
        DateCase{"NumericZone", "Sat, 05 Dec 2026 15:30:00 +0100", Utc(2026, 12, 5, 14, 30)},
        DateCase{"NegativeZone", "Sat, 05 Dec 2026 15:30:00 -0430", Utc(2026, 12, 5, 20, 0)},
        DateCase{"TrailingComment", "Sat, 05 Dec 2026 15:30:00 +0100 (CET)", Utc(2026, 12, 5, 14, 30)},
        DateCase{"CommentsAnywhere", "Sat, (day) 05 Dec (nested (x)) 2026 15:30:00 +0000", Utc(2026, 12, 5, 15, 30)},
        DateCase{"Gmt", "Sat, 05 Dec 2026 15:30:00 GMT", Utc(2026, 12, 5, 15, 30)},
        DateCase{"Ut", "5 Dec 2026 15:30:00 UT", Utc(2026, 12, 5, 15, 30)},
        DateCase{"Est", "Sat, 05 Dec 2026 15:30:00 EST", Utc(2026, 12, 5, 20, 30)},
        DateCase{"Edt", "Sat, 05 Jul 2026 15:30:00 EDT", Utc(2026, 7, 5, 19, 30)},
        DateCase{"Pst", "Sat, 05 Dec 2026 15:30:00 pst", Utc(2026, 12, 5, 23, 30)},
        DateCase{"MilitaryLetterIsUtc", "Sat, 05 Dec 2026 15:30:00 Z", Utc(2026, 12, 5, 15, 30)},
        DateCase{"UnknownNameIsUtc", "Sat, 05 Dec 2026 15:30:00 CEST", Utc(2026, 12, 5, 15, 30)},
        DateCase{"NoZoneIsUtc", "Sat, 05 Dec 2026 15:30:00", Utc(2026, 12, 5, 15, 30)},
        DateCase{"TwoDigitYearThisCentury", "Sat, 05 Dec 26 15:30:00 +0000", Utc(2026, 12, 5, 15, 30)},
        DateCase{"TwoDigitYearLastCentury", "Sun, 05 Dec 99 15:30:00 +0000", Utc(1999, 12, 5, 15, 30)},
        DateCase{"ThreeDigitYear", "05 Dec 126 15:30:00 +0000", Utc(2026, 12, 5, 15, 30)},
        DateCase{"NoSecondsNoDayName", "5 Dec 2026 15:30 +0000", Utc(2026, 12, 5, 15, 30)},
        DateCase{"LongNamesAndWrongDayName", "Monday, 5 December 2026 15:30:00 +0000", Utc(2026, 12, 5, 15, 30)},
        DateCase{"LeapSecond", "31 Dec 2026 23:59:60 +0000", Utc(2026, 12, 31, 23, 59, 59)},
        DateCase{"ZoneCarriesIntoTheNextYear", "31 Dec 9999 23:00:00 -0500", Utc(10000, 1, 1, 4, 0)},
        DateCase{"NotADate", "yesterday", {}},
        DateCase{"Empty", "", {}},
        DateCase{"NoSuchDay", "30 Feb 2026 10:00:00 +0000", {}},
        DateCase{"NoSuchHour", "5 Dec 2026 24:00:00 +0000", {}},
        DateCase{"UnknownMonth", "5 Dez 2026 10:00:00 +0000", {}},
        DateCase{"ZoneMinutesOutOfRange", "5 Dec 2026 10:00:00 +0175", {}},
        DateCase{"GarbageZone", "5 Dec 2026 10:00:00 +1", {}},
        DateCase{"FiveDigitYear", "5 Dec 20260 10:00:00 +0000", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DateSent, IsTheLocalTimeOrTheZeroDateOutsideFourDigitYears)
{
    EXPECT_EQ(ParseDateSent("Sat, 05 Dec 2026 15:30:00 GMT"), Utc(2026, 12, 5, 15, 30).toLocalTime());
    // A two-digit year reads as 2026, as ReadMailDate gives it.
    EXPECT_EQ(ParseDateSent("Sat, 05 Dec 26 15:30:00 GMT").date().year(), 2026);
    // Year 10000 in every zone east of UTC-12.
    EXPECT_EQ(ParseDateSent("31 Dec 9999 23:59:59 -1200"), kZeroDate);
    EXPECT_EQ(ParseDateSent("yesterday"), kZeroDate);
}

struct AddressCase {
    const char* name;
    const char* sender;
    const char* address;
};
// Lets gtest print the sender text of a failing case.
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.sender; }

class SenderAddresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(SenderAddresses, GiveTheAddressToAnswer)
{
    // The address comes from inside angle or square brackets, from before a parenthesised name, or
    // from the trimmed text. A quoted name alone gives "Ann" for "\"Ann Smith\"", and empty or
    // blank input gives an empty string.
    EXPECT_EQ(ExtractAddress(QString::fromUtf8(GetParam().sender)), QString::fromUtf8(GetParam().address));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SenderAddresses,
    ::testing::Values(AddressCase{"Bare", "ann@site.test", "ann@site.test"},
                      AddressCase{"NameThenAngleBrackets", "Ann Smith <ann@site.test>", "ann@site.test"},
                      AddressCase{"QuotedNameThenAngleBrackets", "\"Smith, Ann\" <ann@site.test>", "ann@site.test"},
                      AddressCase{"AddressThenNameInParentheses", "ann@site.test (Ann Smith)", "ann@site.test"},
                      AddressCase{"SquareBrackets", "[ann@site.test]", "ann@site.test"},
                      AddressCase{"TrailingBlank", "ann@site.test ", "ann@site.test"},
                      AddressCase{"OneWordWithoutAt", "postmaster", "postmaster"},
                      AddressCase{"QuotedNameAlone", "\"Ann Smith\"", "Ann"},
                      AddressCase{"Empty", "", ""},
                      AddressCase{"Blanks", "   ", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct SubjectCase {
    const char* name;
    const char* subject;
    ReceivedSubject::Kind kind;
    const char* code;
    const char* reference;
    QDate answered;
};
// Lets gtest print the subject text of a failing case.
void PrintTo(const SubjectCase& c, std::ostream* os) { *os << c.subject; }

class ReceivedSubjects : public ::testing::TestWithParam<SubjectCase> {};

TEST_P(ReceivedSubjects, AreReadByPosition)
{
    const SubjectCase& c = GetParam();
    // After leading blanks are dropped, characters 0 to 5 are the prefix and 6 to 8 the kind (DAT
    // or FA_). Data takes its code from 9 to 11 ("DEM"). An acknowledgement takes its reference
    // from 9 to 16 ("DEM20261") and the answer's year, month and day from 17 to 24, so "20261207"
    // gives 7 Dec 2026, whatever follows.
    const ReceivedSubject read = ReadReceivedSubject(QString::fromUtf8(c.subject));
    EXPECT_EQ(read.kind, c.kind);
    EXPECT_EQ(read.code, QString::fromUtf8(c.code));
    EXPECT_EQ(read.reference, QString::fromUtf8(c.reference));
    EXPECT_EQ(read.answered, c.answered);
}

using Kind = ReceivedSubject::Kind;
// Date parts are counted, not checked. Month 13 of 2027 gives January 2028, and day 00 of March
// 2026 gives 28 Feb 2026. "2x" counts as month 2, and "x1" as month 0, which is December of the
// year before (2025-12-07). Twelve characters, blanks or an unknown kind give Other with empty
// fields.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceivedSubjects,
    ::testing::Values(
        SubjectCase{"Data", "PARCELDATDEM2026120510:00report.csv ", Kind::Data, "DEM", "", {}},
        SubjectCase{"DataAfterBlanks", "  PARCELDATDEM2026120510:00r ", Kind::Data, "DEM", "", {}},
        SubjectCase{"Acknowledgement", "PARCELFA_DEM2026120261207" "09:15 ", Kind::Acknowledgement, "", "DEM20261",
                    QDate(2026, 12, 7)},
        SubjectCase{"AcknowledgementOfAProcessedMessage", "PARCELFA_DEM202612026120709:152026120608:00",
                    Kind::Acknowledgement, "", "DEM20261", QDate(2026, 12, 7)},
        SubjectCase{"MonthPastDecemberCarries", "PARCELFA_DEM2026120271315" "09:15", Kind::Acknowledgement, "",
                    "DEM20261", QDate(2028, 1, 15)},
        SubjectCase{"DayZeroIsTheLastOfTheMonthBefore", "PARCELFA_DEM202612026030009:15", Kind::Acknowledgement, "",
                    "DEM20261", QDate(2026, 2, 28)},
        SubjectCase{"TextCountsByItsLeadingDigits", "PARCELFA_DEM2026120262x07", Kind::Acknowledgement, "",
                    "DEM20261", QDate(2026, 2, 7)},
        SubjectCase{"TextIsZero", "PARCELFA_DEM202612026x107", Kind::Acknowledgement, "", "DEM20261",
                    QDate(2025, 12, 7)},
        SubjectCase{"TwelveCharactersIsNeitherKind", "PARCELDATDEM", Kind::Other, "", "", {}},
        SubjectCase{"Blank", "   ", Kind::Other, "", "", {}},
        SubjectCase{"UnknownKind", "PARCELXYZDEM2026120510:00", Kind::Other, "", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Destinations, TheFirstRowWithTheCodeGivesTheFolder)
{
    // Codes and folders are trimmed, so " DEM " matches DEM and " /data/first " comes back as
    // "/data/first". Codes compare case-sensitively, the first matching row wins, and a code with
    // no row gives an empty string.
    const QList<Destination> rows = {{" DEM ", " /data/first "}, {"DEM", "/data/second"}, {"dem", "/data/lower"}};
    EXPECT_EQ(getPathFromSubject("DEM", rows), "/data/first");
    EXPECT_EQ(getPathFromSubject("dem", rows), "/data/lower");
    EXPECT_EQ(getPathFromSubject("XYZ", rows), "");
}

}  // namespace
