/*
 * Builds the one server every fuzz target shares and writes the seed requests a client would send.
 * The server's folder is a temporary directory whose saved config lists the trusted proxies before
 * the server is made from that folder. clientRequests builds a SOAP envelope for each operation of
 * both interfaces and wraps it with httpPost, or with httpPost and httpPostChunked when the
 * operation takes attachments.
 */
#include "support.h"

#include "platform/soap/envelope.h"
#include "platform/soap/mime.h"
#include "service/operations.h"

#include <QDate>
#include <QTemporaryDir>
#include <memory>

namespace fuzzsrv {

kzq::AppServer &server()
{
    // Declared before the server, so this static is destroyed after it and the folder outlives the
    // server.
    static QTemporaryDir dir;
    static const std::unique_ptr<kzq::AppServer> s = [] {
        // The proxies are written into the folder's config first, so the server made below from
        // that folder starts with them.
        kzq::ServerConfig c = kzq::ServerConfig::load(dir.path());
        c.trustedProxies = kTrustedProxies;
        c.save();
        return std::make_unique<kzq::AppServer>(dir.path());
    }();
    return *s;
}

QByteArray httpPost(const QByteArray &path, const QByteArray &contentType, const QByteArray &body,
                    const QList<QByteArray> &extraHeaders)
{
    // Content-Length counts the body's bytes; each extra header gets its own CRLF, then a blank
    // line ends the head.
    QByteArray out = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + contentType +
                     "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const QByteArray &h : extraHeaders)
        out += h + "\r\n";
    return out + "\r\n" + body;
}

QByteArray httpPostChunked(const QByteArray &path, const QByteArray &contentType, const QByteArray &body,
                           qsizetype piece)
{
    QByteArray out = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + contentType +
                     "\r\nTransfer-Encoding: chunked\r\n\r\n";
    // A piece must be above zero or this loop never ends. For a 250-byte body in pieces of 100,
    // the chunk sizes are 64, 64 and 32 in hex, then the closing 0 chunk.
    for (qsizetype i = 0; i < body.size(); i += piece) {
        const QByteArray part = body.mid(i, piece);
        out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

QList<QByteArray> clientRequests()
{
    using namespace tv::service;
    using tv::soap::Param;
    using tv::soap::ValueType;
    QList<QByteArray> out;
    for (const Interface iface : {Interface::Data, Interface::Transf}) {
        const QByteArray path = servicePath(EndpointKind::Development, iface).toUtf8();
        const QByteArray production = servicePath(EndpointKind::Production, iface).toUtf8();
        for (const OperationDef &op : operations(iface)) {
            // Operations marked neverCalled get no seed.
            if (op.neverCalled)
                continue;
            QList<Param> params;
            QList<tv::soap::MimePart> files;
            for (const ParamDef &p : op.params) {
                const QString name = QString(p.wire());
                switch (p.type) {
                case ValueType::String:
                    // Chosen to need XML escaping (&, quotes, <, >) and to carry a CR LF line
                    // break.
                    params << Param::string(name, QStringLiteral("Associação & \"Cultura\" <1>\r\n"));
                    break;
                case ValueType::WideString:
                    params << Param::wideString(name, QStringLiteral("Ação ✓"));
                    break;
                case ValueType::Integer:
                    params << Param::integer(name, 2024);
                    break;
                case ValueType::Double:
                    params << Param::number(name, 1500.75);
                    break;
                case ValueType::Date:
                    params << Param::date(name, QDate(2018, 1, 1));
                    break;
                case ValueType::DateTime:
                    params << Param::dateTime(name, QDateTime(QDate(2018, 1, 1), QTime(10, 20, 30)));
                    break;
                case ValueType::Boolean:
                    params << Param::boolean(name, true);
                    break;
                case ValueType::Attachment: {
                    // Numbered by the files already added, so each attachment of one call gets its
                    // own cid: file-0, file-1 and so on.
                    const QByteArray cid = "file-" + QByteArray::number(files.size());
                    params << Param::attachment(name, cid);
                    // The explicit length of 16 keeps the bytes after the embedded NUL, 0xff
                    // included.
                    files << tv::soap::MimePart::binary(cid, QByteArray("%PDF-1.4\r\n--\r\n\0\xff", 16));
                    break;
                }
                }
            }
            const QByteArray env = tv::soap::writeRequest(interfaceNamespace(iface), QString(op.qname()), params);
            const QByteArray action = "SOAPAction: \"" + soapAction(iface, QString(op.qname())).toUtf8() + '"';
            if (files.isEmpty()) {
                // Odd counts of requests so far take the production path, so plain calls alternate
                // between both paths.
                out << httpPost(out.size() % 2 ? production : path, "text/xml; charset=utf-8", env, {action});
            } else {
                const tv::soap::MultipartMessage m =
                    tv::soap::writeMultipartRelated(tv::soap::MimePart::envelope(env), files);
                out << httpPost(path, m.contentType, m.body, {action});
                // The same upload a second time, with its body sent in chunks instead of under a
                // Content-Length.
                out << httpPostChunked(path, m.contentType, m.body, 100);
            }
        }
    }
    return out;
}

} // namespace fuzzsrv
