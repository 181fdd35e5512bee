// The HTTP transport against small in-test servers: headers on the wire, answers, the failure mapping and the kept
// connection.
#include "platform/soap/soaperror.h"
#include "platform/soap/transport.h"
#include "tests/support/loopback.h"
#include "testserver.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tv::soap;
using tvtest::Reply;
using tvtest::TestServer;

namespace {

const QString kNs = QStringLiteral("urn:UKZQData-IKZQData");

CallRequest request(const QString &url, const QString &op = QStringLiteral("leConfiguracoes"))
{
    return CallRequest{url, kNs, op, {}, {}};
}

Reply envelopeReply(const QByteArray &xml, int status = 200)
{
    return Reply{status, "text/xml; charset=utf-8", tvtest::toStd(xml), {}};
}

SoapError callFails(const CallRequest &r, const HttpSettings &s = {})
{
    try {
        call(r, s);
    } catch (const SoapError &e) {
        return e;
    }
    ADD_FAILURE() << "the call did not fail";
    return SoapError(SoapError::Kind::Malformed, QString());
}

} // namespace

TEST(SoapTransport, RequestHeadersAndAnswer)
{
    TestServer server;
    server.setHandler([](const tvtest::RecordedRequest &) {
        return envelopeReply(writeResponse(
            kNs, u"login", Param::string(QStringLiteral("return"), QStringLiteral("<r><flag>1</flag></r>"))));
    });
    CallRequest r = request(server.url(QStringLiteral("/KZQ/KZQAppServer.dll/soap/IKZQData")), QStringLiteral("login"));
    r.params = {Param::string(QStringLiteral("Utilizador"), QStringLiteral("501234567")),
                Param::string(QStringLiteral("Password"), QStringLiteral("ç<&>"))};
    const CallResult result = call(r, {});
    EXPECT_EQ(result.result.text, QStringLiteral("<r><flag>1</flag></r>"));
    EXPECT_FALSE(result.hasAttachment);

    const auto req = server.last();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, "/KZQ/KZQAppServer.dll/soap/IKZQData");
    EXPECT_EQ(req.soapAction, "\"urn:UKZQData-IKZQData#login\""); // in double quotes
    EXPECT_EQ(req.contentType, "text/xml; charset=utf-8");
    const Envelope sent = parseEnvelope(tvtest::fromStd(req.body));
    EXPECT_EQ(sent.operation, QStringLiteral("login"));
    EXPECT_EQ(sent.ns, kNs);
    EXPECT_EQ(sent.child(u"Password")->text, QStringLiteral("ç<&>"));
}

TEST(SoapTransport, FileGoesAsMultipartAndComesBackAsAttachment)
{
    QByteArray bytes;
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 256; ++i)
            bytes.append(char(i));

    TestServer server;
    QByteArray received;
    server.setHandler([&](const tvtest::RecordedRequest &req) {
        const QByteArray ct = tvtest::fromStd(req.contentType);
        if (isMultipartRelated(ct)) {
            const MultipartParts parts = parseMultipartRelated(ct, tvtest::fromStd(req.body));
            const Envelope env = parseEnvelope(parts.root().body);
            const MimePart *file = parts.find(env.child(u"afile")->contentId());
            received = file ? file->body : QByteArray("missing");
            return envelopeReply(writeResponse(kNs, u"UploadFile", Param::boolean(QStringLiteral("return"), true)));
        }
        const QByteArray cid = newContentId();
        const QByteArray env = writeResponse(kNs, u"DownloadFile", Param::attachment(QStringLiteral("return"), cid));
        const MultipartMessage m = writeMultipartRelated(MimePart::envelope(env), {MimePart::binary(cid, bytes)});
        return Reply{200, tvtest::toStd(m.contentType), tvtest::toStd(m.body), {}};
    });

    CallRequest up = request(server.url(), QStringLiteral("UploadFile"));
    const QByteArray cid = newContentId();
    up.params = {Param::string(QStringLiteral("afilename"), QStringLiteral("x.pdf")),
                 Param::attachment(QStringLiteral("afile"), cid), Param::integer(QStringLiteral("ANO"), 2024)};
    up.attachments = {MimePart::binary(cid, bytes)};
    EXPECT_EQ(call(up, {}).result.text, QStringLiteral("true"));
    EXPECT_EQ(received, bytes);
    EXPECT_TRUE(server.last().contentType.rfind("multipart/related;", 0) == 0);
    EXPECT_EQ(server.last().soapAction, "\"urn:UKZQData-IKZQData#UploadFile\"");

    const CallResult down = call(request(server.url(), QStringLiteral("DownloadFile")), {});
    ASSERT_TRUE(down.hasAttachment);
    EXPECT_EQ(down.attachment, bytes);
}

