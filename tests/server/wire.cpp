/*
 * Drives a running server from the test side. Wire builds SOAP requests from the shared operation
 * table, sends them over HTTP from a chosen source address, and turns each answer into a Reply;
 * Socket is a bare TCP connection for hand-written bytes. call resolves an operation and its
 * arguments, writes the envelope (multipart when a file rides along) and hands it to raw. raw adds
 * cookie and proxy headers, sends, keeps any cookies the server sets in the session and device
 * slots, and parses faults, result text and attachments. Copies of a Wire share those cookie slots
 * and any kept client, so a sign-in through one copy is seen by all of them.
 */
#include "wire.h"

#include "platform/soap/mime.h"
#include "platform/soap/values.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <arpa/inet.h>
#include <csignal>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace srvtest {

using tv::service::Interface;

// Each character becomes the decimal of its UTF-16 code times 13 plus 100003, with no separator
// between characters. Codes run from 0 to 65535, so every character gives exactly six digits
// (100003 to 951958). For example "A" (65) gives "100848", and an empty text gives an empty
// result.
QString scramble(const QString &plain)
{
    QString out;
    for (QChar c : plain)
        out += QString::number(qint64(c.unicode()) * 13 + 100003);
    return out;
}

Wire::Wire(int port, const QString &source, bool production) : m_port(port), m_source(source), m_production(production)
{
    // A server that answers before reading a whole body closes the connection under the sender.
    static const bool ignored = (::signal(SIGPIPE, SIG_IGN), true);
    (void)ignored;
    // The keep-alive choice comes from the static default at construction, so changing
    // keepAliveByDefault affects only Wires built afterwards; otherProgram also goes through here.
    setKeepAlive(keepAliveByDefault);
}

void Wire::setKeepAlive(bool on)
{
    // Turning keep-alive off only drops this Wire's reference to the kept client, so copies made
    // earlier still hold theirs; turning it on always replaces any previous client with a fresh
    // one.
    m_client = on ? client(true) : nullptr;
}

// A client bound to the program's source address.
std::shared_ptr<httplib::Client> Wire::client(bool keepAlive) const
{
    // The target address is read when the client is built, which is why setTarget rebuilds a kept
    // client.
    auto cli = std::make_shared<httplib::Client>(m_target.toStdString(), m_port);
    const std::string source = m_source.toStdString();
    // This callback runs on each new socket before it connects. Binding to the source address with
    // port 0 leaves the port to the system and makes the server see this address as the peer.
    cli->set_socket_options([source](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &a.sin_addr);
        ::bind(sock, reinterpret_cast<sockaddr *>(&a), sizeof a);
    });
    // A read waits up to sixty seconds before the request counts as failed.
    cli->set_read_timeout(60, 0);
    cli->set_keep_alive(keepAlive);
    return cli;
}

QString Wire::dataPath() const
{
    return tv::service::servicePath(
        m_production ? tv::service::EndpointKind::Production : tv::service::EndpointKind::Development, Interface::Data);
}

QString Wire::transferPath() const
{
    return tv::service::servicePath(m_production ? tv::service::EndpointKind::Production
                                                 : tv::service::EndpointKind::Development,
                                    Interface::Transf);
}

