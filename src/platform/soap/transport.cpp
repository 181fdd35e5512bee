#include "platform/soap/transport.h"

#include "platform/soap/devicetokens.h"
#include "platform/soap/soaperror.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <optional>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
// after the sockets layer
#include <mstcpip.h>
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tv::soap {

namespace {

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t appendBody(char *data, size_t size, size_t count, void *user)
{
    static_cast<QByteArray *>(user)->append(data, qsizetype(size * count));
    return size * count;
}

// The request's body, handed to libcurl as it sends.
struct Upload
{
    QByteArrayView body;
    qsizetype sent = 0;
};

size_t readBody(char *buffer, size_t size, size_t count, void *user)
{
    auto *u = static_cast<Upload *>(user);
    const qsizetype n = qMin<qsizetype>(qsizetype(size * count), u->body.size() - u->sent);
    memcpy(buffer, u->body.data() + u->sent, size_t(n));
    u->sent += n;
    return size_t(n);
}

// libcurl rewinds the body only to send the request once more on a new connection, when the kept one broke after
// part of the request had gone out. The server may have received and carried out that call, so it is not sent
// again: the transfer fails instead (a connection found closed before sending is replaced without a rewind).
int rewindBody(void *user, curl_off_t offset, int origin)
{
    const auto *u = static_cast<const Upload *>(user);
    return origin == SEEK_SET && offset == 0 && u->sent == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

// The hosts that never go through a proxy: loopback, plus whatever the environment already exempts.
QByteArray noProxyList()
{
    QByteArray list = "127.0.0.1,localhost,::1";
    QByteArray env = qgetenv("no_proxy");
    if (env.isEmpty())
        env = qgetenv("NO_PROXY");
    if (!env.isEmpty())
        list += ',' + env;
    return list;
}

QString withoutTrailingBreaks(QString s)
{
    while (s.endsWith(u'\n') || s.endsWith(u'\r'))
        s.chop(1);
    return s;
}

QString failureText(const QString &reason, const QString &url, const QString &soapAction)
{
    return QStringLiteral("%1 - URL:%2 - SOAPAction:%3").arg(withoutTrailingBreaks(reason), url, soapAction);
}

// The network error as a Portuguese desktop says it: the texts a Portuguese system gives for these failures, with
// the server's address where it helps; libcurl's own (English) text only for what none of them covers.
QString networkReason(CURLcode rc, long osErrno, const QString &url, const char *curlText)
{
    const QUrl u(url);
    const QString host = u.host();
    const QString where = u.port() > 0 ? QStringLiteral("%1, porta %2").arg(host).arg(u.port()) : host;
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Não foi possível encontrar o servidor %1: o nome não é conhecido.").arg(host);
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("Não foi possível encontrar o servidor proxy.");
    case CURLE_COULDNT_CONNECT:
        if (osErrno == ECONNREFUSED)
            return QStringLiteral("Não foi possível estabelecer ligação a %1: o computador de destino recusou "
                                  "ativamente a ligação.")
                .arg(where);
        if (osErrno == ENETUNREACH || osErrno == EHOSTUNREACH)
            return QStringLiteral("Não foi possível estabelecer ligação a %1: a rede ou o servidor estão "
                                  "inacessíveis.")
                .arg(where);
        return QStringLiteral("Não foi possível estabelecer ligação a %1.").arg(where);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Não foi possível estabelecer ligação a %1: o servidor não respondeu dentro do tempo "
                              "limite.")
            .arg(where);
    case CURLE_SEND_ERROR:
    case CURLE_SEND_FAIL_REWIND:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("A ligação a %1 foi interrompida antes de a resposta chegar.").arg(where);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("Não foi possível estabelecer uma ligação segura a %1.").arg(where);
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("Memória insuficiente para comunicar com o servidor.");
    default:
        return QStringLiteral("Erro de comunicação com %1 (%2).").arg(where, QString::fromLocal8Bit(curlText));
    }
}

// A server that writes its answer in pieces with Nagle's algorithm on holds each piece back until the one before is
// acknowledged, so a delayed acknowledgement (about 40 ms on Linux, up to 200 ms on Windows) would be waited for on
// every call over a kept connection. The client's sockets acknowledge every segment at once instead: on Windows
// the acknowledgement frequency of 1 holds for the socket's life; Linux's quick acknowledgement lasts only until
// the socket sends again (the stack then sees request and answer traffic and goes back to delaying), so it is set
// when the socket is made, anew after every send of a request and when its answer begins.
#if defined(_WIN32) && !defined(SIO_TCP_SET_ACK_FREQUENCY)
#define SIO_TCP_SET_ACK_FREQUENCY _WSAIOW(IOC_VENDOR, 23)
#endif

void acknowledgeAtOnce(curl_socket_t fd)
{
#ifdef _WIN32
    DWORD frequency = 1;
    DWORD returned = 0;
    WSAIoctl(fd, SIO_TCP_SET_ACK_FREQUENCY, &frequency, sizeof frequency, nullptr, 0, &returned, nullptr, nullptr);
#elif defined(TCP_QUICKACK)
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#else
    (void)fd;
#endif
}

} // namespace