TEST(SoapTransport, FailureMapping)
{
    TestServer server;
    const QString url = server.url();
    const QString action = QStringLiteral("urn:UKZQData-IKZQData#leConfiguracoes");
    const QString suffix = QStringLiteral(" - URL:") + url + QStringLiteral(" - SOAPAction:") + action;
    const struct
    {
        const char *name;
        Reply reply;
        SoapError::Kind kind;
        QString message; // empty: only the kind is checked
    } cases[] = {
        // A status that carries no SOAP fault is told by what it means, in Portuguese.
        {"404",
         {404, "text/xml", "", {}},
         SoapError::Kind::Http,
         QStringLiteral("O servidor respondeu com o erro HTTP 404.") + suffix},
        {"405",
         {405, "text/xml", "", {}},
         SoapError::Kind::Http,
         QStringLiteral("O servidor respondeu com o erro HTTP 405.") + suffix},
        {"410",
         {410, "text/xml", "", {}},
         SoapError::Kind::Http,
         QStringLiteral("O servidor respondeu com o erro HTTP 410.") + suffix},
        {"413 page of a proxy",
         {413, "text/html", "<html><body>413 Request Entity Too Large</body></html>", {}},
         SoapError::Kind::Http,
         QStringLiteral("O documento ou o pedido enviado é demasiado grande para o servidor (erro HTTP 413).") +
             suffix},
        {"413 in plain text",
         {413, "text/plain", "too large", {}},
         SoapError::Kind::Http,
         QStringLiteral("O documento ou o pedido enviado é demasiado grande para o servidor (erro HTTP 413).") +
             suffix},
        {"502 page of a proxy",
         {502, "text/html", "<html><body>502 Bad Gateway</body></html>", {}},
         SoapError::Kind::Http,
         QStringLiteral("O servidor não está disponível neste momento (erro HTTP 502).") + suffix},
        {"503 without a body",
         {503, "", "", {}},
         SoapError::Kind::Http,
         QStringLiteral("O servidor não está disponível neste momento (erro HTTP 503).") + suffix},
        {"504 page of a proxy",
         {504, "text/html; charset=iso-8859-1", "<html>Gateway Time-out</html>", {}},
         SoapError::Kind::Http,
         QStringLiteral("O servidor não está disponível neste momento (erro HTTP 504).") + suffix},
        {"500 page",
         {500, "text/html", "<html>oops</html>", {}},
         SoapError::Kind::Http,
         QStringLiteral("O servidor respondeu com o erro HTTP 500.") + suffix},
        // An error answer with a fault is told as the fault (the server's own refusal of a file too large).
        {"fault 413", envelopeReply(writeFault(QStringLiteral("O ficheiro excede o limite de 12 MB.")), 413),
         SoapError::Kind::Fault, QStringLiteral("O ficheiro excede o limite de 12 MB.")},
        {"fault 503",
         envelopeReply(writeFault(QStringLiteral("Servidor ocupado: tente de novo dentro de momentos.")), 503),
         SoapError::Kind::Fault, QStringLiteral("Servidor ocupado: tente de novo dentro de momentos.")},
        {"html",
         {200, "text/html; charset=utf-8", "<html>proxy login</html>", {}},
         SoapError::Kind::Http,
         QStringLiteral("Tipo de conteúdo inválido na resposta: text/html") + suffix},
        {"plain",
         {200, "text/plain", "hello", {}},
         SoapError::Kind::Http,
         QStringLiteral("Tipo de conteúdo inválido na resposta: text/plain") + suffix},
        {"fault 500", envelopeReply(writeFault(QStringLiteral("Operação não suportada.")), 500), SoapError::Kind::Fault,
         QStringLiteral("Operação não suportada.")},
        {"fault 200", envelopeReply(writeFault(QStringLiteral("Falhou"))), SoapError::Kind::Fault,
         QStringLiteral("Falhou")},
        {"500 without envelope",
         {500, "text/xml", "oops", {}},
         SoapError::Kind::Http,
         QStringLiteral("O servidor respondeu com o erro HTTP 500.") + suffix},
        {"redirect not followed",
         {302, "text/xml", "", {{"Location", "http://127.0.0.1:1/elsewhere"}}},
         SoapError::Kind::Http,
         QStringLiteral("O servidor respondeu com o erro HTTP 302.") + suffix},
        {"garbage 200", {200, "text/xml", "<<<", {}}, SoapError::Kind::Malformed, {}},
        {"empty 200", {200, "text/xml", "", {}}, SoapError::Kind::Malformed, {}},
        {"href without part",
         envelopeReply(writeResponse(kNs, u"DownloadFile", Param::attachment(QStringLiteral("return"), "nope"))),
         SoapError::Kind::Malformed,
         {}},
    };
    for (const auto &c : cases) {
        server.setHandler([&c](const tvtest::RecordedRequest &) { return c.reply; });
        const SoapError e = callFails(request(url));
        EXPECT_EQ(e.kind(), c.kind) << c.name;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(e.message(), c.message) << c.name;
        }
        EXPECT_EQ(QString::fromUtf8(e.what()), e.message()) << c.name;
    }
    // Only one request per call: the redirect was not followed.
    server.clear();
    server.setHandler([](const tvtest::RecordedRequest &) {
        return Reply{302, "text/xml", "", {{"Location", "/other"}}};
    });
    callFails(request(url));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(SoapTransport, ServerDown)
{
    int port;
    {
        TestServer gone;
        port = gone.port();
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/KZQ/KZQAppServer.dll/soap/IKZQData").arg(port);
    const SoapError e = callFails(request(url));
    EXPECT_EQ(e.kind(), SoapError::Kind::Transport);
    EXPECT_TRUE(e.message().endsWith(QStringLiteral(" - URL:") + url +
                                     QStringLiteral(" - SOAPAction:urn:UKZQData-IKZQData#leConfiguracoes")))
        << e.message().toStdString();
    EXPECT_FALSE(e.message().startsWith(QStringLiteral(" - URL:"))); // the reason comes first
    EXPECT_FALSE(e.message().contains(u'\n'));
    // Said as a Portuguese system says it, with the server's address.
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("Não foi possível estabelecer ligação a 127.0.0.1, porta %1: o "
                                                      "computador de destino recusou ativamente a ligação. - URL:")
                                           .arg(port)))
        << e.message().toStdString();
}

