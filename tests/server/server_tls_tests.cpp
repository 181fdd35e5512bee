// The client's transport over HTTPS: a small TLS-terminating relay in front of the server, with a certificate for
// 127.0.0.1 signed by a CA made for the test. The certificate is verified (against the test's CA file, never
// accepted unchecked) and its handshake is paid once per connection.
#include "fixture.h"

#include "platform/soap/soaperror.h"
#include "platform/soap/transport.h"
#include "tests/support/loopback.h"

#include <QFile>
#include <QUrl>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace srvtest;

namespace {

// A key and a certificate signed by `issuer` (self-signed when null), valid for a day.
struct Cert
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *x509 = X509_new();
    Cert(const char *cn, const Cert *issuer, const char *ipSan)
    {
        // Serial 1 marks the self-signed CA and 2 a leaf; validity opens an hour before now and
        // closes a day after.
        ASN1_INTEGER_set(X509_get_serialNumber(x509), issuer ? 2 : 1);
        X509_gmtime_adj(X509_getm_notBefore(x509), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x509), 86400);
        X509_set_pubkey(x509, key);
        X509_NAME *name = X509_get_subject_name(x509);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(cn), -1, -1, 0);
        // A self-signed certificate names its own subject as issuer, while a leaf copies its
        // issuer's subject, which verification matches against the CA.
        X509_set_issuer_name(x509, issuer ? X509_get_subject_name(issuer->x509) : name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        // The context pairs the signing certificate with this one, so that values such as "hash"
        // are worked out from the right keys.
        X509V3_set_ctx(&ctx, issuer ? issuer->x509 : x509, x509, nullptr, nullptr, 0);
        const auto extend = [&](int nid, const char *value) {
            // X509_add_ext stores its own copy, so the extension made here is freed straight
            // after.
            X509_EXTENSION *e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            X509_add_ext(x509, e, -1);
            X509_EXTENSION_free(e);
        };
        // Both are critical: the CA may only sign certificates and revocation lists, and the leaf
        // is no CA and may only make digital signatures.
        extend(NID_basic_constraints, issuer ? "critical,CA:FALSE" : "critical,CA:TRUE");
        extend(NID_key_usage, issuer ? "critical,digitalSignature" : "critical,keyCertSign,cRLSign");
        extend(NID_subject_key_identifier, "hash");
        if (ipSan)
            extend(NID_subject_alt_name, ipSan);
        X509_sign(x509, issuer ? issuer->key : key, EVP_sha256());
    }
    ~Cert()
    {
        X509_free(x509);
        EVP_PKEY_free(key);
    }
    QByteArray pem() const
    {
        // The bytes are copied out of the memory BIO before BIO_free, since data points into the
        // BIO's own buffer.
        BIO *b = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(b, x509);
        char *data = nullptr;
        const long n = BIO_get_mem_data(b, &data);
        QByteArray out(data, n);
        BIO_free(b);
        return out;
    }
};

// Accepts TLS on a loopback port and relays the plain bytes to the server, one thread per connection.
class TlsRelay
{
public:
    TlsRelay(int target, const Cert &cert) : m_target(target)
    {
        ::signal(SIGPIPE, SIG_IGN); // a client that gives up on the handshake closes under SSL_write
        // Only the leaf is loaded, not the CA, so a client can verify the chain only with its own
        // CA file.
        m_ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(m_ctx, cert.x509);
        SSL_CTX_use_PrivateKey(m_ctx, cert.key);
        m_listen = tvtest::listenOnLoopback(16, m_port);
        // Only the acceptor appends to m_threads, one relay per accepted socket; accept failing,
        // as after the destructor's shutdown, ends it.
        m_acceptor = std::thread([this] {
            for (;;) {
                const int fd = ::accept(m_listen, nullptr, nullptr);
                if (fd < 0)
                    return;
                m_threads.emplace_back([this, fd] { relay(fd); });
            }
        });
    }
    // m_stop ends each relay within one 100 ms poll, shutdown wakes the blocked accept, and the
    // acceptor is joined before m_threads is walked so nothing is appended meanwhile; the context
    // goes last, after every SSL object.
    ~TlsRelay()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_acceptor.join();
        for (std::thread &t : m_threads)
            t.join();
        ::close(m_listen);
        SSL_CTX_free(m_ctx);
    }
    int port() const { return m_port; }
    // Counts connections whose handshake succeeded and that also reached the server; relay threads
    // increment it while the test reads it.
    int handshakes() const { return m_handshakes; }

