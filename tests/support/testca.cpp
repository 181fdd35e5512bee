/*
 * Builds a throwaway P-256 certificate authority in memory with OpenSSL and issues TLS server
 * certificates signed by it, all handed out as PEM text. The constructor makes the CA key and a
 * self-signed CA certificate, and issue makes a fresh key for each leaf and signs it with the CA
 * key under the CA's subject name. Both draw serials from the one counter in Keys, so the CA gets
 * serial 1 and the leaves get 2, 3 and so on. pemOf turns any certificate or key into PEM, and
 * write saves that text to a file.
 */
#include "testca.h"

#include <QFile>

#include <algorithm>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace tvtest {

namespace {

// Runs the given PEM writer into a memory BIO and copies the bytes out. A writer result other than
// 1, or a BIO that cannot be made, throws after the BIO is freed.
QByteArray pemOf(int (*write)(BIO *, const void *), const void *object)
{
    BIO *b = BIO_new(BIO_s_mem());
    if (!b || write(b, object) != 1) {
        BIO_free(b);
        throw std::runtime_error("cannot write PEM");
    }
    char *data = nullptr;
    const long n = BIO_get_mem_data(b, &data);
    // The pointer from BIO_get_mem_data points into the BIO's own buffer, so the bytes are copied
    // before BIO_free releases it.
    QByteArray out(data, int(n));
    BIO_free(b);
    return out;
}

int writeCertificate(BIO *b, const void *c)
{
    // pemOf passes objects as const void *, so the constness is cast away to match the OpenSSL
    // writer.
    return PEM_write_bio_X509(b, static_cast<X509 *>(const_cast<void *>(c)));
}

int writeKey(BIO *b, const void *k)
{
    // With no cipher and no password, the key comes out unencrypted.
    return PEM_write_bio_PrivateKey(b, static_cast<EVP_PKEY *>(const_cast<void *>(k)), nullptr, nullptr, 0, nullptr,
                                    nullptr);
}

// A certificate for key, named cn, signed by issuerKey under issuer's name (itself when null).
X509 *makeCertificate(EVP_PKEY *key, const QString &cn, X509 *issuer, EVP_PKEY *issuerKey, long serial,
                      const QString &altNames)
{
    X509 *x = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // Valid from an hour before now to a day after, so a slightly skewed clock still sees the
    // certificate as current.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400);
    X509_set_pubkey(x, key);
    X509_NAME *name = X509_get_subject_name(x);
    const QByteArray cnBytes = cn.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cnBytes.constData()),
                               -1, -1, 0);
    // With no issuer the certificate names itself as issuer, which makes it self-signed.
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The extension context needs an issuer certificate; for the root that is the certificate
    // being built.
    X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
    // Builds an extension from OpenSSL's configuration text, adds it to x and frees the local one.
    // Text that OpenSSL cannot read throws.
    const auto extend = [&](int nid, const QByteArray &value) {
        X509_EXTENSION *e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.constData());
        if (!e)
            throw std::runtime_error("cannot make a certificate extension");
        X509_add_ext(x, e, -1);
        X509_EXTENSION_free(e);
    };
    // The root is a CA that may sign certificates and CRLs; a leaf is not a CA and gets the key
    // usages of a TLS server.
    extend(NID_basic_constraints, issuer ? "critical,CA:FALSE" : "critical,CA:TRUE");
    extend(NID_key_usage, issuer ? "critical,digitalSignature,keyEncipherment" : "critical,keyCertSign,cRLSign");
    extend(NID_subject_key_identifier, "hash");
    if (issuer) {
        extend(NID_ext_key_usage, "serverAuth");
        extend(NID_subject_alt_name, altNames.toLatin1());
    }
    // A leaf is signed with the issuer's key, and the root with its own.
    if (X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256()) <= 0)
        throw std::runtime_error("cannot sign a certificate");
    return x;
}

} // namespace

struct TestCa::Keys
{
    // Generated when Keys is made; the constructor throws if this is null.
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *certificate = nullptr;
    // Mutable so that the const issue can still take the next serial.
    mutable long serial = 1;

    ~Keys()
    {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
};

TestCa::TestCa(const QString &name) : m_keys(std::make_unique<Keys>())
{
    if (!m_keys->key)
        throw std::runtime_error("cannot make a key");
    // The root takes serial 1, which leaves the counter at 2 for the first leaf.
    m_keys->certificate = makeCertificate(m_keys->key, name, nullptr, nullptr, m_keys->serial++, {});
}

TestCa::~TestCa() = default;

QByteArray TestCa::certificatePem() const
{
    return pemOf(writeCertificate, m_keys->certificate);
}

TestCa::Leaf TestCa::issue(const QString &host) const
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    if (!key)
        throw std::runtime_error("cannot make a key");
    // An IPv4 address, or an IPv6 one (the only names with a colon).
    const bool address = host.contains(u':') ||
                         (!host.isEmpty() && host.count(u'.') == 3 &&
                          std::all_of(host.begin(), host.end(), [](QChar c) { return c == u'.' || c.isDigit(); }));
    const QString names =
        (address ? QStringLiteral("IP:") : QStringLiteral("DNS:")) + host + QStringLiteral(",DNS:localhost");
    X509 *x = makeCertificate(key, host, m_keys->certificate, m_keys->key, m_keys->serial++, names);
    // The leaf's PEM is followed by the CA's, which is the chain a server presents.
    Leaf leaf{pemOf(writeCertificate, x) + certificatePem(), pemOf(writeKey, key)};
    X509_free(x);
    EVP_PKEY_free(key);
    return leaf;
}

bool TestCa::write(const QString &path, const QByteArray &data, bool secret)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (secret)
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Succeeds only when every byte was written.
    return f.write(data) == data.size();
}

} // namespace tvtest
