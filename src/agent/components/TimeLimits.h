#pragma once

namespace parcelo {

// How long a server may stay silent while one request of a component is under
// way, in milliseconds. Past it the request fails with ComponentError::TimedOut.
inline constexpr int kPop3RequestTimeoutMs = 60000;
inline constexpr int kSmtpRequestTimeoutMs = 300000;

}  // namespace parcelo
