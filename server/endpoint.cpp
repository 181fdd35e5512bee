/*
 * Serves SOAP 1.1 calls over HTTP. The constructor sets up an httplib server whose routes for
 * every method lead into handle, which screens the path, method, Host header, content type and
 * size before calling dispatch. dispatch parses the envelope (taken from the root part when the
 * body is multipart/related) and checks its namespace, operation and SOAPAction. It then decodes
 * the parameters by the operation table, calls the Service and encodes the Answer by the
 * operation's result type. A Fault, SoapError or std::exception raised in dispatch becomes a
 * logged 500 SOAP fault, while the HTTP-level refusals in handle are plain text.
 */
#include "server/endpoint.h"
#include "server/formats.h"

#include "platform/soap/envelope.h"
#include "platform/soap/mime.h"
#include "platform/soap/soaperror.h"
#include "platform/soap/values.h"
#include "service/operations.h"

#include <httplib.h>
#include <stdexcept>

namespace kzq {

namespace {

// Only text/xml bodies are held to this 1 MiB cap; multipart bodies are bounded by the payload
// limit set in the constructor.
constexpr qsizetype kMaxXmlBody = 1024 * 1024;
const QByteArray kXmlType = QByteArrayLiteral("text/xml; charset=utf-8");
const QByteArray kTextType = QByteArrayLiteral("text/plain; charset=utf-8");

HttpReply plain(int status, const char *text)
{
    return HttpReply{status, kTextType, QByteArray(text)};
}

// Every fault goes out as HTTP 500 with an XML body, the status SOAP 1.1 over HTTP uses for
// faults.
HttpReply fault(const QString &text)
{
    return HttpReply{500, kXmlType, tv::soap::writeFault(text)};
}

// Turns the Body's children into typed values by the declared types of the operation table.
Params decodeParams(const tv::service::OperationDef &op, const tv::soap::Envelope &env,
                    const tv::soap::MultipartParts *parts)
{
    using tv::soap::ValueType;
    Params out;
    // Each declared parameter must occur exactly once: a missing or repeated name is a fault
    // before any value is read, so the child lookup below finds a single element.
    for (const tv::service::ParamDef &def : op.params) {
        const QString wire = QString(def.wire());
        const qsizetype count = env.countOf(wire);
        if (count == 0)
            throw Fault(QStringLiteral("Parâmetro em falta: ") + wire);
        if (count > 1)
            throw Fault(QStringLiteral("Parâmetro repetido: ") + wire);
        const tv::soap::Element &e = *env.child(wire);
        auto invalid = [&] { return Fault(QStringLiteral("Valor inválido no parâmetro ") + wire); };
        switch (def.type) {
        case ValueType::String:
        case ValueType::WideString:
            // Text holding characters XML forbids is refused; a nil element is passed on as a null
            // QString rather than its text.
            if (hasForbiddenXmlChars(e.text))
                throw invalid();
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
            // Day numbers before 1900-01-01 (the client's empty date is 0) mean "no date".
            out.set(wire, (v->isValid() && tv::soap::dayNumber(*v) >= 2) ? DateValue(*v) : DateValue());
            break;
        }
        case ValueType::DateTime: {
            const auto v = tv::soap::parseDateTime(e.text);
            if (!v || !v->isValid())
                throw invalid();
            // Keeps the instant as epoch seconds plus the sender's offset in minutes, e.g. a value
            // written with +01:00 gives 3600 / 60 = 60.
            out.set(wire, DateTimeValue{v->toSecsSinceEpoch(), v->offsetFromUtc() / 60});
            break;
        }
        case ValueType::Boolean: {
            const auto v = tv::soap::parseBool(e.text);
            if (!v)
                throw invalid();
            // Booleans reach the Service as the strings "true" or "false", not as a bool value.
            out.set(wire, QString(*v ? QStringLiteral("true") : QStringLiteral("false")));
            break;
        }
        case ValueType::Attachment: {
            // A missing part leaves the parameter out; the operation then refuses the upload.
            const QByteArray cid = e.contentId();
            // The part is looked up only when the body was multipart and the element carries a
            // Content-ID; otherwise part is null.
            const tv::soap::MimePart *part = (parts && !cid.isEmpty()) ? parts->find(cid) : nullptr;
            if (part)
                out.set(wire, part->body);
            break;
        }
        }
    }
    return out;
}

} // namespace