// One libcurl handle with the connections it keeps between calls (and their TLS sessions), and the sockets of
// those connections, which libcurl reports as it opens and closes them.
struct Connection
{
    std::mutex inUse; // one call at a time
    // The thread whose call holds the handle (written and read under inUse): libcurl's handle, its callbacks and
    // the sockets are that thread's alone while the call lasts.
    std::thread::id holder;
    bool heldHere() const { return holder == std::this_thread::get_id(); }
    std::vector<curl_socket_t> sockets;
    CURL *h;
    // The CA file (empty: none) that the handle's connections and TLS sessions were verified with.
    QString trustedWith;

    Connection() : h(curl_easy_init()) { keepSocketCallbacks(); }
    ~Connection() { curl_easy_cleanup(h); } // closes the kept connections through closeSocket
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // A call that trusts other certificates than the kept connections were verified with goes over a new handle:
    // libcurl tells neither its kept connections nor its TLS sessions apart by the certificates added to a
    // connection's store, and would take up one verified under the others without verifying again.
    void trust(const QString &caFile)
    {
        if (caFile == trustedWith)
            return;
        curl_easy_cleanup(h);
        h = curl_easy_init();
        keepSocketCallbacks();
        trustedWith = caFile;
    }

    // Set again after every reset of the handle's options, so that every socket is known.
    void keepSocketCallbacks();

    // After a send or a receive: tells every socket of the handle to acknowledge at once again (which Linux needs;
    // on Windows it repeats a setting in force, for a connected socket whatever its state at creation took).
    void renewQuickAck() const
    {
        assert(heldHere());
        for (const curl_socket_t fd : sockets)
            acknowledgeAtOnce(fd);
    }
};

static int openedSocket(void *user, curl_socket_t fd, curlsocktype purpose)
{
    if (purpose == CURLSOCKTYPE_IPCXN) {
        static_cast<Connection *>(user)->sockets.push_back(fd);
        acknowledgeAtOnce(fd);
    }
    return CURL_SOCKOPT_OK;
}

static int closeSocket(void *user, curl_socket_t fd)
{
    auto &sockets = static_cast<Connection *>(user)->sockets;
    sockets.erase(std::remove(sockets.begin(), sockets.end(), fd), sockets.end());
#ifdef _WIN32
    return closesocket(fd) == 0 ? 0 : 1;
#else
    return ::close(fd) == 0 ? 0 : 1;
#endif
}

void Connection::keepSocketCallbacks()
{
    if (!h)
        return;
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, openedSocket);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, this);
}

namespace {

// Ends a transfer when no byte has moved in either direction for the given time. libcurl's own low-speed check
// averages over a window of several seconds, so a silent server would be waited for longer than the setting.
// Bytes sent renew the quick acknowledgement.
struct Stall
{
    const Connection *connection = nullptr;
    qint64 limitMs = 60000;
    qint64 lastMoveMs = 0;
    curl_off_t lastUp = -1, lastDown = -1;
    QElapsedTimer clock;
    bool fired = false;
};

int checkStall(void *user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto *s = static_cast<Stall *>(user);
    const qint64 now = s->clock.elapsed();
    if (ulnow != s->lastUp)
        s->connection->renewQuickAck();
    if (dlnow != s->lastDown || ulnow != s->lastUp) {
        s->lastDown = dlnow;
        s->lastUp = ulnow;
        s->lastMoveMs = now;
        return 0;
    }
    if (now - s->lastMoveMs >= s->limitMs) {
        s->fired = true;
        return 1;
    }
    return 0;
}

} // namespace

