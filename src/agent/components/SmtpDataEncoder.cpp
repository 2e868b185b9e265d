/*
 * Converts message content to the SMTP DATA form, one piece at a time. Every CRLF, lone LF or lone
 * CR becomes CRLF, and a line starting with '.' gets one more dot. m_lineStart and m_pendingCr
 * carry across Encode calls, so a CR ending one piece pairs with an LF starting the next. Finish
 * ends an open line and adds the closing dot line.
 */
#include "agent/components/SmtpDataEncoder.h"

#include <cstring>

namespace parcelo {

QByteArray SmtpDataEncoder::Encode(QByteArrayView piece)
{
    QByteArray out;
    out.reserve(piece.size() + piece.size() / 32 + 4);
    const char* p = piece.data();
    const char* const end = p + piece.size();
    while (p < end) {
        if (m_pendingCr) {
            m_pendingCr = false;
            out.append("\r\n", 2);
            m_lineStart = true;
            // A CR held from the previous piece goes out as CRLF now, and an LF opening this piece
            // is its pair. For example, pieces "a\r" and "\nb" give "a\r\nb" with no blank line.
            if (*p == '\n' && ++p == end)
                break;
        }
        if (m_lineStart && *p == '.')
            out.append('.');
        // The run up to the next line end goes over as it stands.
        const char* stop = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
        if (!stop)
            stop = end;
        if (const void* lf = std::memchr(p, '\n', static_cast<size_t>(stop - p)))
            stop = static_cast<const char*>(lf);
        if (stop > p) {
            out.append(p, stop - p);
            m_lineStart = false;
        }
        if (stop == end)
            break;
        if (*stop == '\r' && stop + 1 == end) {
            m_pendingCr = true;  // its LF, if any, comes with the next piece
            break;
        }
        out.append("\r\n", 2);
        m_lineStart = true;
        p = stop + (*stop == '\r' && stop[1] == '\n' ? 2 : 1);
    }
    return out;
}

QByteArray SmtpDataEncoder::Finish()
{
    QByteArray out;
    if (m_pendingCr) {
        out += "\r\n";
        m_lineStart = true;
        m_pendingCr = false;
    }
    if (!m_lineStart)
        out += "\r\n";
    out += ".\r\n";
    m_lineStart = true;
    return out;
}

}  // namespace parcelo