Reply Wire::raw(const QString &path, const QByteArray &contentType, const QByteArray &body,
                const QByteArray &soapAction, const char *method, const QByteArray &host) const
{
    // The clock starts before a client is chosen, so a recorded time includes building a throwaway
    // client, the exchange and the parsing of the answer.
    QElapsedTimer clock;
    clock.start();
    // Appends one Timing when raw leaves scope, but only if recordInto gave a list and a Reply was
    // attached. The reply is attached right after the request, so calls that fail are timed as
    // well.
    struct Record
    {
        std::vector<Timing> *list;
        QElapsedTimer &clock;
        Reply *reply = nullptr;
        ~Record()
        {
            if (list && reply)
                list->push_back({double(clock.nsecsElapsed()) / 1e6, reply->ok()});
        }
    } timing{m_timings, clock};
    // The kept client's pointer is copied first so that it stays alive for this call even if
    // m_client is replaced; without a kept client, a client with keep-alive off serves just this
    // call.
    const std::shared_ptr<httplib::Client> kept = m_client;
    const std::shared_ptr<httplib::Client> own = kept ? nullptr : client(false);
    httplib::Client &cli = kept ? *kept : *own;
    httplib::Headers headers;
    if (!soapAction.isEmpty())
        headers.emplace("SOAPAction", soapAction.toStdString());
    if (!host.isEmpty())
        headers.emplace("Host", host.toStdString());
    // Explicit cookie lines replace the session and device cookies entirely, and each line becomes
    // its own Cookie header, so "a=1\nb=2" sends two headers.
    if (!m_cookieLines.isEmpty()) {
        for (const QByteArray &line : m_cookieLines.split('\n'))
            headers.emplace("Cookie", line.toStdString());
    } else {
        // Otherwise the session and device cookies share one line joined by "; ", e.g. "S=1" and
        // "KZQDEVICE=x" give "S=1; KZQDEVICE=x"; when both are empty, no Cookie header is sent.
        QByteArray cookies = *m_cookie;
        if (!m_device->isEmpty())
            cookies += (cookies.isEmpty() ? "" : "; ") + *m_device;
        if (!cookies.isEmpty())
            headers.emplace("Cookie", cookies.toStdString());
    }
    if (!m_forwardedFor.isEmpty())
        for (const QByteArray &line : m_forwardedFor.split('\n'))
            headers.emplace("X-Forwarded-For", line.toStdString());
    const std::string p = path.toStdString();
    const std::string b = body.toStdString();
    const std::string ct = contentType.toStdString();
    // A nonzero chunk size switches POST to a streamed body, which httplib sends chunked. PUT and
    // GET ignore it, and any method other than POST or PUT is sent as GET.
    const size_t piece = size_t(m_chunkBytes);
    httplib::Result res = std::string(method) == "POST"
                              ? (piece ? cli.Post(
                                             p, headers,
                                             [&b, piece](size_t offset, httplib::DataSink &sink) {
                                                 // httplib passes the count of bytes already written.
                                                 // For 10 bytes in chunks of 4 the calls see offsets
                                                 // 0, 4 and 8 and write 4, 4 and 2 bytes, and the
                                                 // third call ends the body since 8 + 4 >= 10. An
                                                 // empty body ends on the first call with nothing
                                                 // written.
                                                 if (offset < b.size())
                                                     sink.write(b.data() + offset, std::min(piece, b.size() - offset));
                                                 if (offset + piece >= b.size())
                                                     sink.done();
                                                 return true;
                                             },
                                             ct)
                                       : cli.Post(p, headers, b, ct))
                          : std::string(method) == "PUT" ? cli.Put(p, headers, b, ct)
                                                         : cli.Get(p, headers);
    Reply r;
    timing.reply = &r;
    // When no HTTP answer arrives at all (refused, timed out or reset), the reply has status -1
    // and httplib's error name, and no cookies or body are read.
    if (!res) {
        r.status = -1;
        r.faultText = QString::fromStdString(httplib::to_string(res.error())); // why no answer came
        return r;
    }
    r.status = res->status;
    // The cookies of a sign-in, the session's and the device token's: name=value, before their attributes.
    for (size_t i = 0, n = res->get_header_value_count("Set-Cookie"); i < n; ++i) {
        // Only the name=value part before the first ';' is kept, or the whole header when there is
        // none. A device-token cookie fills the device slot and any other cookie replaces the
        // session cookie, in slots that all copies share.
        const std::string setCookie = res->get_header_value("Set-Cookie", i);
        const QByteArray pair = QByteArray::fromStdString(setCookie.substr(0, setCookie.find(';')));
        (pair.startsWith("KZQDEVICE=") ? *m_device : *m_cookie) = pair;
    }
    r.contentType = QByteArray::fromStdString(res->get_header_value("Content-Type"));
    r.body = QByteArray::fromStdString(res->body);
    try {
        QByteArray xml = r.body;
        std::optional<tv::soap::MultipartParts> parts;
        // A multipart answer carries the envelope in its root part; a file travels in another
        // part, found below by the content id that the result names.
        if (tv::soap::isMultipartRelated(r.contentType)) {
            parts = tv::soap::parseMultipartRelated(r.contentType, r.body);
            xml = parts->root().body;
        }
        // An answer that is neither text/xml nor multipart, such as an error page, comes back
        // unparsed, with only status, content type and body filled.
        if (tv::soap::mediaType(r.contentType) != "text/xml" && !parts)
            return r;
        const tv::soap::Envelope env = tv::soap::parseEnvelope(xml);
        if (env.kind == tv::soap::Envelope::Kind::Fault) {
            r.isFault = true;
            r.faultCode = env.faultCode;
            r.faultText = env.faultString;
        } else {
            const tv::soap::Element &ret = env.result();
            r.text = ret.text;
            if (parts) {
                const tv::soap::MimePart *f = parts->find(ret.contentId());
                if (f)
                    r.file = f->body;
            }
        }
    } catch (const std::exception &e) {
        // An unparsable answer fails the test and shows up to 400 bytes of the body, but the reply
        // is still returned with whatever was already filled in.
        ADD_FAILURE() << "unreadable answer: " << e.what() << "\n" << r.body.left(400).toStdString();
    }
    return r;
}

