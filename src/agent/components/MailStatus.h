#pragma once

#include <QString>

namespace parcelo {

// Operation codes of the mail components' progress events.
namespace pop_operation {
inline constexpr int kLogin = 0;
inline constexpr int kLogout = 1;
inline constexpr int kDelete = 2;
inline constexpr int kRetrieve = 4;
}  // namespace pop_operation

namespace smtp_operation {
inline constexpr int kLogin = 0;
inline constexpr int kLogout = 1;
inline constexpr int kSend = 2;
}  // namespace smtp_operation

// Status codes of a progress event: 0 completed, 1 failed, 5 content arriving.
namespace mail_status {
inline constexpr int kOk = 0;
inline constexpr int kBad = 1;
inline constexpr int kInfo = 2;
inline constexpr int kCount = 3;
inline constexpr int kSize = 4;
inline constexpr int kContent = 5;
inline constexpr int kHeader = 6;
inline constexpr int kUidl = 7;
inline constexpr int kDelete = 8;
}  // namespace mail_status

// The name of a progress status code: "OK", "Bad", ... "Delete"; any other code
// gives "Unable to resolve: " and the code.
[[nodiscard]] QString PopStatusName(int status);

}  // namespace parcelo
