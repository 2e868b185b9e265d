#pragma once

namespace parcelo {

// Why a request to a mail component failed. The values are the numbers the
// POP3 and SMTP components give their Error event and their refused calls, and
// the numbers the run log shows.
enum class ComponentError {
    CouldNotConnect = 1,  // no connection came up (refused, unknown host, unreachable)
    ConnectionLost = 2,   // an open connection was closed or broke
    TimedOut = 3,         // the server stayed silent past the time limit
    Tls = 4,              // TLS could not be set up or the certificate was refused
    Local = 5,            // a spool or attachment file could not be written or read
    Protocol = 6,         // the server's answer made no sense
    Refused = 7,          // a call in the wrong state or with a bad argument (fails at once)
    Message = 8,          // the outgoing message cannot be composed (fails at once)
    TooLarge = 9,         // the message is over the site's or the server's size limit (fails at once, nothing sent)
};

[[nodiscard]] constexpr int ErrorNumber(ComponentError error)
{
    return static_cast<int>(error);
}

}  // namespace parcelo