TEST(SoapTransport, SilentServerTimesOut)
{
    TestServer server;
    server.setHandler(server.silent());
    const HttpSettings settings{1, 1};
    QElapsedTimer t;
    t.start();
    const SoapError e = callFails(request(server.url()), settings);
    EXPECT_EQ(e.kind(), SoapError::Kind::Transport);
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("O servidor deixou de responder: ")))
        << e.message().toStdString();
    EXPECT_TRUE(e.message().endsWith(QStringLiteral(" - URL:") + server.url() +
                                     QStringLiteral(" - SOAPAction:urn:UKZQData-IKZQData#leConfiguracoes")));
    // The server stays silent until the test ends: the call ended at the low-speed limit of these settings (a
    // second), far within ten times it, not at some longer default.
    EXPECT_LT(t.elapsed(), 10 * 1000 * settings.lowSpeedTimeoutSeconds);
}

TEST(SoapTransport, LoopbackIgnoresTheEnvironmentProxy)
{
    TestServer server;
    server.setHandler([](const tvtest::RecordedRequest &) {
        return envelopeReply(
            writeResponse(kNs, u"leConfiguracoes", Param::string(QStringLiteral("return"), QStringLiteral("ok"))));
    });
    const QByteArray old = qgetenv("http_proxy");
    qputenv("http_proxy", "http://127.0.0.1:1"); // a proxy that does not exist
    const CallResult r = call(request(server.url()), {});
    if (old.isEmpty())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", old);
    EXPECT_EQ(r.result.text, QStringLiteral("ok"));
}

