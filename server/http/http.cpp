#include "server/http/http.h"
#include "platform/text/filereason.h"
#include "server/http/reader.h"
#include "server/security/address_group.h"

#include <QFile>

#include <algorithm>
#include <arpa/inet.h>
#include <cassert>
#include <cerrno>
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
    explicit Conn(qsizetype maxHeaderBytes) : reader(maxHeaderBytes) {}
    enum class State {
        Idle,     // between requests: no byte of the next one yet
        Reading,  // the request's head or body (the reader tells which)
        Busy,     // with a worker
        Sending,  // its answer goes out as the socket takes it
        Draining, // answered early: what the client still sends is read and dropped for a moment, so that it
                  // sees the answer instead of a reset connection
    };
    int fd = -1;
    QString peer;
    State state = State::Reading;
    RequestReader reader; // the request being read (and its body when it stays in memory), and what came after it
    std::optional<HttpReply> tooLarge;  // the answer to a body past maxBody, when the admission gave one
    std::optional<HttpReply> notStored; // the answer to a body its file did not take whole, when given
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
    if (c->state == Conn::State::Sending) {
        assert(m_counters.sending > 0);
        --m_counters.sending;
    }
    c->file.reset();
    if (!c->reader.request().bodyFile.isEmpty())
        m_releaseTemp(c->reader.request().bodyFile);
    ::close(c->fd);
    {
        std::lock_guard g(m_peerMutex);
        // Every connection was counted, in all and in its address group, when it was accepted.
        assert(m_open > 0);
        --m_open;
        auto it = m_perPeer.find(addressGroup(c->peer));
        assert(it != m_perPeer.end() && it->second > 0);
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
    if (QString &bodyFile = c.reader.request().bodyFile; !bodyFile.isEmpty()) {
        m_releaseTemp(bodyFile);
        bodyFile.clear();
    }
    const QByteArray out = statusLine(r.status) + "Content-Type: " + r.contentType +
                           "\r\nContent-Length: " + QByteArray::number(r.body.size()) +
                           "\r\nConnection: close\r\n\r\n" + r.body;
    // Best effort and never a wait: the socket buffer takes a short answer at once.
    [[maybe_unused]] const auto n = ::send(c.fd, out.constData(), size_t(out.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(c.fd, SHUT_WR);
    c.reader.clear();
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
        auto *c = new Conn(m_limits.maxHeaderBytes);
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
    c.state = Conn::State::Reading;
    c.reader.beginRequest(c.peer);
    c.tooLarge.reset();
    c.notStored.reset();
    c.headDeadline = now + qint64(m_limits.headerSeconds) * 1000;
    c.requestBase = c.requestDeadline = now + qint64(m_limits.requestSeconds) * 1000;
    c.lastRead = now;
}

// The head is in: the admission decides whether the body is read, how far and where to.
bool HttpServer::admitHead(Conn &c)
{
    HttpRequest &request = c.reader.request();
    const qint64 length = request.contentLength;
    Admission a = m_admit(request);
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
    if (a.toFile) {
        request.bodyFile = m_newTemp();
        c.file = std::make_unique<QFile>(request.bodyFile);
        if (!c.file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            refuseNotStored(c);
            return false;
        }
    }
    if (length > 0)
        c.requestDeadline = c.requestBase + length / qMax<qint64>(1, m_limits.minBodyBytesPerSecond) * 1000;
    // An HTTP/1.0 client knows no interim answers: its expectation is ignored.
    if (!c.reader.http10() && request.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0) {
        const QByteArray cont = "HTTP/1.1 100 Continue\r\n\r\n";
        [[maybe_unused]] const auto n =
            ::send(c.fd, cont.constData(), size_t(cont.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    c.reader.admit(a.maxBody, !c.file);
    return true;
}

bool HttpServer::appendBody(Conn &c, QByteArrayView data)
{
    if (c.file && c.file->write(data.data(), data.size()) != data.size()) {
        refuseNotStored(c);
        return false;
    }
    // A chunked body earns its time allowance as its bytes arrive, as a known length does up front.
    if (c.reader.request().chunked)
        c.requestDeadline =
            c.requestBase + c.reader.bodyRead() / qMax<qint64>(1, m_limits.minBodyBytesPerSecond) * 1000;
    return true;
}

// Takes what it can of the bytes received; the rest (an incomplete line, or the next request) stays in the reader.
HttpServer::Step HttpServer::consume(Conn &c)
{
    using Event = RequestReader::Event;
    if (c.state != Conn::State::Reading)
        return Step::More;
    for (;;) {
        switch (c.reader.next()) {
        case Event::More:
            return Step::More;
        case Event::Refused:
            refuse(c, c.reader.refusalStatus(), c.reader.refusalText());
            return Step::Refused;
        case Event::TooLarge:
            refuseTooLarge(c);
            return Step::Refused;
        case Event::Head:
            if (!admitHead(c))
                return Step::Refused;
            break;
        case Event::Data:
            if (!appendBody(c, c.reader.data()))
                return Step::Refused;
            break;
        case Event::Done:
            return dispatch(c) ? Step::Dispatched : Step::Refused;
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
        const bool wasIdle = c.state == Conn::State::Idle;
        if (wasIdle)
            startRequest(c, now);
        c.lastRead = now;
        c.reader.append(chunk, qsizetype(n));
        if (consume(c) == Step::More) {
            // Only empty lines after an answer: the connection still waits for its next request, within the wait
            // the answer began.
            if (wasIdle && c.reader.waiting())
                c.state = Conn::State::Idle;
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
        if (!tv::wroteWhole(*c.file, c.reader.bodyRead())) {
            refuseNotStored(c);
            return false;
        }
        c.file->close();
        c.file.reset();
    }
    ++m_counters.requests;
    {
        std::lock_guard g(m_jobMutex);
        m_jobs.push_back(Job{c.fd, std::move(c.reader.request()), c.reader.keepAlive(), c.reader.http10()});
    }
    c.reader.request() = HttpRequest{};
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
        assert(c.outDone >= 0 && c.outDone <= c.out.size());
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
                    assert(c.fileAt <= c.reply.file->size()); // read no more than was left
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
    // All of it went out: the connection waits for the next request (which may already be in the reader), or closes.
    c.state = Conn::State::Idle;
    assert(m_counters.sending > 0);
    --m_counters.sending;
    c.out = QByteArray();
    c.reply = HttpReply{};
    if (!c.keepAfter) {
        ::shutdown(c.fd, SHUT_WR);
        return false;
    }
    const qint64 now = nowMs();
    c.idleDeadline = now + m_limits.keepAliveMs;
    if (c.reader.buffered()) {
        startRequest(c, now);
        if (consume(c) == Step::More && c.reader.waiting())
            c.state = Conn::State::Idle;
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
        // The deadlines are looked at every 250 ms, and at the moment an idle connection's wait ends: it closes then,
        // not up to 250 ms later while a proxy may already be sending its next call on it.
        qint64 wakeAt = nowMs() + 250;
        for (const auto &[fd, c] : m_conns)
            if (c->state != Conn::State::Busy) {
                fds.push_back({fd, short(c->state == Conn::State::Sending ? POLLOUT : POLLIN), 0});
                if (c->state == Conn::State::Idle)
                    wakeAt = qMin(wakeAt, c->idleDeadline + 1);
            }
        const int rc = ::poll(fds.data(), nfds_t(fds.size()), int(std::clamp<qint64>(wakeAt - nowMs(), 0, 250)));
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
            const bool late = (c->reader.inHead() && now > c->headDeadline) || now > c->requestDeadline ||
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