private:
    void relay(int client)
    {
        SSL *ssl = SSL_new(m_ctx);
        SSL_set_fd(ssl, client);
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to = tvtest::loopback(m_target);
        // A failed handshake or connect counts nothing and relays nothing; the SSL object and both
        // sockets are still released below.
        if (SSL_accept(ssl) == 1 && ::connect(server, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0) {
            ++m_handshakes;
            char buf[16384];
            while (!m_stop) {
                pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
                // Bytes already decrypted and held by the SSL object leave the socket looking
                // idle, so poll is skipped while any are pending; otherwise its timeout lets the
                // loop notice m_stop.
                if (SSL_pending(ssl) == 0 && ::poll(p, 2, 100) <= 0)
                    continue;
                if (SSL_pending(ssl) > 0 || p[0].revents) {
                    const int n = SSL_read(ssl, buf, sizeof buf);
                    // A close, an error or a short send ends the relay; MSG_NOSIGNAL keeps a
                    // closed server socket from raising SIGPIPE.
                    if (n <= 0 || ::send(server, buf, size_t(n), MSG_NOSIGNAL) != n)
                        break;
                }
                if (p[1].revents) {
                    const ssize_t n = ::recv(server, buf, sizeof buf, 0);
                    if (n <= 0 || SSL_write(ssl, buf, int(n)) != n)
                        break;
                }
            }
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(server);
        ::close(client);
    }

    int m_target;
    SSL_CTX *m_ctx = nullptr;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_handshakes{0};
    std::thread m_acceptor;
    std::vector<std::thread> m_threads;
};

class ServerTls : public ServerTest
{
protected:
    tv::soap::CallRequest settingsCall(const QString &base) const
    {
        return {base + tv::service::servicePath(tv::service::EndpointKind::Development, tv::service::Interface::Data),
                tv::service::interfaceNamespace(tv::service::Interface::Data),
                QStringLiteral("leConfiguracoes"),
                {},
                {}};
    }
    // Expects a transport SoapError and returns its message; a call that goes through records a
    // failure, and its empty result also fails the callers' startsWith checks.
    static QString failure(const tv::soap::CallRequest &r, const tv::soap::HttpSettings &s)
    {
        try {
            tv::soap::call(r, s);
        } catch (const tv::soap::SoapError &e) {
            EXPECT_EQ(e.kind(), tv::soap::SoapError::Kind::Transport);
            return e.message();
        }
        ADD_FAILURE() << "the call went through";
        return {};
    }
};

TEST_F(ServerTls, HttpsIsVerifiedAndItsHandshakeMadeOncePerConnection)
{
    const Cert ca("Teste CA", nullptr, nullptr);
    const Cert leaf("127.0.0.1", &ca, "IP:127.0.0.1");
    TlsRelay tls(server().port(), leaf);
    const QString caFile = rootDir() + QStringLiteral("/ca.pem");
    QFile f(caFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(ca.pem()) > 0);
    f.close();
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(tls.port());

    // Trusting the test's CA: the calls go through, over one connection and one handshake.
    tv::soap::HttpSettings trusted;
    trusted.caFile = caFile;
    const auto &counters = server().server().endpoint().counters();
    // Read once as a baseline, so the difference after the calls counts only this test's
    // connections.
    const qint64 accepted = counters.accepted;
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(tv::soap::call(settingsCall(base), trusted).result.text.isEmpty());
    // Four calls, one handshake and one accepted connection: the transport reuses its connection
    // instead of opening one per call.
    EXPECT_EQ(tls.handshakes(), 1);
    EXPECT_EQ(counters.accepted - accepted, 1);

    // The certificate is checked: against the system's store (which does not know the test's CA), and for the
    // name the address gives.
    const QString secure = QStringLiteral("Não foi possível estabelecer uma ligação segura a ");
    // With no caFile the default store is used; the message gives host and port, then the URL.
    EXPECT_TRUE(failure(settingsCall(base), {})
                    .startsWith(secure + QStringLiteral("127.0.0.1, porta %1. - URL:https://").arg(tls.port())));
    EXPECT_TRUE(failure(settingsCall(QStringLiteral("https://localhost:%1").arg(tls.port())), trusted)
                    .startsWith(secure + QStringLiteral("localhost, porta %1.").arg(tls.port())));
    // A certificate the CA did not sign.
    const Cert stranger("127.0.0.1", nullptr, "IP:127.0.0.1");
    // Same name and address as the leaf, but self-signed, so only the signer differs from the
    // trusted case.
    TlsRelay other(server().port(), stranger);
    EXPECT_TRUE(
        failure(settingsCall(QStringLiteral("https://127.0.0.1:%1").arg(other.port())), trusted).startsWith(secure));
}

} // namespace