Reply Wire::call(const char *op, const Args &args, const QByteArray *attachment) const
{
    using tv::soap::Param;
    using tv::soap::ValueType;
    const QString name = QString::fromLatin1(op);
    Interface iface = Interface::Data;
    // The Data interface is searched first, then Transf; the interface found decides the
    // namespace, the SOAPAction and the path.
    const tv::service::OperationDef *def = tv::service::findOperation(iface, name);
    if (!def) {
        iface = Interface::Transf;
        def = tv::service::findOperation(iface, name);
    }
    if (!def) {
        ADD_FAILURE() << "no such operation " << op;
        return {};
    }
    QList<Param> params;
    QByteArray cid;
    // Parameters go out in declared order, not in the order of args. An argument whose name
    // matches no parameter is ignored, and when a name is repeated the first value wins.
    for (const tv::service::ParamDef &p : def->params) {
        const QString wire = QString(p.wire());
        const auto it = std::find_if(args.begin(), args.end(), [&](const auto &a) { return a.first == wire; });
        // The attachment parameter is sent only when a file is given, carrying a fresh content id
        // that later names the file's MIME part.
        if (p.type == ValueType::Attachment) {
            if (attachment) {
                cid = tv::soap::newContentId();
                params << Param::attachment(wire, cid);
            }
            continue;
        }
        if (it == args.end())
            continue;
        const QString v = it->second;
        // Text that does not parse gives 0 for numbers and an invalid date or date-time, and an
        // empty date argument is sent as a null date.
        switch (p.type) {
        case ValueType::Integer:
            params << Param::integer(wire, v.toInt());
            break;
        case ValueType::Double:
            params << Param::number(wire, v.toDouble());
            break;
        case ValueType::Date:
            params << Param::date(wire, v.isEmpty() ? QDate() : QDate::fromString(v, QStringLiteral("yyyy-MM-dd")));
            break;
        case ValueType::DateTime:
            params << Param::dateTime(wire, QDateTime::fromString(v, Qt::ISODate));
            break;
        default:
            params << Param::string(wire, v);
            break;
        }
    }
    const QString ns = tv::service::interfaceNamespace(iface);
    const QByteArray envelope = tv::soap::writeRequest(ns, name, params);
    // The action goes out wrapped in double quotes, e.g. "urn:UKZQData-IKZQData#login" with the
    // quotes included.
    const QByteArray action = '"' + tv::service::soapAction(iface, name).toUtf8() + '"';
    const QString path = iface == Interface::Data ? dataPath() : transferPath();
    if (attachment) {
        const QList<tv::soap::MimePart> files{tv::soap::MimePart::binary(cid, *attachment)};
        const auto m = tv::soap::writeMultipartRelated(tv::soap::MimePart::envelope(envelope), files);
        return raw(path, m.contentType, m.body, action);
    }
    return raw(path, "text/xml; charset=utf-8", envelope, action);
}

int Wire::login(const QString &user, const QString &password) const
{
    const Reply r = call("login", {{"Utilizador", user}, {"Password", scramble(password)}});
    // A failed or faulting call, or an empty result, counts as refused (-1); a record without a
    // flag field gives 0 through toInt.
    if (!r.ok() || r.text.isEmpty())
        return -1;
    return record(r.text).value(QStringLiteral("flag")).toInt();
}

QMap<QString, QString> record(const QString &xml)
{
    QMap<QString, QString> out;
    QXmlStreamReader r(xml);
    // Depth 1 is the record element and depth 2 its fields. "<r><flag>1</flag><nif>5</nif></r>"
    // gives {flag: "1", nif: "5"}. An empty field maps to "", and a repeated field keeps only its
    // last text because each start tag clears it.
    int depth = 0;
    QString current;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            if (depth == 2)
                current = r.name().toString(), out[current] = QString();
            if (depth > 2)
                ADD_FAILURE() << "record child with element content: " << xml.toStdString();
        } else if (r.isCharacters() && depth == 2) {
            out[current] += r.text().toString();
        } else if (r.isEndElement()) {
            --depth;
        }
    }
    // Malformed XML fails the test, but fields read before the error are still returned.
    if (r.hasError())
        ADD_FAILURE() << "not a record: " << xml.toStdString();
    return out;
}

