#pragma once

#include <QString>

namespace parcelo::test {

// A test CA and a server certificate it signed for localhost and 127.0.0.1.
struct TestCertificates {
    QString caFile;
    QString certFile;
    QString keyFile;
};

// Makes them in `dir` (which must exist). Empty error on success.
[[nodiscard]] QString MakeTestCertificates(const QString& dir, TestCertificates& out);

}  // namespace parcelo::test