// The cookies and the connection a program's calls go through, whichever of its threads makes them (SessionState).
struct Session
{
    std::mutex mutex;
    CookieJar cookies{{kSessionCookieName, kDeviceCookieName}};
    std::shared_ptr<Connection> connection; // made at the first call
};

namespace {

// The session the calling thread's calls go through: its own, made at its first call, or the one a SessionScope put
// in place for the time of a call made for another thread.
thread_local std::shared_ptr<Session> t_session;

Session &jar()
{
    if (!t_session)
        t_session = std::make_shared<Session>();
    return *t_session;
}

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

CookieTarget targetOf(const QString &url)
{
    // Calls go to the same URL one after another: the last one's target is kept rather than parsed again.
    thread_local QString lastUrl;
    thread_local CookieTarget lastTarget;
    if (url != lastUrl || lastTarget.host.isEmpty()) {
        lastTarget = CookieTarget::fromUrl(url);
        lastUrl = url;
    }
    return lastTarget;
}

struct HeaderSink
{
    CookieTarget target;
    qint64 now = 0;
    const Connection *connection = nullptr;
};

// The value of a header line that names the field (without the line's end and the blanks around the value), or
// nothing. Only blanks and tabs are trimmed: any other control character stays, for the reader to refuse.
std::optional<QByteArrayView> headerValue(QByteArrayView line, QByteArrayView field)
{
    const qsizetype colon = line.indexOf(':');
    if (colon != field.size() || line.first(colon).compare(field, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    QByteArrayView value = line.sliced(colon + 1);
    if (value.endsWith('\n'))
        value.chop(1);
    if (value.endsWith('\r'))
        value.chop(1);
    while (!value.isEmpty() && (value.front() == ' ' || value.front() == '\t'))
        value = value.sliced(1);
    while (!value.isEmpty() && (value.back() == ' ' || value.back() == '\t'))
        value.chop(1);
    return value;
}

// Takes each Set-Cookie header of the answer into the session's jar. The status line (the answer's first bytes, or
// those of an interim answer) renews the quick acknowledgement, whatever the progress callback saw of the send.
size_t readHeader(char *data, size_t size, size_t count, void *user)
{
    const size_t n = size * count;
    const QByteArrayView line(data, qsizetype(n));
    auto *sink = static_cast<HeaderSink *>(user);
    if (line.startsWith("HTTP/"))
        sink->connection->renewQuickAck();
    if (const auto value = headerValue(line, "set-cookie")) {
        Session &j = jar();
        std::lock_guard g(j.mutex);
        j.cookies.setCookie(*value, sink->target, sink->now);
    }
    return n;
}

std::shared_ptr<Connection> jarConnection(Session &j)
{
    if (!j.connection) {
        initCurlOnce();
        j.connection = std::make_shared<Connection>();
    }
    return j.connection;
}

// The session's connection, kept between calls. A call made while another call holds it (a timer's call made while
// a worker's call of the same session is under way) goes through a connection of its own.
struct CallConnection
{
    std::shared_ptr<Connection> connection;
    std::unique_lock<std::mutex> lock;

    CallConnection()
    {
        {
            Session &j = jar();
            std::lock_guard g(j.mutex);
            connection = jarConnection(j);
        }
        lock = std::unique_lock(connection->inUse, std::try_to_lock);
        if (!lock.owns_lock()) {
            connection = std::make_shared<Connection>();
            lock = std::unique_lock(connection->inUse);
        }
        // A handle no call holds has no holder: the last one let it go before its lock.
        assert(connection->holder == std::thread::id());
        connection->holder = std::this_thread::get_id();
    }
    // Clears the call's options (they point at the call's own buffers); the connections stay.
    ~CallConnection()
    {
        assert(connection->heldHere());
        connection->holder = std::thread::id();
        if (connection->h) {
            curl_easy_reset(connection->h);
            connection->keepSocketCallbacks();
        }
    }
};

// The certificates of a settings' CA file, read once for each version of the file and added to the trust store of
// every TLS connection as libcurl sets it up, beside the system's certificates that libcurl loads into that store.
struct TrustedCertificates
{
    QString path;
    qint64 size = -1;
    QDateTime modified;
    std::vector<X509 *> certificates;
    QString error; // why the file cannot be used; empty when it can

    TrustedCertificates() = default;
    TrustedCertificates(const TrustedCertificates &) = delete;
    TrustedCertificates &operator=(const TrustedCertificates &) = delete;
    ~TrustedCertificates()
    {
        for (X509 *c : certificates)
            X509_free(c);
    }
};

// A CA file holds a few certificates; a system bundle, some hundreds in a few hundred KiB.
constexpr qint64 kMaxCaFileBytes = 16 * 1024 * 1024;

std::shared_ptr<const TrustedCertificates> readTrusted(const QString &path)
{
    auto t = std::make_shared<TrustedCertificates>();
    t->path = path;
    const QFileInfo info(path);
    t->size = info.size();
    t->modified = info.lastModified();
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        t->error = QStringLiteral("Não foi possível ler o ficheiro de certificados %1, indicado em CaFile.").arg(shown);
        return t;
    }
    const QByteArray pem = file.read(kMaxCaFileBytes + 1);
    if (pem.size() > kMaxCaFileBytes) {
        t->error = QStringLiteral("O ficheiro de certificados %1, indicado em CaFile, é demasiado grande.").arg(shown);
        return t;
    }
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    while (bio) {
        X509 *c = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        if (!c)
            break;
        t->certificates.push_back(c);
    }
    BIO_free(bio);
    ERR_clear_error(); // the end of the file reads as an error
    if (t->certificates.empty())
        t->error = QStringLiteral("O ficheiro de certificados %1, indicado em CaFile, não contém nenhum certificado "
                                  "em formato PEM.")
                       .arg(shown);
    return t;
}

// The file as it is now: read again when its size or time changed.
std::shared_ptr<const TrustedCertificates> trustedCertificates(const QString &path)
{
    static std::mutex mutex;
    static std::shared_ptr<const TrustedCertificates> cached;
    const QFileInfo info(path);
    std::lock_guard g(mutex);
    if (!cached || cached->path != path || cached->size != info.size() || cached->modified != info.lastModified() ||
        !cached->error.isEmpty())
        cached = readTrusted(path);
    return cached;
}

CURLcode addTrusted(CURL *, void *sslContext, void *user)
{
    const auto *t = static_cast<const TrustedCertificates *>(user);
    X509_STORE *store = SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(sslContext));
    if (!store)
        return CURLE_SSL_CACERT_BADFILE;
    for (X509 *c : t->certificates)
        X509_STORE_add_cert(store, c); // one the store holds already stays as it is
    ERR_clear_error();
    return CURLE_OK;
}

struct HeaderList
{
    curl_slist *list = nullptr;
    void append(const QByteArray &line) { list = curl_slist_append(list, line.constData()); }
    ~HeaderList() { curl_slist_free_all(list); }
};

[[noreturn]] void httpError(const QString &what, const QString &url, const QString &soapAction)
{
    throw SoapError(SoapError::Kind::Http, failureText(what, url, soapAction));
}

// An answer of another status than 200 that brings no SOAP fault (a proxy's error page, a refusal of the server's
// HTTP side), told by what its status means for the person.
QString statusText(long status)
{
    switch (status) {
    case 413:
        return QStringLiteral("O documento ou o pedido enviado é demasiado grande para o servidor (erro HTTP 413).");
    case 502:
    case 503:
    case 504:
        return QStringLiteral("O servidor não está disponível neste momento (erro HTTP %1).").arg(status);
    default:
        return QStringLiteral("O servidor respondeu com o erro HTTP %1.").arg(status);
    }
}

} // namespace