Endpoint::Endpoint(const ServerConfig &config, Service &service)
    : m_config(config), m_service(service), m_http(std::make_unique<httplib::Server>())
{
    httplib::Server &s = *m_http;
    // Requests are served on a pool of 32 threads, so handle, dispatch and Service::call may run
    // on several threads at once.
    s.new_task_queue = [] { return new httplib::ThreadPool(32); };
    s.set_keep_alive_timeout(2);
    s.set_read_timeout(30, 0);
    s.set_write_timeout(60, 0);
    // The body limit is the configured file size plus 320 KiB (256 + 64) of headroom; e.g.
    // maxFileBytes of 10 MiB admits 10 MiB + 327 680 bytes.
    s.set_payload_max_length(size_t(config.maxFileBytes) + 256 * 1024 + 64 * 1024);

    auto serve = [this](const httplib::Request &req, httplib::Response &res) {
        CallContext ctx;
        ctx.peer = QString::fromStdString(req.remote_addr);
        // Loopback is judged from the socket's peer address: IPv4 127.x, IPv6 ::1, or IPv4-mapped
        // ::ffff:127.x.
        ctx.loopback = ctx.peer.startsWith(QLatin1String("127.")) || ctx.peer == QLatin1String("::1") ||
                       ctx.peer.startsWith(QLatin1String("::ffff:127."));
        const HttpReply r = handle(QString::fromStdString(req.method), QString::fromStdString(req.path),
                                   QByteArray::fromStdString(req.get_header_value("Host")),
                                   QByteArray::fromStdString(req.get_header_value("Content-Type")),
                                   QByteArray::fromStdString(req.get_header_value("SOAPAction")),
                                   QByteArray::fromRawData(req.body.data(), qsizetype(req.body.size())), ctx);
        res.status = r.status;
        res.set_content(r.body.constData(), size_t(r.body.size()), r.contentType.constData());
    };
    // Every path and method reaches serve, so the 404 and 405 answers come from handle alone.
    s.Post(".*", serve);
    s.Get(".*", serve);
    s.Put(".*", serve);
    s.Delete(".*", serve);
    s.Patch(".*", serve);
    s.Options(".*", serve);
}

Endpoint::~Endpoint()
{
    stop();
}

void Endpoint::bind(const QString &address, int port)
{
    const std::string host = address.toStdString();
    if (port == 0) {
        // With port 0 the server picks the port; it is kept so port() reports the real one.
        const int p = m_http->bind_to_any_port(host);
        if (p <= 0)
            throw std::runtime_error("cannot bind " + host);
        m_port = p;
    } else {
        if (!m_http->bind_to_port(host, port))
            throw std::runtime_error("cannot bind " + host + ":" + std::to_string(port));
        m_port = port;
    }
}

void Endpoint::run()
{
    // Blocks serving requests until stop(); bind must have succeeded first.
    m_http->listen_after_bind();
}

void Endpoint::stop()
{
    // Guarded because the destructor also calls stop().
    if (m_http)
        m_http->stop();
}

