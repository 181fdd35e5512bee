#include "server/endpoint/endpoint.h"
#include "server/endpoint/formats.h"

#include "platform/soap/envelope.h"
#include "platform/soap/mime.h"
#include "platform/soap/soaperror.h"
#include "platform/soap/values.h"
#include "service/operations.h"

#include "server/security/security.h"
#include "server/store/storage.h"

#include <QFile>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>

namespace kzq {

namespace {

constexpr qsizetype kMaxXmlBody = 1024 * 1024;
// The dates the store reads back: four-digit years.
const QDate kFirstDate(1, 1, 1);
const QDate kLastDate(9999, 12, 31);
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

// A request is a handful of parameters: far fewer elements and attributes than an answer may hold.
tv::xml::ReaderLimits requestLimits()
{
    tv::xml::ReaderLimits l;
    l.maxDepth = 16;
    l.maxElements = 512;
    l.maxAttributes = 16;
    l.maxTextLength = kMaxXmlBody;
    return l;
}

// Turns the Body's children into typed values by the declared types of the operation table.
Params decodeParams(const tv::service::OperationDef &op, const tv::soap::Envelope &env,
                    const tv::soap::MultipartLayout *parts, QByteArrayView body, const QString &bodyFile,
                    QByteArrayView location)
{
    using tv::soap::ValueType;
    Params out;
    for (const tv::service::ParamDef &def : op.params) {
        const QString wire = QString(def.wire());
        const qsizetype count = env.countOf(wire);
        if (count == 0)
            throw Fault(QStringLiteral("Parâmetro em falta: ") + wire);
        if (count > 1)
            throw Fault(QStringLiteral("Parâmetro repetido: ") + wire);
        const tv::soap::Element &e = *env.child(wire);
        auto invalid = [&] { return Fault(QStringLiteral("Valor inválido no parâmetro ") + wire); };
        auto outOfRange = [&](const char *bounds) {
            return Fault(
                QStringLiteral("Data fora do intervalo aceite (%1) no parâmetro %2").arg(QLatin1String(bounds), wire));
        };
        // References within the envelope ("#id") are resolved by the reader; one that is left points elsewhere
        // (an attachment, a URL), where no value of these types is read from.
        if (def.type != ValueType::Attachment && !e.href.isEmpty())
            throw Fault(QStringLiteral("Referência inválida no parâmetro %1: %2 não é um valor deste pedido")
                            .arg(wire, e.href.left(200)));
        switch (def.type) {
        case ValueType::String:
        case ValueType::WideString:
            // The reader has already refused every character XML 1.0 forbids.
            out.set(wire, e.nil ? QString() : e.text);
            break;
        case ValueType::Integer: {
            const auto v = tv::soap::parseInt(e.text);
            if (!v)
                throw invalid();
            out.set(wire, *v);
            break;
        }
        case ValueType::Double: {
            const auto v = tv::soap::parseDouble(e.text);
            if (!v)
                throw invalid();
            out.set(wire, *v);
            break;
        }
        case ValueType::Date: {
            const auto v = tv::soap::parseDate(e.text);
            if (!v)
                throw invalid();
            // Day numbers 0 and 1 (the client's empty date is 0) mean "no date"; every other day is kept, within
            // the years the store reads back.
            const qint64 day = tv::soap::dayNumber(*v);
            if (day == 0 || day == 1) {
                out.set(wire, DateValue());
                break;
            }
            if (!v->isValid() || *v < kFirstDate || *v > kLastDate)
                throw outOfRange("de 01-01-0001 a 31-12-9999");
            out.set(wire, DateValue(*v));
            break;
        }
        case ValueType::DateTime: {
            const auto v = tv::soap::parseDateTime(e.text);
            if (!v || !v->isValid())
                throw invalid();
            // A day inside the bounds in UTC stays inside them in any offset it is read back in.
            const QDate utcDay = v->toUTC().date();
            if (utcDay <= kFirstDate || utcDay >= kLastDate)
                throw outOfRange("de 02-01-0001 a 30-12-9999, em UTC");
            out.set(wire, DateTimeValue{v->toSecsSinceEpoch(), v->offsetFromUtc() / 60});
            break;
        }
        case ValueType::Boolean: {
            const auto v = tv::soap::parseBool(e.text);
            if (!v)
                throw invalid();
            out.set(wire, QString(*v ? QStringLiteral("true") : QStringLiteral("false")));
            break;
        }
        case ValueType::Attachment: {
            // Only another part of the message is an attachment: a reference to none of them is a fault.
            if (e.href.isEmpty())
                throw Fault(QStringLiteral("O parâmetro %1 não refere um anexo").arg(wire));
            const tv::soap::MimePartLayout *part = parts ? parts->referenced(e.href, location) : nullptr;
            if (!part)
                throw Fault(QStringLiteral("Anexo em falta no parâmetro %1: %2").arg(wire, e.href.left(200)));
            // The file stays where it is unless it travelled encoded.
            if (!bodyFile.isEmpty() && tv::soap::isIdentityEncoding(part->encoding))
                out.set(wire, FileSlice{bodyFile, part->offset, part->length});
            else
                out.set(wire, tv::soap::partContent(*part, body));
            break;
        }
        }
    }
    return out;
}

} // namespace

Endpoint::Endpoint(const ServerConfig &config, Service &service, FileStore &files)
    : m_config(config), m_service(service), m_files(files)
{
    HttpLimits limits;
    limits.headerSeconds = config.headerSeconds;
    limits.requestSeconds = config.requestSeconds;
    limits.keepAliveSeconds = config.keepAliveSeconds;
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

namespace {

// An IP address in the one form the socket's peer is written in (an IPv4 client of a dual-stack socket as IPv4);
// empty when the text is no address.
QString canonicalAddress(QByteArrayView text)
{
    const QByteArray t = text.trimmed().toByteArray();
    char buf[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, t.constData(), &v4) == 1)
        inet_ntop(AF_INET, &v4, buf, sizeof buf);
    else if (inet_pton(AF_INET6, t.constData(), &v6) == 1 && IN6_IS_ADDR_V4MAPPED(&v6))
        inet_ntop(AF_INET, &v6.s6_addr[12], buf, sizeof buf);
    else if (inet_pton(AF_INET6, t.constData(), &v6) == 1)
        inet_ntop(AF_INET6, &v6, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

bool isLoopback(const QString &a)
{
    return a.startsWith(QLatin1String("127.")) || a == QLatin1String("::1");
}

} // namespace

bool Endpoint::trustedProxy(const QString &address) const
{
    for (const QString &proxy : m_config.trustedProxies)
        if (canonicalAddress(proxy.toLatin1()) == address)
            return true;
    return false;
}

QString Endpoint::clientAddress(const HttpRequest &request) const
{
    QString client = canonicalAddress(request.peer.toLatin1());
    if (!trustedProxy(client))
        return request.peer;
    // Each proxy appends the address it took the request from, after the list it was given or on a line of its own
    // after the others; every line together is one list. Read from its end, the first address no trusted proxy has
    // is the client's; what comes before it was written by the client and proves nothing. A hop that is no address
    // ends the walk at the last trusted proxy that passed it on.
    const QList<QByteArray> hops = request.headerList("x-forwarded-for").split(',');
    for (qsizetype i = hops.size() - 1; i >= 0; --i) {
        if (hops.at(i).trimmed().isEmpty())
            continue;
        const QString hop = canonicalAddress(hops.at(i));
        if (hop.isEmpty())
            break;
        client = hop;
        if (!trustedProxy(hop))
            break;
    }
    return client;
}

namespace {

// The value of the named cookie, when it is at most maxLength long.
QString cookieValue(const QByteArray &header, QByteArrayView name, qsizetype maxLength)
{
    for (const QByteArray &c : header.split(';')) {
        const QByteArray t = c.trimmed();
        const qsizetype eq = t.indexOf('=');
        if (eq > 0 && t.left(eq) == name) {
            const QByteArray v = t.mid(eq + 1);
            if (v.size() <= maxLength)
                return QString::fromLatin1(v);
        }
    }
    return {};
}

} // namespace

HttpReply Endpoint::handle(HttpRequest &request)
{
    CallContext ctx;
    ctx.peer = clientAddress(request).left(64);
    // Loopback is this machine: the client a proxy names counts only when the proxy is on this machine too.
    ctx.loopback = isLoopback(ctx.peer) && isLoopback(request.peer);
    const QByteArray cookies = request.header("cookie");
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
    const QByteArray contentType = request.header("content-type");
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
        std::optional<tv::soap::MultipartLayout> layout;
        QByteArray xml;
        if (tv::soap::isMultipartRelated(contentType)) {
            layout = tv::soap::parseMultipartLayout(contentType, body, 16);
            if (layout->root().length > kMaxXmlBody)
                return plain(413, "Request too large");
            xml = tv::soap::partContent(layout->root(), body);
        } else {
            xml = request.body;
        }
        const tv::soap::Envelope env = tv::soap::parseEnvelope(xml, requestLimits());
        if (env.kind != tv::soap::Envelope::Kind::Message)
            throw Fault(QStringLiteral("Pedido inválido."));
        // No header entry is understood here, so one that must be is refused before anything is done.
        tv::soap::requireNoMandatoryHeaders(env);
        opName = env.operation.left(64);
        if (env.ns != ns)
            throw Fault(QStringLiteral("Espaço de nomes inválido para este serviço: ") + env.ns.left(200));
        const OperationDef *op = findOperation(iface, env.operation);
        if (!op)
            throw Fault(QStringLiteral("Operação desconhecida: ") + env.operation.left(64));
        if (op->neverCalled || !Service::isServed(QString(op->qname())))
            throw Fault(QStringLiteral("Operação não suportada."));
        QString action = QString::fromUtf8(request.header("soapaction")).trimmed();
        if (action.size() >= 2 && action.startsWith(QLatin1Char('"')) && action.endsWith(QLatin1Char('"')))
            action = action.mid(1, action.size() - 2);
        if (!action.isEmpty() && action != soapAction(iface, QString(op->qname())))
            throw Fault(QStringLiteral("SOAPAction não corresponde à operação pedida."));

        const QString name = QString(op->qname());
        const Params params = decodeParams(*op, env, layout ? &*layout : nullptr, body, request.bodyFile,
                                           request.header("content-location"));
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
