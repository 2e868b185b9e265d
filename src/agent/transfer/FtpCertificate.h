#pragma once

#include <QString>

namespace parcelo {

// An FTPS server's TLS certificate as libcurl describes it (texts as OpenSSL writes them).
struct FtpCertificate {
    QString subject;  // "CN = localhost, ..."; empty when none was seen
    QString expiry;   // "Dec 10 18:00:00 2036 GMT"
};

}  // namespace parcelo