bool Endpoint::hostAllowed(const QByteArray &host) const
{
    // Strips the port from the Host header: "[::1]:8080" gives "::1", "name:8080" gives "name",
    // and an unclosed "[" gives an empty name, which is refused.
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
    // The configured bind address is accepted as a host name, as is any allowedHosts entry, each
    // trimmed and compared without regard to case.
    if (n == m_config.bind.toLower())
        return true;
    for (const QString &allowed : m_config.allowedHosts)
        if (allowed.trimmed().compare(n, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

HttpReply Endpoint::handle(const QString &method, const QString &path, const QByteArray &host,
                           const QByteArray &contentType, const QByteArray &soapAction, const QByteArray &body,
                           const CallContext &ctx)
{
    // Unknown paths are answered 404 before the method is checked, so only a service path can get
    // 405.
    if (!tv::service::interfaceForPath(path))
        return plain(404, "Not found");
    if (method != QLatin1String("POST"))
        return plain(405, "Method not allowed");
    // Together with the content types below, this keeps browsers on the same machine (and DNS rebinding) out.
    if (!hostAllowed(host))
        return plain(403, "Host not allowed");
    const QByteArray media = tv::soap::mediaType(contentType);
    const bool multipart = tv::soap::isMultipartRelated(contentType);
    // multipart/related is accepted whatever its media type; anything else must be text/xml.
    if (media != "text/xml" && !multipart)
        return plain(415, "Unsupported content type");
    if (!multipart && body.size() > kMaxXmlBody)
        return plain(413, "Request too large");
    const HttpReply r = dispatch(path, contentType, soapAction, body, ctx);
    return r;
}

HttpReply Endpoint::dispatch(const QString &path, const QByteArray &contentType, const QByteArray &actionHeader,
                             const QByteArray &body, const CallContext &ctx)
{
    using namespace tv::service;
    // handle has already refused paths with no interface, so this optional holds a value.
    const Interface iface = *interfaceForPath(path);
    const QString ns = interfaceNamespace(iface);
    // Stays "?" until an envelope is parsed, so log lines for unreadable requests show "?" as the
    // operation.
    QString opName = QStringLiteral("?");
    try {
        std::optional<tv::soap::MultipartParts> parts;
        QByteArray xml;
        if (tv::soap::isMultipartRelated(contentType)) {
            parts = tv::soap::parseMultipartRelated(contentType, body);
            // In a multipart body the envelope is the root part's body; the other parts stay in
            // parts for attachment parameters.
            xml = parts->root().body;
        } else {
            xml = body;
        }
        const tv::soap::Envelope env = tv::soap::parseEnvelope(xml);
        if (env.kind != tv::soap::Envelope::Kind::Message)
            throw Fault(QStringLiteral("Pedido inválido."));
        opName = env.operation;
        if (env.ns != ns)
            throw Fault(QStringLiteral("Espaço de nomes inválido para este serviço: ") + env.ns);
        const OperationDef *op = findOperation(iface, env.operation);
        if (!op)
            throw Fault(QStringLiteral("Operação desconhecida: ") + env.operation);
        // Operations the table knows but marks neverCalled, or that the Service does not serve,
        // are refused alike.
        if (op->neverCalled || !Service::isServed(QString(op->qname())))
            throw Fault(QStringLiteral("Operação não suportada."));
        QString action = QString::fromUtf8(actionHeader).trimmed();
        // Surrounding quotes are removed, e.g. "\"X\"" becomes X; an empty header skips the check,
        // while any other value must equal the action defined for this operation.
        if (action.size() >= 2 && action.startsWith(QLatin1Char('"')) && action.endsWith(QLatin1Char('"')))
            action = action.mid(1, action.size() - 2);
        if (!action.isEmpty() && action != soapAction(iface, QString(op->qname())))
            throw Fault(QStringLiteral("SOAPAction não corresponde à operação pedida."));

        const QString name = QString(op->qname());
        const Params params = decodeParams(*op, env, parts ? &*parts : nullptr);
        const Answer a = m_service.call(name, params, ctx);
        // Logged as ok only once call returns; a throw goes to the handlers below instead.
        m_service.log(QStringLiteral("%1 %2 ok").arg(ctx.peer, opName));
        switch (op->resultType) {
        case tv::soap::ValueType::Boolean:
            return HttpReply{
                200, kXmlType,
                tv::soap::writeResponse(ns, name, tv::soap::Param::boolean(QStringLiteral("return"), a.flag))};
        case tv::soap::ValueType::Attachment: {
            // The envelope names a fresh content id, and the file travels as the binary part under
            // that id in a multipart/related reply whose content type comes from the writer.
            const QByteArray cid = tv::soap::newContentId();
            const QByteArray envXml =
                tv::soap::writeResponse(ns, name, tv::soap::Param::attachment(QStringLiteral("return"), cid));
            const QList<tv::soap::MimePart> files{tv::soap::MimePart::binary(cid, a.file)};
            const tv::soap::MultipartMessage m =
                tv::soap::writeMultipartRelated(tv::soap::MimePart::envelope(envXml), files);
            return HttpReply{200, m.contentType, m.body};
        }
        case tv::soap::ValueType::WideString:
            return HttpReply{
                200, kXmlType,
                tv::soap::writeResponse(ns, name, tv::soap::Param::wideString(QStringLiteral("return"), a.text))};
        // Any other result type goes out as a plain string built from a.text.
        default:
            return HttpReply{
                200, kXmlType,
                tv::soap::writeResponse(ns, name, tv::soap::Param::string(QStringLiteral("return"), a.text))};
        }
    } catch (const Fault &f) {
        m_service.log(QStringLiteral("%1 %2 fault: %3").arg(ctx.peer, opName, f.text()));
        return fault(f.text());
    } catch (const tv::soap::SoapError &e) {
        m_service.log(QStringLiteral("%1 %2 malformed request").arg(ctx.peer, opName));
        return fault(QStringLiteral("Pedido inválido: ") + e.message());
    } catch (const std::exception &e) {
        m_service.log(QStringLiteral("%1 %2 internal error: %3").arg(ctx.peer, opName, QString::fromUtf8(e.what())));
        // The client sees only a generic message; the exception's text goes to the log alone.
        return fault(QStringLiteral("Erro interno do servidor."));
    }
}

} // namespace kzq
