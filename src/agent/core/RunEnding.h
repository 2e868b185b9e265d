#pragma once

#include <QString>

namespace parcelo {

// The path by which a run reached its closing. Each has the label FinalSub
// logs ("Final Sub called from " + label) and says whether it is an error path,
// which makes the agent exit with status 3.
enum class RunEnding {
    Main,                      // the POP3 login could not be issued
    SendOnlyQueueEmpty,        // send-only run with nothing to send
    SmtpNotConnected,          // messages queued, but the SMTP login could not be issued
    QueueEmptyAfterReceiving,  // the POP3 session logged out and nothing is queued
    InboundBroken,             // the POP3 session ended before its logout was accepted
    PopError,                  // the POP3 component raised its error event, or a request was refused
    SmtpLoggedIn,              // the SMTP session came to rest logged in: a message was refused
    SmtpLoggedOut,             // the SMTP session logged out after the last message
    SmtpError,                 // the SMTP component raised its error event, or the session failed
};

// "Pop_Progress (flagLog=iOutl) intOutMail <0", "SmtpProgress 2", ...
[[nodiscard]] QString RunEndingLabel(RunEnding ending);
[[nodiscard]] bool IsErrorPath(RunEnding ending);

}  // namespace parcelo