void dropSessionCookie()
{
    Session &j = jar();
    std::lock_guard g(j.mutex);
    j.cookies.removeNamed(kSessionCookieName);
}

namespace {

// "name=value" of the jar's session cookie, empty when it has none.
QByteArray sessionCookieIn(const CookieJar &cookies)
{
    for (const Cookie &c : cookies.cookies())
        if (c.name == kSessionCookieName)
            return c.name + '=' + c.value;
    return {};
}

} // namespace

QByteArray SessionState::sessionCookie() const
{
    if (!m_session)
        return {};
    std::lock_guard g(m_session->mutex);
    return sessionCookieIn(m_session->cookies);
}

QByteArray sessionCookie()
{
    Session &j = jar();
    std::lock_guard g(j.mutex);
    return sessionCookieIn(j.cookies);
}

QByteArray keptCookies()
{
    Session &j = jar();
    std::lock_guard g(j.mutex);
    QByteArray out;
    for (const Cookie &c : j.cookies.cookies())
        if (c.name != kSessionCookieName && c.expiry > nowSeconds())
            out += (out.isEmpty() ? "" : "; ") + c.name + '=' + c.value;
    return out;
}

SessionState currentSession()
{
    jar();
    return SessionState(t_session);
}

void setCurrentSession(const SessionState &session)
{
    t_session = session.m_session ? session.m_session : std::make_shared<Session>();
}

