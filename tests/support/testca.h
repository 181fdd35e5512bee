#pragma once
// A certificate authority of the test's own, made with OpenSSL in memory, and the server certificates it signs:
//
//     tvtest::TestCa ca("Autoridade de teste");
//     const tvtest::TestCa::Leaf leaf = ca.issue("127.0.0.1");   // for the IP address 127.0.0.1 and "localhost"
//     ca.certificatePem();                                       // what a client trusts
//     leaf.certificatePem, leaf.keyPem                           // what a TLS server presents
//
// Everything is valid from an hour ago to a day from now; the keys are P-256.
#include <QByteArray>
#include <QString>

#include <memory>

namespace tvtest {

class TestCa
{
public:
    struct Leaf
    {
        QByteArray certificatePem; // the certificate, then the CA's (the chain a server sends)
        QByteArray keyPem;         // its private key (PKCS #8, unencrypted)
    };

    explicit TestCa(const QString &name);
    ~TestCa();
    TestCa(const TestCa &) = delete;
    TestCa &operator=(const TestCa &) = delete;

    QByteArray certificatePem() const;
    // A server certificate for an address ("127.0.0.1") or a host name, also valid for "localhost".
    Leaf issue(const QString &host) const;

    // Writes data to path (made readable by its owner only when `secret`); false when it cannot.
    static bool write(const QString &path, const QByteArray &data, bool secret = false);

private:
    struct Keys;
    std::unique_ptr<Keys> m_keys;
};

} // namespace tvtest
