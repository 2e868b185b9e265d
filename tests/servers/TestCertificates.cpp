/*
 * Builds a throwaway certificate chain with the openssl command-line tool in three steps: a
 * self-signed CA, a key and signing request for localhost, and the CA's signature over that
 * request. Each step returns its error text at once, and the later steps are then skipped. The
 * output struct is filled with the three paths before any step runs, so it holds them even when a
 * step fails.
 */
#include "servers/TestCertificates.h"

#include "servers/ServerProcess.h"

#include <QDir>
#include <QFile>

namespace parcelo::test {

QString MakeTestCertificates(const QString& dir, TestCertificates& out)
{
    const QDir d(dir);
    out = {d.filePath("ca.crt"), d.filePath("server.crt"), d.filePath("server.key")};
    const QString openssl = QStringLiteral("openssl");
    QString e = RunCommand(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "3650", "-subj",
                                     "/CN=Parcelo Test CA", "-keyout", d.filePath("ca.key"), "-out", out.caFile,
                                     "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                     "keyUsage=critical,keyCertSign,cRLSign"});
    if (!e.isEmpty())
        return e;
    e = RunCommand(openssl, {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
                             out.keyFile, "-out", d.filePath("server.csr")});
    if (!e.isEmpty())
        return e;
    QFile ext(d.filePath("server.ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return ext.errorString();
    ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
    ext.close();
    e = RunCommand(openssl, {"x509", "-req", "-in", d.filePath("server.csr"), "-CA", out.caFile, "-CAkey",
                             d.filePath("ca.key"), "-CAcreateserial", "-days", "3650", "-out", out.certFile,
                             "-extfile", ext.fileName()});
    if (!e.isEmpty())
        return e;
    // Servers running under their own accounts must read the key.
    QFile::setPermissions(out.keyFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return {};
}

}  // namespace parcelo::test