SessionScope::SessionScope(const SessionState &session) : m_before(std::move(t_session)), m_in(session.m_session)
{
    t_session = m_in;
}

SessionScope::~SessionScope()
{
    // Nothing put another session in place for the scope's thread meanwhile (it would be dropped here unnoticed),
    // and an empty one given was made at the thread's first call through it.
    assert(t_session == m_in || (!m_in && t_session));
    t_session = std::move(m_before);
}

DeviceSignIn::DeviceSignIn(const QString &url, const QString &account) : m_origin(tokenOrigin(url)), m_account(account)
{
    if (m_account.isEmpty())
        return;
    const CookieTarget target = CookieTarget::fromUrl(url);
    const qint64 now = nowSeconds();
    const std::optional<DeviceToken> stored = DeviceTokenStore::load(m_origin, m_account, now);
    Session &j = jar();
    std::lock_guard g(j.mutex);
    // Another account's token says nothing for this one: only this account's own goes with its sign-in.
    j.cookies.removeNamed(kDeviceCookieName, target, now);
    if (stored) {
        Cookie c;
        c.name = kDeviceCookieName;
        c.value = stored->value;
        c.domain = target.host;
        c.path = "/";
        c.expiry = stored->expiry;
        c.persistent = true;
        c.httpOnly = true;
        j.cookies.insert(c, now);
        m_sent = stored->value;
    }
    m_target = target;
}

DeviceSignIn::~DeviceSignIn()
{
    if (!m_target)
        return;
    const qint64 now = nowSeconds();
    std::optional<Cookie> after;
    {
        Session &j = jar();
        std::lock_guard g(j.mutex);
        after = j.cookies.find(kDeviceCookieName, *m_target, now);
    }
    // The answer gave a new token (kept for the next start) or took the one sent away (forgotten).
    if (after && after->value != m_sent)
        DeviceTokenStore::store({m_origin, m_account, after->value, after->expiry}, now);
    else if (!after && !m_sent.isEmpty())
        DeviceTokenStore::forget(m_origin, m_account, now);
}

HttpResponse httpPost(const QString &url, const QString &soapAction, const QByteArray &contentType,
                      const QByteArray &body, const HttpSettings &settings)
{
    initCurlOnce();
    std::shared_ptr<const TrustedCertificates> trusted;
    if (!settings.caFile.isEmpty() && url.startsWith(QLatin1String("https:"), Qt::CaseInsensitive)) {
        trusted = trustedCertificates(settings.caFile);
        if (!trusted->error.isEmpty())
            throw SoapError(SoapError::Kind::Transport, failureText(trusted->error, url, soapAction));
    }
    const CallConnection connection;
    connection.connection->trust(trusted ? settings.caFile : QString());
    CURL *const h = connection.connection->h;
    if (!h)
        throw SoapError(
            SoapError::Kind::Transport,
            failureText(QStringLiteral("Memória insuficiente para comunicar com o servidor."), url, soapAction));

    HttpResponse response;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray noProxy = noProxyList();
    const QByteArray caFile = settings.caFile.toLocal8Bit();
    HeaderList headers;
    headers.append("Content-Type: " + contentType);
    headers.append("SOAPAction: \"" + soapAction.toUtf8() + '"');
    headers.append("Expect:"); // no 100-continue round trip
    headers.append("Accept: text/xml, multipart/related");
    HeaderSink sink{targetOf(url), nowSeconds(), connection.connection.get()};
    {
        Session &j = jar();
        std::lock_guard g(j.mutex);
        const QByteArray cookies = j.cookies.cookieHeader(sink.target, sink.now);
        if (!cookies.isEmpty())
            headers.append("Cookie: " + cookies);
    }
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, readHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink);

    curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOPROXY, noProxy.constData());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(qMax(1, settings.connectTimeoutSeconds)));
    // A kept connection idle for longer is not used: one the other end closed just as a call goes out would fail
    // that call. This stays below the idle wait of KZQAppServer (keep_alive_seconds, 75 s by default) and of the
    // proxies of its README in front of it (nginx 75 s, HAProxy 10 s).
    curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, 4L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_NATIVE_CA)); // Windows' own certificate store