Socket::Socket(int port, const QString &source, int receiveBuffer)
{
    // The socket binds to the source address with a system-chosen port and always connects to
    // 127.0.0.1. A failed connect leaves fd at -1, which the other methods treat as no connection.
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0) // before connect, so that the window the server sees is small from the start
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, source.toLatin1().constData(), &a.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        fd = -1;
    }
}

Socket::~Socket()
{
    if (fd >= 0)
        ::close(fd);
}

bool Socket::send(const QByteArray &b) const
{
    // MSG_NOSIGNAL keeps a peer's close from raising SIGPIPE; the result is false on error or when
    // there is no connection.
    return fd >= 0 && ::send(fd, b.constData(), size_t(b.size()), MSG_NOSIGNAL) >= 0;
}

QByteArray Socket::read(int ms) const
{
    // Bytes that readAnswer read past its answer come first. Reading stops at the time limit, when
    // poll sees nothing, or when the peer closes or errs, and everything gathered is returned.
    QByteArray out = std::exchange(m_pending, {});
    QElapsedTimer t;
    t.start();
    while (fd >= 0 && t.elapsed() < ms) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(ms - t.elapsed())) <= 0)
            break;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    return out;
}

QByteArray Socket::readAnswer(int ms) const
{
    QByteArray out = std::exchange(m_pending, {});
    QElapsedTimer t;
    t.start();
    qsizetype total = -1; // known once the head is in
    for (;;) {
        // The search for the end of the head runs only until the total length is known.
        const qsizetype end = total < 0 ? out.indexOf("\r\n\r\n") : -1;
        if (end >= 0) {
            // The pattern has to follow "\r\n", so it matches a header line and never the status
            // line; the searched text keeps the last header's own line break (end + 2).
            static const QRegularExpression re(QStringLiteral("\r\nContent-Length: *(\\d+)"),
                                               QRegularExpression::CaseInsensitiveOption);
            const auto m = re.match(QString::fromLatin1(out.left(end + 2)));
            // The total is head plus blank line plus body: with the blank line at index 100 and
            // Content-Length 12, it is 100 + 4 + 12 = 116. Without a Content-Length, the answer is
            // the head alone.
            total = end + 4 + (m.hasMatch() ? m.captured(1).toLongLong() : 0);
            out.reserve(total);
        }
        if (total >= 0 && out.size() >= total) {
            // Bytes past this answer, such as the start of a next one, are kept for the next read
            // or readAnswer.
            m_pending = out.mid(total);
            return out.left(total);
        }
        pollfd p{fd, POLLIN, 0};
        // On time-out, a closed connection or no socket, the result is empty, and bytes already
        // gathered for this answer are dropped.
        if (fd < 0 || t.elapsed() >= ms || ::poll(&p, 1, int(ms - t.elapsed())) <= 0)
            return {};
        char buf[65536];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return {};
        out.append(buf, n);
    }
}

bool Socket::closedWithin(int ms) const
{
    QElapsedTimer t;
    t.start();
    while (fd >= 0 && t.elapsed() < ms) {
        pollfd p{fd, POLLIN, 0};
        // Time running out with nothing to read counts as still open. Data that arrives is read
        // and discarded, and only recv returning 0 or an error counts as closed.
        if (::poll(&p, 1, int(ms - t.elapsed())) <= 0)
            return false;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return true;
    }
    return false;
}

QString lastMailTo(const QString &dataDir, const QString &to)
{
    QDir d(dataDir + QStringLiteral("/outbox"));
    QString last;
    QDateTime lastTime;
    // Files are visited in name order. A mail whose first line is exactly the To line for this
    // address becomes the pick when its modification time is the same or later, so ties go to the
    // later name. Unreadable files are skipped, and no match gives an empty string.
    for (const QFileInfo &fi : d.entryInfoList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
        QFile f(fi.filePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        if (text.startsWith(QStringLiteral("To: ") + to + QStringLiteral("\r\n")) &&
            (last.isEmpty() || fi.lastModified() >= lastTime))
            last = text, lastTime = fi.lastModified();
    }
    return last;
}

QString temporaryPasswordIn(const QString &mail)
{
    // Captures the run of non-space characters after the label; with no match the capture is
    // empty.
    static const QRegularExpression re(QStringLiteral("Senha temporária: (\\S+)"));
    return re.match(mail).captured(1);
}

} // namespace srvtest