namespace {

// A keep-alive server on a raw socket, with Nagle's algorithm on as sockets start. It answers each request in one
// send, or with its status line and headers in one send and its body in another (so the body waits for the client
// to acknowledge the headers). The request numbered `dropped` (from 1) it reads whole and then closes the connection
// on, as a server that fails while carrying out a call does.
class KeptServer
{
public:
    struct Options
    {
        int dropped = 0;
        bool twoSends = false;
    };
    explicit KeptServer(Options options) : m_options(options)
    {
        m_listen = tvtest::listenOnLoopback(8, m_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~KeptServer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
        std::lock_guard g(m_mutex);
        for (const int fd : m_clients)
            ::shutdown(fd, SHUT_RDWR); // the client keeps its connections
        for (std::thread &t : m_served)
            t.join();
        for (const int fd : m_clients)
            ::close(fd);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/soap").arg(m_port); }
    int requests() const { return m_requests; }
    int connections() const { return m_connections; }

private:
    void send(int fd, const QByteArray &bytes) { ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL); }

    // Each connection on a thread of its own, as a server serves several clients at once.
    void serve()
    {
        for (;;) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
            ++m_connections;
            std::lock_guard g(m_mutex);
            m_clients.push_back(fd);
            m_served.emplace_back([this, fd] { answer(fd); });
        }
    }

    void answer(int fd)
    {
        QByteArray in;
        char buf[4096];
        for (;;) {
            const qsizetype end = in.indexOf("\r\n\r\n");
            const qsizetype at = in.toLower().indexOf("content-length:");
            if (end >= 0 && at >= 0 && at < end) {
                const qsizetype total =
                    end + 4 + in.mid(at + 15, in.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                if (in.size() >= total) {
                    in.remove(0, total);
                    if (++m_requests == m_options.dropped)
                        break;
                    const QByteArray body = writeResponse(
                        kNs, u"leConfiguracoes", Param::string(QStringLiteral("return"), QStringLiteral("ok")));
                    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                                            QByteArray::number(body.size()) + "\r\n\r\n";
                    if (m_options.twoSends) {
                        send(fd, head);
                        send(fd, body);
                    } else {
                        send(fd, head + body);
                    }
                    continue;
                }
            }
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            in.append(buf, n);
        }
        ::shutdown(fd, SHUT_RDWR); // closed (and its number freed) by the destructor
    }

    Options m_options;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<int> m_requests{0};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<int> m_clients;
    std::vector<std::thread> m_served;
};

} // namespace

// The calls of a thread share one connection; when the server drops it after a request went out, the call fails
// and is not sent again (the server may have carried it out), and the next call opens a new connection.
TEST(SoapTransport, KeptConnectionAndNoSecondSending)
{
    KeptServer server({3, false});
    EXPECT_EQ(call(request(server.url()), {}).result.text, QStringLiteral("ok"));
    EXPECT_EQ(call(request(server.url()), {}).result.text, QStringLiteral("ok"));
    EXPECT_EQ(server.connections(), 1);
    const SoapError e = callFails(request(server.url(), QStringLiteral("Submeter")));
    EXPECT_EQ(e.kind(), SoapError::Kind::Transport);
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("A ligação a 127.0.0.1, porta %1 foi interrompida antes de a "
                                                      "resposta chegar. - URL:")
                                           .arg(QUrl(server.url()).port())))
        << e.message().toStdString();
    EXPECT_EQ(call(request(server.url()), {}).result.text, QStringLiteral("ok"));
    EXPECT_EQ(server.requests(), 4); // the dropped one once
}

// A server that writes its answer in two sends with Nagle's algorithm on sends the body only once the client has
// acknowledged the headers: the kept connection acknowledges at once, so its calls cost about what they cost
// against the same server writing in one send, far from the 40 ms of a delayed acknowledgement per call (the
// system's least delay). A delayed acknowledgement holds every call once the connection is a lasting one, so the
// quickest quarter of the calls shows it on a machine of any speed and load: each of them waits 40 ms or none.
TEST(SoapTransport, KeptConnectionWaitsForNoDelayedAcknowledgement)
{
    for (const bool twoSends : {false, true}) {
        KeptServer server({0, twoSends});
        std::vector<qint64> micros;
        QElapsedTimer t;
        for (int i = 0; i < 40; ++i) {
            t.start();
            ASSERT_EQ(call(request(server.url()), {}).result.text, QStringLiteral("ok"));
            micros.push_back(t.nsecsElapsed() / 1000);
        }
        std::nth_element(micros.begin(), micros.begin() + 10, micros.end());
        EXPECT_LT(micros[10], 20000) << (twoSends ? "two sends" : "one send");
        EXPECT_LE(server.connections(), 2) << (twoSends ? "two sends" : "one send");
    }
}