#endif
    if (trusted) {
        // The store a connection verifies against is its own, never the one libcurl keeps for later connections:
        // the file's certificates go with the setting, not with the program's life.
        curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        // With OpenSSL the file's certificates join the system's in the connection's store; a TLS library without
        // that hook takes the file as a CA file (with the native store, besides it).
        if (curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, addTrusted) != CURLE_OK ||
            curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, const_cast<TrustedCertificates *>(trusted.get())) != CURLE_OK)
            curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
    }
    Stall stall;
    stall.connection = connection.connection.get();
    stall.limitMs = qint64(qMax(1, settings.lowSpeedTimeoutSeconds)) * 1000;
    stall.clock.start();
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, checkStall);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &stall);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    Upload upload{body};
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, readBody);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);
    curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, rewindBody);
    curl_easy_setopt(h, CURLOPT_SEEKDATA, &upload);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "TessariaVavevide");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);

    assert(connection.connection->heldHere());
    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        long osErrno = 0;
        curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
        QString reason = networkReason(rc, osErrno, url, errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
        if (stall.fired)
            reason = QStringLiteral("O servidor deixou de responder: %1 ms sem receber dados (%2 bytes recebidos).")
                         .arg(stall.clock.elapsed())
                         .arg(qMax<curl_off_t>(0, stall.lastDown));
#ifdef _WIN32
        constexpr long kUnreachable = 10051; // WSAENETUNREACH: the sockets layer reports its own codes
#else
        constexpr long kUnreachable = ENETUNREACH;
#endif
        // No route to any network: the machine has no network connection at all.
        const bool unreachable = rc == CURLE_COULDNT_CONNECT && osErrno == kUnreachable;
        throw SoapError(unreachable ? SoapError::Kind::NoNetwork : SoapError::Kind::Transport,
                        failureText(reason, url, soapAction));
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    char *type = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        response.contentType = type;
    return response;
}

CallResult readAnswer(const HttpResponse &response, const QString &url, const QString &soapAction)
{
    const long status = response.status;
    if (status == 404 || status == 405 || status == 410)
        httpError(statusText(status), url, soapAction);
    const QByteArray media = mediaType(response.contentType);
    if (media == "text/plain" || media == "text/html") {
        // A page, never an envelope: an error page is told by its status.
        if (status != 200)
            httpError(statusText(status), url, soapAction);
        httpError(QStringLiteral("Tipo de conteúdo inválido na resposta: %1").arg(QString::fromLatin1(media)), url,
                  soapAction);
    }

    MultipartParts parts;
    bool multipart = false;
    Envelope env;
    try {
        QByteArrayView xml = response.body;
        if (isMultipartRelated(response.contentType)) {
            parts = parseMultipartRelated(response.contentType, response.body);
            multipart = true;
            xml = parts.root().body;
        }
        env = parseEnvelope(xml);
    } catch (const SoapError &) {
        if (status != 200)
            httpError(statusText(status), url, soapAction);
        throw;
    }
    if (env.kind == Envelope::Kind::Fault)
        throw SoapError(SoapError::Kind::Fault, env.faultString, env.faultCode.mid(env.faultCode.indexOf(u':') + 1));
    if (status != 200)
        httpError(statusText(status), url, soapAction);
    requireNoMandatoryHeaders(env);

    CallResult result;
    result.result = env.result();
    if (!result.result.href.isEmpty()) {
        const MimePart *part = multipart ? parts.referenced(result.result.href) : nullptr;
        if (!part)
            throw SoapError(SoapError::Kind::Malformed,
                            QStringLiteral("Mensagem SOAP inválida: anexo em falta (%1)").arg(result.result.href));
        result.hasAttachment = true;
        result.attachment = part->body;
    }
    return result;
}

CallResult call(const CallRequest &request, const HttpSettings &settings)
{
    const QString action = request.soapAction();
    const QByteArray envelope = writeRequest(request.ns, request.operation, request.params);
    HttpResponse response;
    if (request.attachments.isEmpty()) {
        response = httpPost(request.url, action, QByteArrayLiteral("text/xml; charset=utf-8"), envelope, settings);
    } else {
        const MultipartMessage m = writeMultipartRelated(MimePart::envelope(envelope), request.attachments);
        response = httpPost(request.url, action, m.contentType, m.body, settings);
    }
    return readAnswer(response, request.url, action);
}

} // namespace tv::soap
