#include "server/http/http.h"
#include "server/security/security.h"
#include "platform/text/filereason.h"

#include <QFile>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kzq {

namespace {

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString peerText(const sockaddr_storage &a)
{
    char buf[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(a).sin_addr, buf, sizeof buf);
    else if (a.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 &>(a).sin6_addr, buf, sizeof buf);
    QString s = QString::fromLatin1(buf);
    if (s.startsWith(QLatin1String("::ffff:")) && s.contains(QLatin1Char('.')))
        s = s.mid(7); // an IPv4 client of a dual-stack socket is that IPv4 address
    return s;
}

constexpr qint64 kFileBlock = 64 * 1024; // what an answer sent from a file holds of it at a time

QByteArray statusLine(int status)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + httpReason(status) + "\r\n";
}

} // namespace

const char *httpReason(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

QByteArray HttpRequest::header(const char *name) const
{
    for (const auto &h : headers)
        if (h.first == name)
            return h.second;
    return {};
}

QByteArray HttpRequest::headerList(const char *name) const
{
    QByteArray list;
    for (const auto &h : headers)
        if (h.first == name)
            list += (list.isEmpty() ? "" : ",") + h.second;
    return list;
}

std::shared_ptr<const OpenFile> OpenFile::open(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::shared_ptr<const OpenFile>(new OpenFile(fd, qint64(st.st_size)));
}

OpenFile::~OpenFile()
{
    ::close(m_fd);
}

qint64 OpenFile::read(qint64 offset, char *into, qint64 size) const
{
    for (;;) {
        const ssize_t n = ::pread(m_fd, into, size_t(size), off_t(offset));
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

bool OpenFile::contains(QByteArrayView text) const
{
    if (text.isEmpty())
        return true;
    // Each block starts with the end of the one before, so a text across two blocks is found too.
    const qint64 overlap = text.size() - 1;
    QByteArray block(qsizetype(kFileBlock + overlap), Qt::Uninitialized);
    qint64 kept = 0;
    for (qint64 at = 0; at < m_size;) {
        const qint64 n = read(at, block.data() + kept, kFileBlock);
        if (n <= 0)
            return false;
        at += n;
        const QByteArrayView seen(block.constData(), kept + n);
        if (seen.indexOf(text) >= 0)
            return true;
        kept = qMin(overlap, seen.size());
        std::memmove(block.data(), seen.data() + seen.size() - kept, size_t(kept));
    }
    return false;
}

struct HttpServer::Conn
{
    enum class State {
        Idle,      // between requests: no byte of the next one yet
        Head,      // the request line and the headers
        Body,      // a body of known length
        ChunkSize, // chunked: the size line of the next chunk
        ChunkData,
        ChunkEnd, // the CRLF after a chunk's data
        Trailer,  // the trailer fields after the last chunk, up to the empty line
        Busy,     // with a worker
        Sending,  // its answer goes out as the socket takes it
        Draining, // answered early: what the client still sends is read and dropped for a moment, so that it
                  // sees the answer instead of a reset connection
    };
    int fd = -1;
    QString peer;
    State state = State::Head;
    QByteArray in;   // received and not consumed yet (the head being read, or the start of the next request)
    QByteArray body; // the decoded body when it stays in memory
    HttpRequest request;
    bool keepAlive = false; // what the request asks for
    bool http10 = false;
    qint64 maxBody = 0;
    std::optional<HttpReply> tooLarge; // the answer to a body past maxBody, when the admission gave one
    std::optional<HttpReply> notStored; // the answer to a body its file did not take whole, when given
    qint64 bodyRead = 0; // decoded bytes
    qint64 chunkLeft = 0;
    qint64 trailerBytes = 0;
    std::unique_ptr<QFile> file;
    qint64 headDeadline = 0;
    qint64 requestBase = 0; // the request's deadline before the allowance for its body
    qint64 requestDeadline = 0;
    qint64 lastRead = 0;
    qint64 idleDeadline = 0;
    qint64 drainDeadline = 0;
    qint64 drained = 0;
    // Sending: what the socket has not taken yet of the piece under way, then the rest of the answer.
    QByteArray out;
    qsizetype outDone = 0;
    HttpReply reply;   // its body, file and tail, in that order, once the head is out
    int nextPiece = 0; // 0: the body, 1: the file, 2: the tail, 3: nothing more
    qint64 fileAt = 0; // how much of the file went out
    bool keepAfter = false;
    qint64 sendDeadline = 0;
    qint64 lastWrite = 0;
};

namespace {

constexpr qsizetype kMaxChunkLine = 4096; // a size and its extensions

bool hasToken(QByteArrayView list, QByteArrayView token)
{
    for (const QByteArray &t : list.toByteArray().split(','))
        if (t.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A chunk's size line: hexadecimal digits, then optional blanks and extensions (";name=value", ignored).
std::optional<qint64> chunkSize(QByteArrayView line)
{
    qsizetype digits = 0;
    while (digits < line.size() && std::isxdigit(uchar(line[digits])))
        ++digits;
    if (digits == 0 || digits > 15) // 15 digits stay within 60 bits: no overflow below
        return std::nullopt;
    qint64 v = 0;
    std::from_chars(line.data(), line.data() + digits, v, 16);
    QByteArrayView ext = line.sliced(digits);
    while (!ext.isEmpty() && (ext.front() == ' ' || ext.front() == '\t'))
        ext = ext.sliced(1);
    if (!ext.isEmpty() && ext.front() != ';')
        return std::nullopt;
    for (char ch : ext)
        if ((uchar(ch) < 0x20 && ch != '\t') || ch == 0x7f)
            return std::nullopt;
    return v;
}

// A header line as RFC 9112 has it: a name of token characters, the colon right after it, then the value between
// optional blanks. Anything else makes the request malformed (400), for a proxy in front may read it otherwise: a
// line folded onto the one before (obs-fold, starting with a blank), a blank before the colon ("Content-Length :
// 5"), a CR or LF alone or a NUL anywhere in it.
std::optional<std::pair<QByteArrayView, QByteArrayView>> fieldLine(QByteArrayView line)
{
    static constexpr QByteArrayView kTokenMarks = "!#$%&'*+-.^_`|~";
    qsizetype colon = 0;
    auto tokenChar = [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
               kTokenMarks.contains(ch);
    };
    while (colon < line.size() && tokenChar(line[colon]))
        ++colon;
    if (colon == 0 || colon == line.size() || line[colon] != ':')
        return std::nullopt;
    QByteArrayView value = line.sliced(colon + 1);
    for (char ch : value)
        if (ch == '\r' || ch == '\n' || ch == '\0')
            return std::nullopt;
    while (!value.isEmpty() && (value.front() == ' ' || value.front() == '\t'))
        value = value.sliced(1);
    while (!value.isEmpty() && (value.back() == ' ' || value.back() == '\t'))
        value.chop(1);
    return std::pair{line.first(colon), value};
}

} // namespace

HttpServer::HttpServer(const HttpLimits &limits, Admit admit, Handle handle, NewTempFile newTemp,
                       ReleaseTempFile release)
    : m_limits(limits), m_admit(std::move(admit)), m_handle(std::move(handle)), m_newTemp(std::move(newTemp)),
      m_releaseTemp(std::move(release))
{
    if (::pipe(m_wake) != 0)
        throw std::runtime_error("cannot create a pipe");
    ::fcntl(m_wake[0], F_SETFL, O_NONBLOCK);
    ::fcntl(m_wake[1], F_SETFL, O_NONBLOCK);
}

HttpServer::~HttpServer()
{
    stop();
    if (m_listen >= 0)
        ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void HttpServer::bind(const QString &address, int port)
{
    // Each connection may hold a second descriptor (the file its answer is sent from, or its upload's temporary
    // file): the soft limit of open files is raised to cover both at the connection cap, as far as the hard one
    // allows.
    rlimit files{};
    const rlim_t needed = rlim_t(m_limits.maxConnections) * 2 + 64;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < needed) {
        files.rlim_cur = files.rlim_max == RLIM_INFINITY ? needed : qMin(needed, files.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *res = nullptr;
    const QByteArray host = address.toUtf8();
    const QByteArray service = QByteArray::number(port);
    if (::getaddrinfo(host.isEmpty() ? nullptr : host.constData(), service.constData(), &hints, &res) != 0 || !res)
        throw std::runtime_error("cannot resolve " + host.toStdString());
    int fd = -1;
    for (addrinfo *ai = res; ai; ai = ai->ai_next) {
        fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0)
            continue;
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, m_limits.backlog) == 0)
            break;
        ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(res);
    if (fd < 0)
        throw std::runtime_error("cannot bind " + host.toStdString() + ":" + std::to_string(port));
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    sockaddr_storage local{};
    socklen_t len = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &len);
    m_port = local.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 &>(local).sin6_port)
                                         : ntohs(reinterpret_cast<sockaddr_in &>(local).sin_port);
    m_address = address;
    m_listen = fd;
}

void HttpServer::stop()
{
    m_stopping = true;
    const char b = 1;
    [[maybe_unused]] const auto n = ::write(m_wake[1], &b, 1);
    m_jobCv.notify_all();
}

void HttpServer::closeConn(Conn *c)
{
    if (c->state == Conn::State::Sending)
        --m_counters.sending;
    c->file.reset();
    if (!c->request.bodyFile.isEmpty())
        m_releaseTemp(c->request.bodyFile);
    ::close(c->fd);
    {
        std::lock_guard g(m_peerMutex);
        --m_open;
        auto it = m_perPeer.find(addressGroup(c->peer));
        if (it != m_perPeer.end() && --it->second <= 0)
            m_perPeer.erase(it);
    }
    delete c;
    ++m_counters.closed;
}

void HttpServer::sendEarly(Conn &c, const HttpReply &r)
{
    // The body's file goes before the answer, as a worker's: a client that has its answer finds nothing of its
    // request left.
    c.file.reset();
    if (!c.request.bodyFile.isEmpty()) {
        m_releaseTemp(c.request.bodyFile);
        c.request.bodyFile.clear();
    }
    const QByteArray out = statusLine(r.status) + "Content-Type: " + r.contentType +
                           "\r\nContent-Length: " + QByteArray::number(r.body.size()) +
                           "\r\nConnection: close\r\n\r\n" + r.body;
    // Best effort and never a wait: the socket buffer takes a short answer at once.
    [[maybe_unused]] const auto n = ::send(c.fd, out.constData(), size_t(out.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(c.fd, SHUT_WR);
    c.in.clear();
    c.body.clear();
    c.state = Conn::State::Draining;
    c.drainDeadline = nowMs() + 2000;
}

void HttpServer::refuse(Conn &c, int status, const char *text)
{
    if (status == 413)
        ++m_counters.tooLarge;
    sendEarly(c, HttpReply{status, "text/plain; charset=utf-8", QByteArray(text), {}});
}

void HttpServer::refuseNotStored(Conn &c)
{
    if (!c.notStored) {
        refuse(c, 500, "Internal error");
        return;
    }
    const HttpReply reply = *std::exchange(c.notStored, std::nullopt);
    sendEarly(c, reply);
}

void HttpServer::refuseTooLarge(Conn &c)
{
    if (!c.tooLarge) {
        refuse(c, 413, "Request too large");
        return;
    }
    ++m_counters.tooLarge;
    const HttpReply reply = *std::exchange(c.tooLarge, std::nullopt);
    sendEarly(c, reply);
}

void HttpServer::acceptAll()
{
    for (;;) {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        const int fd = ::accept4(m_listen, reinterpret_cast<sockaddr *>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return; // EAGAIN, or a transient failure (the next poll tries again)
        const QString peer = peerText(addr);
        int status = 0;
        {
            std::lock_guard g(m_peerMutex);
            int &count = m_perPeer[addressGroup(peer)]; // an IPv6 /64 counts as one address
            if (m_open >= m_limits.maxConnections) {
                status = 503;
                ++m_counters.refusedTotal;
            } else if (count >= m_limits.maxConnectionsPerPeer) {
                status = 503;
                ++m_counters.refusedPerPeer;
            }
            ++count;
            ++m_open;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto *c = new Conn;
        c->fd = fd;
        c->peer = peer;
        startRequest(*c, nowMs());
        if (status) {
            refuse(*c, status, "Demasiadas ligações");
            closeConn(c);
            continue;
        }
        ++m_counters.accepted;
        m_conns[fd] = c;
    }
}

// A new request begins: at the connection's start, or with the first byte after an answer.
void HttpServer::startRequest(Conn &c, qint64 now)
{
    c.state = Conn::State::Head;
    c.request = HttpRequest{};
    c.request.peer = c.peer;
    c.tooLarge.reset();
    c.notStored.reset();
    c.body.clear();
    c.bodyRead = c.chunkLeft = c.trailerBytes = 0;
    c.headDeadline = now + qint64(m_limits.headerSeconds) * 1000;
    c.requestBase = c.requestDeadline = now + qint64(m_limits.requestSeconds) * 1000;
    c.lastRead = now;
}

bool HttpServer::parseHead(Conn &c, qsizetype end)
{
    const QByteArrayView head = QByteArrayView(c.in).first(end);
    qsizetype pos = head.indexOf("\r\n");
    const QByteArrayView line = pos < 0 ? head : head.first(pos);
    const qsizetype sp1 = line.indexOf(' ');
    const qsizetype sp2 = line.lastIndexOf(' ');
    const QByteArrayView version = sp2 > 0 ? line.sliced(sp2 + 1) : QByteArrayView();
    const bool stray = line.contains('\r') || line.contains('\n') || line.contains('\0');
    if (stray || sp1 <= 0 || sp2 <= sp1 || !version.startsWith("HTTP/1.")) {
        refuse(c, 400, "Bad request");
        return false;
    }
    c.http10 = version == "HTTP/1.0";
    c.request.method = line.first(sp1).toByteArray();
    QByteArray target = line.sliced(sp1 + 1, sp2 - sp1 - 1).toByteArray();
    if (const qsizetype q = target.indexOf('?'); q >= 0)
        target.truncate(q);
    // The absolute form ("http://host:port/path") names the host itself, in place of the Host header.
    QByteArray targetHost;
    bool absoluteForm = false;
    for (const QByteArrayView scheme : {QByteArrayView("http://"), QByteArrayView("https://")})
        if (target.size() > scheme.size() &&
            QByteArrayView(target).first(scheme.size()).compare(scheme, Qt::CaseInsensitive) == 0) {
            const qsizetype slash = target.indexOf('/', scheme.size());
            targetHost = target.mid(scheme.size(), (slash < 0 ? target.size() : slash) - scheme.size());
            target = slash < 0 ? QByteArray("/") : target.mid(slash);
            absoluteForm = true;
            break;
        }
    c.request.path = target;
    while (pos >= 0) {
        const qsizetype start = pos + 2;
        pos = head.indexOf("\r\n", start);
        const QByteArrayView h = pos < 0 ? head.sliced(start) : head.sliced(start, pos - start);
        const std::optional<std::pair<QByteArrayView, QByteArrayView>> field = fieldLine(h);
        if (!field) {
            refuse(c, 400, "Bad header line");
            return false;
        }
        const QByteArray name = field->first.toByteArray().toLower();
        const QByteArray value = field->second.toByteArray();
        c.request.headers.append({name, value});
        if (c.request.headers.size() > 100) {
            refuse(c, 431, "Too many headers");
            return false;
        }
    }
    // One Host, and in HTTP/1.1 always one (RFC 9112): two would let two readers of the request see two hosts.
    const auto hosts = std::count_if(c.request.headers.begin(), c.request.headers.end(),
                                     [](const auto &h) { return h.first == "host"; });
    if (hosts > 1 || (hosts == 0 && !c.http10)) {
        refuse(c, 400, "Bad Host");
        return false;
    }
    if (absoluteForm) {
        c.request.headers.removeIf([](const auto &h) { return h.first == "host"; });
        c.request.headers.prepend({QByteArray("host"), targetHost});
    }
    // Lists spread over several lines are one list.
    const QByteArray connection = c.request.headerList("connection");
    c.keepAlive = c.http10 ? hasToken(connection, "keep-alive") : !hasToken(connection, "close");
    qint64 length = 0;
    int lengths = 0;
    for (const auto &h : c.request.headers)
        if (h.first == "content-length") {
            ++lengths;
            auto r = std::from_chars(h.second.constData(), h.second.constData() + h.second.size(), length);
            if (r.ec != std::errc() || r.ptr != h.second.constData() + h.second.size() || length < 0) {
                refuse(c, 400, "Bad Content-Length");
                return false;
            }
        }
    if (lengths > 1) {
        refuse(c, 400, "Bad Content-Length");
        return false;
    }
    const bool hasEncoding =
        c.request.headers.end() != std::find_if(c.request.headers.begin(), c.request.headers.end(),
                                                [](const auto &h) { return h.first == "transfer-encoding"; });
    if (hasEncoding) {
        // Two framings of one body (or one an HTTP/1.0 peer cannot mean) are how requests are smuggled past a
        // proxy: never guess which one holds.
        if (lengths > 0 || c.http10) {
            refuse(c, 400, lengths > 0 ? "Transfer-Encoding with Content-Length" : "Transfer-Encoding in HTTP/1.0");
            return false;
        }
        if (c.request.headerList("transfer-encoding").trimmed().compare("chunked", Qt::CaseInsensitive) != 0) {
            refuse(c, 501, "Transfer-Encoding not supported");
            return false;
        }
        c.request.chunked = true;
        length = -1;
    } else if (c.request.method == "POST" && lengths == 0) {
        refuse(c, 411, "Length required");
        return false;
    }
    c.request.contentLength = length;

    Admission a = m_admit(c.request);
    if (a.reply) {
        // Answered from the headers: the body is never read.
        if (a.reply->status == 413)
            ++m_counters.tooLarge;
        sendEarly(c, *a.reply);
        return false;
    }
    c.tooLarge = std::move(a.tooLarge);
    c.notStored = std::move(a.notStored);
    if (length > a.maxBody) {
        refuseTooLarge(c);
        return false;
    }
    c.maxBody = a.maxBody;
    if (a.toFile) {
        c.request.bodyFile = m_newTemp();
        c.file = std::make_unique<QFile>(c.request.bodyFile);
        if (!c.file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            refuseNotStored(c);
            return false;
        }
    } else if (length > 0) {
        c.body.reserve(qsizetype(length));
    }
    if (length > 0)
        c.requestDeadline = c.requestBase + length / qMax<qint64>(1, m_limits.minBodyBytesPerSecond) * 1000;
    // An HTTP/1.0 client knows no interim answers: its expectation is ignored.
    if (!c.http10 && c.request.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0) {
        const QByteArray cont = "HTTP/1.1 100 Continue\r\n\r\n";
        [[maybe_unused]] const auto n = ::send(c.fd, cont.constData(), size_t(cont.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    c.state = c.request.chunked ? Conn::State::ChunkSize : Conn::State::Body;
    return true;
}

bool HttpServer::appendBody(Conn &c, const char *data, qsizetype size)
{
    if (c.file) {
        if (c.file->write(data, size) != size) {
            refuseNotStored(c);
            return false;
        }
    } else {
        c.body.append(data, size);
    }
    c.bodyRead += size;
    // A chunked body earns its time allowance as its bytes arrive, as a known length does up front.
    if (c.request.chunked)
        c.requestDeadline = c.requestBase + c.bodyRead / qMax<qint64>(1, m_limits.minBodyBytesPerSecond) * 1000;
    return true;
}

// Takes what it can of the bytes received; the rest (an incomplete line, or the next request) stays in c.in.
HttpServer::Step HttpServer::consume(Conn &c)
{
    using State = Conn::State;
    for (;;) {
        switch (c.state) {
        case State::Idle:
        case State::Busy:
        case State::Sending:
        case State::Draining:
            return Step::More;
        case State::Head: {
            const qsizetype end = c.in.indexOf("\r\n\r\n");
            if ((end < 0 && c.in.size() > m_limits.maxHeaderBytes) || end > m_limits.maxHeaderBytes) {
                refuse(c, 431, "Request header too large");
                return Step::Refused;
            }
            if (end < 0)
                return Step::More;
            if (!parseHead(c, end))
                return Step::Refused;
            c.in.remove(0, end + 4);
            break;
        }
        case State::Body: {
            const qsizetype take = qsizetype(qMin<qint64>(c.in.size(), c.request.contentLength - c.bodyRead));
            if (!appendBody(c, c.in.constData(), take))
                return Step::Refused;
            c.in.remove(0, take);
            if (c.bodyRead < c.request.contentLength)
                return Step::More;
            return dispatch(c) ? Step::Dispatched : Step::Refused;
        }
        case State::ChunkSize: {
            const qsizetype eol = c.in.indexOf("\r\n");
            if (eol < 0 && c.in.size() <= kMaxChunkLine)
                return Step::More;
            const std::optional<qint64> size =
                eol >= 0 && eol <= kMaxChunkLine ? chunkSize(QByteArrayView(c.in).first(eol)) : std::nullopt;
            if (!size) {
                refuse(c, 400, "Bad chunk");
                return Step::Refused;
            }
            if (*size > c.maxBody - c.bodyRead) {
                refuseTooLarge(c);
                return Step::Refused;
            }
            c.in.remove(0, eol + 2);
            c.chunkLeft = *size;
            c.state = *size ? State::ChunkData : State::Trailer;
            break;
        }
        case State::ChunkData: {
            const qsizetype take = qsizetype(qMin<qint64>(c.in.size(), c.chunkLeft));
            if (!appendBody(c, c.in.constData(), take))
                return Step::Refused;
            c.in.remove(0, take);
            c.chunkLeft -= take;
            if (c.chunkLeft > 0)
                return Step::More;
            c.state = State::ChunkEnd;
            break;
        }
        case State::ChunkEnd:
            if (c.in.size() < 2)
                return Step::More;
            if (!c.in.startsWith("\r\n")) {
                refuse(c, 400, "Bad chunk");
                return Step::Refused;
            }
            c.in.remove(0, 2);
            c.state = State::ChunkSize;
            break;
        case State::Trailer: {
            // Trailer fields are read and dropped: nothing here depends on them.
            const qsizetype eol = c.in.indexOf("\r\n");
            if (c.trailerBytes + (eol < 0 ? c.in.size() : eol) > m_limits.maxHeaderBytes) {
                refuse(c, 431, "Request header too large");
                return Step::Refused;
            }
            if (eol < 0)
                return Step::More;
            if (eol > 0 && !fieldLine(QByteArrayView(c.in).first(eol))) {
                refuse(c, 400, "Bad chunk");
                return Step::Refused;
            }
            c.in.remove(0, eol + 2);
            c.trailerBytes += eol + 2;
            if (eol > 0)
                break;
            c.request.contentLength = c.bodyRead;
            return dispatch(c) ? Step::Dispatched : Step::Refused;
        }
        }
    }
}

// Reads what is there; false when the connection is done with and must be closed.
bool HttpServer::readSome(Conn &c)
{
    char chunk[65536];
    for (;;) {
        if (c.state == Conn::State::Busy)
            return true;
        const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
        if (n == 0)
            return false; // the peer closed: between requests, or before its request was complete
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        if (c.state == Conn::State::Draining) {
            c.drained += n;
            if (c.drained > 32 * 1024 * 1024)
                return false;
            continue;
        }
        const qint64 now = nowMs();
        if (c.state == Conn::State::Idle)
            startRequest(c, now);
        c.lastRead = now;
        c.in.append(chunk, qsizetype(n));
        if (consume(c) == Step::More) {
#ifdef TCP_QUICKACK
            // Acknowledged at once: a client that writes its head and its body apart without TCP_NODELAY would
            // otherwise wait for the delayed acknowledgement (40 ms) on every call of a kept connection.
            int one = 1;
            ::setsockopt(c.fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#endif
        }
    }
}

bool HttpServer::dispatch(Conn &c)
{
    if (c.file) {
        // The body's file must hold every byte read before anything reads it back.
        if (!tv::wroteWhole(*c.file, c.bodyRead)) {
            refuseNotStored(c);
            return false;
        }
        c.file->close();
        c.file.reset();
    } else {
        c.request.body = std::move(c.body);
        c.body = QByteArray();
    }
    ++m_counters.requests;
    {
        std::lock_guard g(m_jobMutex);
        m_jobs.push_back(Job{c.fd, std::move(c.request), c.keepAlive, c.http10});
    }
    c.request = HttpRequest{};
    c.state = Conn::State::Busy;
    m_jobCv.notify_one();
    return true;
}

// A worker's answer: sent at once as far as the socket takes it, the rest as the socket has room.
void HttpServer::startSending(Outgoing &o)
{
    const auto it = m_conns.find(o.fd);
    if (it == m_conns.end())
        return;
    Conn *c = it->second;
    const qint64 now = nowMs();
    c->state = Conn::State::Sending;
    ++m_counters.sending;
    c->out = std::move(o.head);
    c->outDone = 0;
    c->reply = std::move(o.reply);
    c->nextPiece = 0;
    c->fileAt = 0;
    c->keepAfter = o.keep;
    c->sendDeadline = now + qint64(m_limits.writeSeconds) * 1000 +
                      c->reply.length() / qMax<qint64>(1, m_limits.minBodyBytesPerSecond) * 1000;
    c->lastWrite = now;
    if (!writeSome(*c)) {
        m_conns.erase(it);
        closeConn(c);
    }
}

bool HttpServer::writeSome(Conn &c)
{
    for (;;) {
        if (c.outDone == c.out.size()) {
            // The next piece: the body, the file a block at a time (into the one buffer, reused), the tail.
            c.outDone = 0;
            if (c.nextPiece == 0) {
                c.out = std::exchange(c.reply.body, {});
                c.nextPiece = c.reply.file ? 1 : 2;
            } else if (c.nextPiece == 1) {
                const qint64 left = c.reply.file->size() - c.fileAt;
                if (left > 0) {
                    c.out.resize(qsizetype(qMin(left, kFileBlock)));
                    const qint64 n = c.reply.file->read(c.fileAt, c.out.data(), c.out.size());
                    if (n <= 0)
                        return false; // the file shrank or failed: the answer cannot be whole
                    c.out.truncate(qsizetype(n));
                    c.fileAt += n;
                } else {
                    c.out = QByteArray();
                    c.reply.file.reset();
                    c.nextPiece = 2;
                }
            } else if (c.nextPiece == 2) {
                c.out = std::exchange(c.reply.tail, {});
                c.nextPiece = 3;
            } else {
                c.out = QByteArray();
                break;
            }
            continue;
        }
        const ssize_t n =
            ::send(c.fd, c.out.constData() + c.outDone, size_t(c.out.size() - c.outDone), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.outDone += n;
            c.lastWrite = nowMs();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK); // waits for room, or the peer went away
    }
    // All of it went out: the connection waits for the next request (which may already be in c.in), or closes.
    c.state = Conn::State::Idle;
    --m_counters.sending;
    c.out = QByteArray();
    c.reply = HttpReply{};
    if (!c.keepAfter) {
        ::shutdown(c.fd, SHUT_WR);
        return false;
    }
    const qint64 now = nowMs();
    c.idleDeadline = now + qint64(m_limits.keepAliveSeconds) * 1000;
    if (!c.in.isEmpty()) {
        startRequest(c, now);
        consume(c);
    }
    return true;
}

void HttpServer::run()
{
    if (m_listen < 0)
        throw std::runtime_error("not bound");
    for (int i = 0; i < m_limits.workers; ++i)
        m_workers.emplace_back([this] { worker(); });

    std::vector<pollfd> fds;
    std::vector<int> done;
    std::vector<Outgoing> back;
    while (!m_stopping) {
        fds.clear();
        fds.push_back({m_wake[0], POLLIN, 0});
        fds.push_back({m_listen, POLLIN, 0});
        for (const auto &[fd, c] : m_conns)
            if (c->state != Conn::State::Busy)
                fds.push_back({fd, short(c->state == Conn::State::Sending ? POLLOUT : POLLIN), 0});
        const int rc = ::poll(fds.data(), nfds_t(fds.size()), 250);
        if (m_stopping)
            break;
        if (rc < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            char buf[64];
            while (::read(m_wake[0], buf, sizeof buf) > 0) {
            }
        }
        {
            std::lock_guard g(m_backMutex);
            back.swap(m_back);
        }
        for (Outgoing &o : back)
            startSending(o);
        back.clear();
        if (fds[1].revents & POLLIN)
            acceptAll();
        done.clear();
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            const auto it = m_conns.find(fds[i].fd);
            if (it == m_conns.end())
                continue;
            // Sending: room for more of its answer; otherwise bytes to read (or the peer's end).
            Conn &c = *it->second;
            const bool ok = c.state == Conn::State::Sending ? writeSome(c) : readSome(c);
            if (!ok)
                done.push_back(fds[i].fd);
        }
        // Deadlines: the head, the whole request, silence; an open connection's wait for its next request.
        const qint64 now = nowMs();
        for (const auto &[fd, c] : m_conns) {
            if (c->state == Conn::State::Busy || std::find(done.begin(), done.end(), fd) != done.end())
                continue;
            if (c->state == Conn::State::Draining) {
                if (now > c->drainDeadline)
                    done.push_back(fd);
                continue;
            }
            if (c->state == Conn::State::Sending) {
                // A reader that takes too long for its answer, or nothing for a while, loses it.
                if (now > c->sendDeadline || now - c->lastWrite > qint64(m_limits.idleSeconds) * 1000) {
                    ++m_counters.sendTimedOut;
                    done.push_back(fd);
                }
                continue;
            }
            if (c->state == Conn::State::Idle) {
                if (now > c->idleDeadline)
                    done.push_back(fd); // closed without a word: the client opens another when it needs one
                continue;
            }
            const bool late = (c->state == Conn::State::Head && now > c->headDeadline) || now > c->requestDeadline ||
                              now - c->lastRead > qint64(m_limits.idleSeconds) * 1000;
            if (late) {
                ++m_counters.timedOut;
                refuse(*c, 408, "Request timeout");
                done.push_back(fd);
            }
        }
        for (int fd : done) {
            const auto it = m_conns.find(fd);
            Conn *c = it->second;
            m_conns.erase(it);
            closeConn(c);
        }
    }
    // Stopping: the listening socket goes first, so that a client connecting now is refused at once instead of
    // waiting in the backlog for its time-out; the requests still being read and the idle connections are dropped;
    // the answers going out are cut; the workers finish what they hold (their answers say the connection closes),
    // which goes out as far as the socket takes it at once, and then those close too.
    ::close(m_listen);
    m_listen = -1;
    for (auto it = m_conns.begin(); it != m_conns.end();) {
        if (it->second->state == Conn::State::Busy) {
            ++it;
            continue;
        }
        closeConn(it->second);
        it = m_conns.erase(it);
    }
    m_jobCv.notify_all();
    for (std::thread &t : m_workers)
        t.join();
    m_workers.clear();
    {
        std::lock_guard g(m_jobMutex);
        for (Job &j : m_jobs)
            if (!j.request.bodyFile.isEmpty())
                m_releaseTemp(j.request.bodyFile);
        m_jobs.clear();
    }
    {
        std::lock_guard g(m_backMutex);
        back.swap(m_back);
    }
    for (Outgoing &o : back)
        startSending(o);
    back.clear();
    for (auto &[fd, c] : m_conns)
        closeConn(c);
    m_conns.clear();
}

HttpServer::Outgoing HttpServer::answer(int fd, HttpReply r, bool keep, bool http10) const
{
    QByteArray head = statusLine(r.status);
    head += "Content-Type: " + r.contentType + "\r\nContent-Length: " + QByteArray::number(r.length()) + "\r\n";
    if (!keep)
        head += "Connection: close\r\n";
    else if (http10)
        head += "Connection: keep-alive\r\n";
    for (const QByteArray &h : r.headers)
        head += h + "\r\n";
    head += "\r\n";
    // A small body goes out with the head, in one piece.
    if (r.body.size() <= 64 * 1024)
        head += std::exchange(r.body, {});
    return Outgoing{fd, keep, std::move(head), std::move(r)};
}

void HttpServer::worker()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_jobMutex);
            m_jobCv.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        HttpReply reply;
        try {
            reply = m_handle(job.request);
        } catch (const std::exception &) {
            reply = HttpReply{500, "text/plain; charset=utf-8", "Internal error", {}};
        }
        // The body's file goes before the answer: a client that has its answer finds nothing of its request left.
        if (!job.request.bodyFile.isEmpty())
            m_releaseTemp(job.request.bodyFile);
        // A SOAP fault is an answer like any other; the HTTP layer's own refusals end the connection.
        const bool fault = reply.status == 500 && reply.contentType.startsWith("text/xml");
        const bool keep = job.keepAlive && !m_stopping && ((reply.status >= 200 && reply.status < 300) || fault);
        // The I/O thread sends it: this worker is free for the next request whatever the reader does.
        {
            std::lock_guard g(m_backMutex);
            m_back.push_back(answer(job.fd, std::move(reply), keep, job.http10));
        }
        const char b = 1;
        [[maybe_unused]] const auto n = ::write(m_wake[1], &b, 1);
    }
}

} // namespace kzq
