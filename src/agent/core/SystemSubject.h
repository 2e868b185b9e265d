#pragma once

#include <QDateTime>
#include <QString>

namespace parcelo {

// The subject lines of system mail, made of fixed-width fields that partners'
// agents read by position (1-based):
//
//   data message (kind "DAT"):        1-6 system mail prefix, 7-9 "DAT", 10-12 the sender's
//                                     code (OutMailPrfx), 13-25 when packed, 26- the file name
//   acknowledgement (kind "FA_"):     1-6 as received, 7-9 "FA_", 10-17 the reference (positions
//                                     10-17 of the data message), 18-30 when answered,
//                                     31- when the data message was processed (or nothing)
//
// A prefix shorter than its field shortens the subject and moves every later
// field to the left: partners rely on the positions only with full-length prefixes.

inline constexpr const char* kDataKind = "DAT";
inline constexpr const char* kAckKind = "FA_";

// "yyyyMMddHH:mm", the form of the time fields.
[[nodiscard]] QString SubjectStamp(const QDateTime& when);

[[nodiscard]] QString DataSubject(const QString& systemMailPrefix, const QString& outMailPrfx, const QDateTime& packed,
                                  const QString& fileName);
// `processed` invalid: the data message has not been processed, the field stays empty.
[[nodiscard]] QString AckSubject(const QString& dataSubject, const QDateTime& answered, const QDateTime& processed);

// Positions 7-9: "DAT", "FA_" or whatever the subject holds there.
[[nodiscard]] QString SubjectKind(const QString& subject);
// Positions 10-17: the reference an acknowledgement is matched by.
[[nodiscard]] QString SubjectReference(const QString& subject);

}  // namespace parcelo
