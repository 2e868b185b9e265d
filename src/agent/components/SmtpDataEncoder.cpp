#include "agent/components/SmtpDataEncoder.h"

namespace parcelo {

QByteArray SmtpDataEncoder::Encode(QByteArrayView piece)
{
    QByteArray out;
    out.reserve(piece.size() + piece.size() / 32 + 4);
    for (const char c : piece) {
        if (m_pendingCr) {
            m_pendingCr = false;
            out += "\r\n";
            m_lineStart = true;
            if (c == '\n')
                continue;
        }
        if (c == '\r') {
            m_pendingCr = true;
            continue;
        }
        if (c == '\n') {
            out += "\r\n";
            m_lineStart = true;
            continue;
        }
        if (m_lineStart && c == '.')
            out += '.';
        out += c;
        m_lineStart = false;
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
