#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace parcelo {

// Turns message content, fed in pieces of any size, into the bytes of SMTP
// DATA: every line end becomes CRLF (bare CR and bare LF too), a line that
// starts with "." gets a second one, and Finish() closes the last line and adds
// the terminating ".". The state between pieces is two flags, so a message of
// any size streams through in bounded memory. A piece is copied run by run
// between line ends, not byte by byte: a message composed with CRLF already
// passes through at the speed of a copy.
class SmtpDataEncoder {
public:
    [[nodiscard]] QByteArray Encode(QByteArrayView piece);
    [[nodiscard]] QByteArray Finish();

private:
    bool m_lineStart = true;
    bool m_pendingCr = false;  // the last piece ended in CR: its LF may still come
};

}  // namespace parcelo