// A worker handed the session of a waiting thread makes its calls over that thread's kept connection; a call the
// waiting thread makes while the worker holds it goes over a connection of its own, and both are answered.
TEST(SoapTransport, WorkerCallsGoOverTheWaitingThreadsConnection)
{
    KeptServer server({0, true});
    EXPECT_EQ(call(request(server.url()), {}).result.text, QStringLiteral("ok"));
    const SessionState session = currentSession();
    for (int i = 0; i < 3; ++i) {
        std::thread worker([&] {
            setCurrentSession(session);
            EXPECT_EQ(call(request(server.url()), {}).result.text, QStringLiteral("ok"));
        });
        worker.join();
    }
    EXPECT_EQ(call(request(server.url()), {}).result.text, QStringLiteral("ok"));
    EXPECT_EQ(server.requests(), 5);
    EXPECT_EQ(server.connections(), 1);

    // The worker's call waits at the server until the waiting thread's own call has been answered.
    TestServer busy;
    std::mutex mutex;
    std::condition_variable cv;
    bool ownAnswered = false;
    busy.setHandler([&](const tvtest::RecordedRequest &r) {
        if (r.soapAction.find("#DaWorker") != std::string::npos) {
            std::unique_lock lock(mutex);
            cv.wait_for(lock, std::chrono::seconds(10), [&] { return ownAnswered; });
        }
        return envelopeReply(
            writeResponse(kNs, u"leConfiguracoes", Param::string(QStringLiteral("return"), QStringLiteral("ok"))));
    });
    std::thread worker([&] {
        setCurrentSession(session);
        EXPECT_EQ(call(request(busy.url(), QStringLiteral("DaWorker")), {}).result.text, QStringLiteral("ok"));
    });
    while (busy.requests().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(call(request(busy.url()), {}).result.text, QStringLiteral("ok"));
    {
        std::lock_guard lock(mutex);
        ownAnswered = true;
    }
    cv.notify_all();
    worker.join();
    EXPECT_EQ(busy.requests().size(), 2u);
}

// A CaFile the transport cannot use is named in the call's failure, before any connection; plain HTTP does not look
// at it.
TEST(SoapTransport, ACaFileThatCannotBeUsedIsNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString empty = dir.filePath(QStringLiteral("vazio.pem"));
    QFile f(empty);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("-----BEGIN CERTIFICATE-----\nnada\n-----END CERTIFICATE-----\n");
    f.close();
    const QString missing = dir.filePath(QStringLiteral("não existe.pem"));
    const QString url = QStringLiteral("https://127.0.0.1:1/KZQ/KZQAppServer.dll/soap/IKZQData");
    const QString suffix =
        QStringLiteral(" - URL:") + url + QStringLiteral(" - SOAPAction:urn:UKZQData-IKZQData#leConfiguracoes");
    const struct
    {
        QString caFile;
        QString told;
    } cases[] = {
        {missing,
         QStringLiteral("Não foi possível ler o ficheiro de certificados %1, indicado em CaFile.").arg(missing)},
        {dir.path(),
         QStringLiteral("Não foi possível ler o ficheiro de certificados %1, indicado em CaFile.").arg(dir.path())},
        {empty, QStringLiteral("O ficheiro de certificados %1, indicado em CaFile, não contém nenhum certificado em "
                               "formato PEM.")
                    .arg(empty)},
    };
    for (const auto &c : cases) {
        HttpSettings settings;
        settings.caFile = c.caFile;
        const SoapError e = callFails(request(url), settings);
        EXPECT_EQ(e.kind(), SoapError::Kind::Transport);
        EXPECT_EQ(e.message(), c.told + suffix);
    }

    TestServer server;
    server.setHandler([](const tvtest::RecordedRequest &) {
        return envelopeReply(
            writeResponse(kNs, u"leConfiguracoes", Param::string(QStringLiteral("return"), QStringLiteral("ok"))));
    });
    HttpSettings settings;
    settings.caFile = missing;
    EXPECT_EQ(call(request(server.url()), settings).result.text, QStringLiteral("ok"));
}
