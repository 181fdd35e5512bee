#include "server/endpoint/endpoint.h"
#include "server/endpoint/call.h"
#include "server/endpoint/formats.h"
#include "server/endpoint/peers.h"

#include "platform/soap/envelope.h"
#include "platform/soap/mime.h"
#include "platform/soap/soaperror.h"
#include "platform/soap/values.h"
#include "service/operations.h"

#include "server/security/device_tokens.h"
#include "server/store/storage.h"

#include <QFile>
#include <algorithm>
#include <stdexcept>

namespace kzq {

namespace {

const QByteArray kXmlType = QByteArrayLiteral("text/xml; charset=utf-8");
const QByteArray kTextType = QByteArrayLiteral("text/plain; charset=utf-8");

HttpReply plain(int status, const char *text)
{
    return HttpReply{status, kTextType, QByteArray(text), {}};
}

// code: the fault code's local part, "Server" when empty.
HttpReply fault(const QString &text, const QString &code = {})
{
    const QString qcode = QLatin1String("SOAP-ENV:") + (code.isEmpty() ? QStringLiteral("Server") : code);
    return HttpReply{500, kXmlType, tv::soap::writeFault(text, qcode), {}};
}

} // namespace

Endpoint::Endpoint(const ServerConfig &config, Service &service, FileStore &files)
    : m_config(config), m_service(service), m_files(files)
{
    for (const QString &entry : config.trustedProxies) {
        const std::optional<AddressNetwork> network = AddressNetwork::parse(entry);
        if (!network)
            throw std::runtime_error(ServerConfig::unreadableTrustedProxy(config.iniPath(), entry).toStdString());
        m_trustedProxies.push_back(*network);
    }
    HttpLimits limits;
    limits.headerSeconds = config.headerSeconds;
    limits.requestSeconds = config.requestSeconds;
    limits.keepAliveMs = qMax<qint64>(1, qRound64(config.keepAliveSeconds * 1000));
    limits.idleSeconds = config.idleSeconds;
    limits.writeSeconds = config.writeSeconds;
    limits.maxConnectionsPerPeer = config.maxConnectionsPerPeer;
    limits.maxConnections = config.maxConnections;
    m_http = std::make_unique<HttpServer>(
        limits, [this](const HttpRequest &head) { return admit(head); }, [this](HttpRequest &r) { return handle(r); },
        [this] { return m_files.newTempFile(); }, [this](const QString &path) { m_files.releaseTempFile(path); });
}

Endpoint::~Endpoint()
{
    stop();
}

void Endpoint::bind(const QString &address, int port)
{
    m_http->bind(address, port);
}

void Endpoint::run()
{
    m_http->run();
}

void Endpoint::stop()
{
    if (m_http)
        m_http->stop();
}

bool Endpoint::hostAllowed(const QByteArray &host) const
{
    QByteArray name = host.trimmed();
    if (name.startsWith('[')) {
        const qsizetype end = name.indexOf(']');
        name = end > 0 ? name.mid(1, end - 1) : QByteArray();
    } else if (const qsizetype colon = name.lastIndexOf(':'); colon >= 0) {
        name = name.left(colon);
    }
    if (name.isEmpty())
        return false;
    const QString n = QString::fromLatin1(name).toLower();
    // The address actually listened on (the command line's --bind wins over server.ini).
    if (n == m_http->boundAddress().toLower())
        return true;
    for (const QString &allowed : m_config.allowedHosts)
        if (allowed.trimmed().compare(n, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

Admission Endpoint::admit(const HttpRequest &head) const
{
    Admission a;
    const QString path = QString::fromUtf8(head.path);
    const auto iface = tv::service::interfaceForPath(path);
    if (!iface) {
        a.reply = plain(404, "Not found");
        return a;
    }
    if (head.method != "POST") {
        a.reply = plain(405, "Method not allowed");
        return a;
    }
    // Together with the content types below, this keeps browsers on the same machine (and DNS rebinding) out.
    if (!hostAllowed(head.header("host"))) {
        a.reply = plain(403, "Host not allowed");
        return a;
    }
    const QByteArray contentType = head.header("content-type");
    const QByteArray media = tv::soap::mediaType(contentType);
    const bool multipart = tv::soap::isMultipartRelated(contentType);
    // Files travel only to the transfer service; everything else is one envelope of at most 1 MiB.
    if (multipart && *iface == tv::service::Interface::Transf) {
        a.maxBody = m_config.maxFileBytes + 320 * 1024;
        a.toFile = true;
        // An upload far over the per-file limit is refused before its envelope is read, so its file's name is not
        // known then: still a fault with the limit, which the client shows (HTTP 413 all the same, since the body
        // is left unread and the connection closes). So with a Content-Length and with a chunk past the limit.
        a.tooLarge = fault(fileOverLimit(QString(), m_config.maxFileBytes));
        a.tooLarge->status = 413;
        a.notStored = fault(fileNotStored(QString()));
    } else if (media == "text/xml") {
        a.maxBody = kMaxXmlBody;
    } else {
        a.reply = plain(415, "Unsupported content type");
        return a;
    }
    if (head.contentLength > a.maxBody)
        a.reply = a.tooLarge ? *a.tooLarge : plain(413, "Request too large");
    return a;
}

bool Endpoint::trustedProxy(const QString &address) const
{
    return std::any_of(m_trustedProxies.begin(), m_trustedProxies.end(),
                       [&](const AddressNetwork &n) { return n.contains(address); });
}

namespace {

// Every line of that (lower-case) name, in order.
QList<QByteArray> headerLines(const HttpRequest &request, const char *name)
{
    QList<QByteArray> lines;
    for (const auto &h : request.headers)
        if (h.first == name)
            lines << h.second;
    return lines;
}

} // namespace

QString Endpoint::clientAddress(const HttpRequest &request) const
{
    const QString peer = canonicalAddress(request.peer.toLatin1());
    if (!trustedProxy(peer))
        return request.peer;
    return forwardedClient(peer, headerLines(request, "x-forwarded-for"),
                           [this](const QString &a) { return trustedProxy(a); });
}

HttpReply Endpoint::handle(HttpRequest &request)
{
    CallContext ctx;
    ctx.peer = clientAddress(request).left(64);
    // Loopback is this machine: the client a proxy names counts only when the proxy is on this machine too.
    ctx.loopback = isLoopback(ctx.peer) && isLoopback(request.peer);
    // A proxy (an HTTP/2 one above all) may pass the cookies on as several lines: together they are one list.
    const QList<QByteArray> cookies = headerLines(request, "cookie");
    ctx.sessionToken = cookieValue(cookies, kSessionCookie, 128);
    ctx.deviceToken = cookieValue(cookies, kDeviceCookie, DeviceTokens::kMaxLength);
    return dispatch(request, ctx);
}

HttpReply Endpoint::dispatch(const HttpRequest &request, const CallContext &ctx)
{
    using namespace tv::service;
    const QString path = QString::fromUtf8(request.path);
    const Interface iface = *interfaceForPath(path);
    const QString ns = interfaceNamespace(iface);
    QString opName = QStringLiteral("?");
    try {
        // An upload's body is in its temporary file: only the MIME headers and the envelope are read from it.
        QFile file;
        QByteArrayView body = request.body;
        if (!request.bodyFile.isEmpty()) {
            file.setFileName(request.bodyFile);
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error("cannot open the request's file");
            const qint64 size = file.size();
            uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
            if (size > 0 && !mapped)
                throw std::runtime_error("cannot map the request's file");
            body = QByteArrayView(reinterpret_cast<const char *>(mapped), size);
        }
        const std::optional<RequestCall> call = readCall(request, body, opName);
        if (!call)
            return plain(413, "Request too large");
        const OperationDef *op = call->op;
        const QString name = QString(op->qname());
        const Params &params = call->params;
        const Answer a = m_service.call(name, params, ctx);
        m_service.log(QStringLiteral("%1 %2 ok").arg(ctx.peer, opName));
        HttpReply reply;
        switch (op->resultType) {
        case tv::soap::ValueType::Boolean:
            reply =
                HttpReply{200,
                          kXmlType,
                          tv::soap::writeResponse(ns, name, tv::soap::Param::boolean(QStringLiteral("return"), a.flag)),
                          {}};
            break;
        case tv::soap::ValueType::Attachment: {
            const QByteArray cid = tv::soap::newContentId();
            const QByteArray envXml =
                tv::soap::writeResponse(ns, name, tv::soap::Param::attachment(QStringLiteral("return"), cid));
            // The file goes out from where it is stored, a block at a time, never loaded whole.
            if (!a.file)
                throw std::runtime_error("no file to answer");
            const tv::soap::MultipartFrame m =
                tv::soap::writeMultipartFrame(tv::soap::MimePart::envelope(envXml), cid, a.file->size(),
                                              [&](QByteArrayView text) { return a.file->contains(text); });
            reply = HttpReply{200, m.contentType, m.head, {}, a.file, m.tail};
            break;
        }
        case tv::soap::ValueType::WideString:
            reply = HttpReply{
                200,
                kXmlType,
                tv::soap::writeResponse(ns, name, tv::soap::Param::wideString(QStringLiteral("return"), a.text)),
                {}};
            break;
        default:
            reply =
                HttpReply{200,
                          kXmlType,
                          tv::soap::writeResponse(ns, name, tv::soap::Param::string(QStringLiteral("return"), a.text)),
                          {}};
            break;
        }
        if (!a.session.isEmpty())
            reply.headers << QByteArray("Set-Cookie: ") + kSessionCookie + '=' + a.session.toLatin1() +
                                 "; Path=/; HttpOnly; SameSite=Strict";
        if (!a.device.isEmpty())
            reply.headers << QByteArray("Set-Cookie: ") + kDeviceCookie + '=' + a.device.toLatin1() +
                                 "; Path=/; Max-Age=" + QByteArray::number(DeviceTokens::kLifetimeSeconds) +
                                 "; HttpOnly; SameSite=Strict";
        return reply;
    } catch (const Fault &f) {
        m_service.log(QStringLiteral("%1 %2 fault: %3").arg(ctx.peer, opName, f.text().left(300)));
        return fault(f.text(), f.code());
    } catch (const tv::soap::SoapError &e) {
        m_service.log(QStringLiteral("%1 %2 malformed request").arg(ctx.peer, opName));
        return fault(QStringLiteral("Pedido inválido: ") + e.message(), e.faultCode());
    } catch (const std::exception &e) {
        m_service.log(QStringLiteral("%1 %2 internal error: %3").arg(ctx.peer, opName, QString::fromUtf8(e.what())));
        return fault(QStringLiteral("Erro interno do servidor."));
    }
}

} // namespace kzq
