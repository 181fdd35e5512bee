/*
 * A poll-driven HTTP/1.1 server: one thread in run accepts connections and reads each request's
 * head and body without blocking, then hands whole requests to a pool of worker threads through a
 * queue guarded by m_jobMutex and m_jobCv. A worker calls the handler, writes the answer under a
 * deadline and closes the socket, so each connection carries one request. Every connection is
 * counted, in total and per peer address, when accepted and uncounted in closeConn, which both
 * threads call under m_peerMutex. bind must come before run; stop, from any thread, wakes the poll
 * through the pipe and the workers through the condition variable.
 */
#include "server/http.h"

#include <QFile>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <charconv>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kzq {

namespace {

// The steady clock, so that deadlines are not moved by changes to the wall clock.
qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// For a family other than IPv4 or IPv6 the buffer stays zeroed and the text is empty.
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

// Sends what the socket takes until the deadline; false when the peer went away, the time ran out or the server
// stops (a client that does not read its answer never holds the stop).
bool sendAll(int fd, const char *data, qsizetype size, qint64 deadlineMs, const std::atomic<bool> &stopping)
{
    qsizetype done = 0;
    while (done < size) {
        if (stopping)
            return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE.
        const ssize_t n = ::send(fd, data + done, size_t(size - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Sockets are non-blocking (accept4 with SOCK_NONBLOCK), so a full send buffer shows as
        // EAGAIN; each poll waits at most 200 ms, so the stop flag is looked at again that often:
        // with 1500 ms left the poll waits 200.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const qint64 left = deadlineMs - nowMs();
            if (left <= 0)
                return false;
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, int(qMin<qint64>(left, 200)));
            continue;
        }
        // A zero return or any other error means the peer cannot take the rest.
        return false;
    }
    return true;
}

// 404 gives "HTTP/1.1 404 Not Found\r\n".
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

// parseHead stores header names lower-cased, so the name must be lower-case; the first header of
// that name wins, and an absent header and an empty one both give an empty value.
QByteArray HttpRequest::header(const char *name) const
{
    for (const auto &h : headers)
        if (h.first == name)
            return h.second;
    return {};
}

struct HttpServer::Conn
{
    int fd = -1;
    QString peer;
    QByteArray buffer; // the head while it is read, then the body when it stays in memory
    // Set once parseHead has accepted the head; from then on buffer holds only body bytes.
    bool headDone = false;
    HttpRequest request;
    // Body bytes stored so far; readSome never asks for more than contentLength minus this.
    qint64 bodyRead = 0;
    std::unique_ptr<QFile> file;
    qint64 headDeadline = 0;
    // Grows in parseHead by an allowance for the declared body length.
    qint64 requestDeadline = 0;
    // For the idle limit: a connection silent for idleSeconds is timed out.
    qint64 lastRead = 0;
    // Answered early: what the client still sends is read and dropped for a moment, so that it sees the answer
    // instead of a reset connection.
    bool draining = false;
    qint64 drainDeadline = 0;
    qint64 drained = 0;
};

HttpServer::HttpServer(const HttpLimits &limits, Admit admit, Handle handle, NewTempFile newTemp,
                       ReleaseTempFile release)
    : m_limits(limits), m_admit(std::move(admit)), m_handle(std::move(handle)), m_newTemp(std::move(newTemp)),
      m_releaseTemp(std::move(release))
{
    // The wake channel: stop writes a byte so the poll in run returns at once; both ends are
    // non-blocking so that stop's write never blocks on a full pipe and run can read it empty.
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
    // With AF_UNSPEC the first resolved address that both binds and listens is used; an empty
    // address with AI_PASSIVE is the wildcard address.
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
    // Read back from the socket, so that binding port 0 records the port the system picked.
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
    // Set before the wake byte, so that run sees it as soon as its poll returns.
    m_stopping = true;
    const char b = 1;
    [[maybe_unused]] const auto n = ::write(m_wake[1], &b, 1);
    m_jobCv.notify_all();
}

// The counterpart of the counting in acceptAll; a peer's entry is erased at zero so the map holds
// only peers with open connections.
void HttpServer::closeConn(int fd, const QString &peer)
{
    ::close(fd);
    std::lock_guard g(m_peerMutex);
    --m_open;
    auto it = m_perPeer.find(peer);
    if (it != m_perPeer.end() && --it->second <= 0)
        m_perPeer.erase(it);
}

// Does not close: the connection is marked draining and stays in m_reading until the client stops
// sending or the drain deadline passes.
void HttpServer::refuse(Conn &c, int status, const char *text)
{
    QByteArray out = statusLine(status);
    out += "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(qstrlen(text)) +
           "\r\nConnection: close\r\n\r\n" + text;
    // Best effort and never a wait: the socket buffer takes a short answer at once.
    [[maybe_unused]] const auto n = ::send(c.fd, out.constData(), size_t(out.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(c.fd, SHUT_WR);
    c.draining = true;
    c.drainDeadline = nowMs() + 2000;
}

void HttpServer::acceptAll()
{
    // Accepts until accept4 fails, since one readable event on the listening socket may stand for
    // several waiting clients.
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
            // Counted even when refused, so that the decrement in closeConn balances: with
            // maxConnectionsPerPeer 4, a fifth connection finds count 4, gets 503, raises it to 5,
            // and closeConn brings it back to 4.
            int &count = m_perPeer[peer];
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
        c->request.peer = peer;
        const qint64 now = nowMs();
        c->headDeadline = now + qint64(m_limits.headerSeconds) * 1000;
        c->requestDeadline = now + qint64(m_limits.requestSeconds) * 1000;
        c->lastRead = now;
        // A refused connection gets its 503 best effort and is closed at once, without draining.
        if (status) {
            refuse(*c, status, "Demasiadas ligações");
            closeConn(fd, peer);
            delete c;
            continue;
        }
        m_reading[fd] = c;
    }
}

// Called only once the buffer holds "\r\n\r\n"; false when the connection was refused or answered
// early (it is then draining), true when reading of the body begins.
bool HttpServer::parseHead(Conn &c)
{
    const qsizetype end = c.buffer.indexOf("\r\n\r\n");
    const QByteArrayView head = QByteArrayView(c.buffer).first(end);
    qsizetype pos = head.indexOf("\r\n");
    const QByteArrayView line = pos < 0 ? head : head.first(pos);
    // For "POST /soap HTTP/1.1", sp1 is 4 and sp2 is 10, giving the method "POST" and the target
    // "/soap".
    const qsizetype sp1 = line.indexOf(' ');
    const qsizetype sp2 = line.lastIndexOf(' ');
    if (sp1 <= 0 || sp2 <= sp1 || !line.sliced(sp2 + 1).startsWith("HTTP/1.")) {
        refuse(c, 400, "Bad request");
        return false;
    }
    c.request.method = line.first(sp1).toByteArray();
    QByteArray target = line.sliced(sp1 + 1, sp2 - sp1 - 1).toByteArray();
    // The query string is dropped; handlers see only the path.
    if (const qsizetype q = target.indexOf('?'); q >= 0)
        target.truncate(q);
    c.request.path = target;
    while (pos >= 0) {
        const qsizetype start = pos + 2;
        pos = head.indexOf("\r\n", start);
        const QByteArrayView h = pos < 0 ? head.sliced(start) : head.sliced(start, pos - start);
        const qsizetype colon = h.indexOf(':');
        if (colon <= 0) {
            refuse(c, 400, "Bad request");
            return false;
        }
        c.request.headers.append(
            {h.first(colon).trimmed().toByteArray().toLower(), h.sliced(colon + 1).trimmed().toByteArray()});
        // More than 100 header lines are refused with 431.
        if (c.request.headers.size() > 100) {
            refuse(c, 431, "Too many headers");
            return false;
        }
    }
    // Only bodies framed by Content-Length are read; any Transfer-Encoding is refused.
    if (!c.request.header("transfer-encoding").isEmpty()) {
        refuse(c, 501, "Transfer-Encoding not supported");
        return false;
    }
    qint64 length = 0;
    int lengths = 0;
    for (const auto &h : c.request.headers)
        if (h.first == "content-length") {
            ++lengths;
            // The whole value must be decimal digits: "12abc" or "+5" is refused, and so is a
            // second Content-Length line even with an equal value.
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
    // Other methods without a length have a body of zero bytes.
    if (c.request.method == "POST" && lengths == 0) {
        refuse(c, 411, "Length required");
        return false;
    }
    c.request.contentLength = length;

    // The admission sees the method, path, headers and length before any body byte is taken.
    Admission a = m_admit(c.request);
    if (a.reply) {
        // Answered from the headers: the body is never read.
        QByteArray out = statusLine(a.reply->status) + "Content-Type: " + a.reply->contentType +
                         "\r\nContent-Length: " + QByteArray::number(a.reply->body.size()) +
                         "\r\nConnection: close\r\n\r\n" + a.reply->body;
        if (a.reply->status == 413)
            ++m_counters.tooLarge;
        [[maybe_unused]] const auto n = ::send(c.fd, out.constData(), size_t(out.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(c.fd, SHUT_WR);
        c.draining = true;
        c.drainDeadline = nowMs() + 2000;
        return false;
    }
    if (length > a.maxBody) {
        ++m_counters.tooLarge;
        refuse(c, 413, "Request too large");
        return false;
    }
    // Bytes that arrived in the same reads as the head are the start of the body.
    QByteArray rest = c.buffer.mid(end + 4);
    c.buffer.clear();
    c.headDone = true;
    // Example: a length of 1 000 000 at minBodyBytesPerSecond 10 000 adds 100 000 ms; qMax keeps a
    // zero setting from dividing by zero.
    c.requestDeadline += length / qMax<qint64>(1, m_limits.minBodyBytesPerSecond) * 1000;
    if (a.toFile) {
        c.request.bodyFile = m_newTemp();
        c.file = std::make_unique<QFile>(c.request.bodyFile);
        // A temporary file that cannot be opened is released at once, so run's cleanup finds no
        // file name left.
        if (!c.file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_releaseTemp(c.request.bodyFile);
            c.request.bodyFile.clear();
            refuse(c, 500, "Internal error");
            return false;
        }
    } else {
        c.buffer.reserve(qsizetype(length));
    }
    // Sent best effort, without waiting, before any body byte is read.
    if (c.request.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0) {
        const QByteArray cont = "HTTP/1.1 100 Continue\r\n\r\n";
        [[maybe_unused]] const auto n = ::send(c.fd, cont.constData(), size_t(cont.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    if (!rest.isEmpty()) {
        // Capped at the declared length: bytes past the body are dropped.
        const qint64 take = qMin<qint64>(rest.size(), length);
        if (c.file)
            c.file->write(rest.constData(), take);
        else
            c.buffer.append(rest.constData(), take);
        c.bodyRead = take;
    }
    return true;
}

// Reads what is there; false when the connection is done with (closed, refused or handed to a worker).
bool HttpServer::readSome(Conn &c)
{
    // 64 KiB on the stack, reused for every read of this call.
    char chunk[65536];
    for (;;) {
        // Draining reads and drops; past 32 MiB, or when the peer closes, the connection is done;
        // EAGAIN keeps it waiting for its deadline.
        if (c.draining) {
            const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                c.drained += n;
                if (c.drained > 32 * 1024 * 1024)
                    return false;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        // Capped so that recv never takes bytes beyond the declared body.
        qsizetype want = sizeof chunk;
        if (c.headDone)
            want = qMin<qint64>(want, c.request.contentLength - c.bodyRead);
        // The body is complete (at once when the length is zero): the request goes to a worker.
        if (c.headDone && want == 0) {
            dispatch(c);
            return false;
        }
        const ssize_t n = ::recv(c.fd, chunk, size_t(want), 0);
        if (n == 0)
            return false; // the peer closed before its request was complete
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        c.lastRead = nowMs();
        if (!c.headDone) {
            // Searching from three bytes back finds a terminator split across two reads, such as
            // "\r\n\r" ending the last chunk.
            const qsizetype from = qMax<qsizetype>(0, c.buffer.size() - 3);
            c.buffer.append(chunk, n);
            if (c.buffer.indexOf("\r\n\r\n", from) < 0) {
                if (c.buffer.size() > m_limits.maxHeaderBytes) {
                    refuse(c, 431, "Request header too large");
                    continue;
                }
                continue;
            }
            // A refusal in parseHead leaves the connection draining, so the loop goes on and drops
            // what follows.
            if (!parseHead(c) && !c.draining)
                return false;
            continue;
        }
        if (c.file) {
            // A short write to the body's file is refused with 500 and the connection drains.
            if (c.file->write(chunk, n) != n) {
                refuse(c, 500, "Internal error");
                continue;
            }
        } else {
            c.buffer.append(chunk, n);
        }
        c.bodyRead += n;
    }
}

void HttpServer::dispatch(Conn &c)
{
    if (c.file) {
        c.file->close();
        c.file.reset();
    } else {
        // An in-memory body is moved into the request; the file case already has it on disk.
        c.request.body = std::move(c.buffer);
    }
    {
        std::lock_guard g(m_jobMutex);
        m_jobs.push_back(Job{c.fd, std::move(c.request)});
    }
    m_jobCv.notify_one();
    // run's cleanup checks fd >= 0, so it neither closes this socket nor releases the body's file.
    c.fd = -1; // now the worker's
}

void HttpServer::run()
{
    if (m_listen < 0)
        throw std::runtime_error("not bound");
    // Workers start only once the socket is bound.
    for (int i = 0; i < m_limits.workers; ++i)
        m_workers.emplace_back([this] { worker(); });

    std::vector<pollfd> fds;
    std::vector<int> done;
    while (!m_stopping) {
        fds.clear();
        // Index 0 is the wake pipe and 1 the listening socket; connections follow from index 2.
        fds.push_back({m_wake[0], POLLIN, 0});
        fds.push_back({m_listen, POLLIN, 0});
        for (const auto &[fd, c] : m_reading)
            fds.push_back({fd, POLLIN, 0});
        // The 250 ms timeout makes the deadlines below checked at least that often without any
        // traffic.
        const int rc = ::poll(fds.data(), nfds_t(fds.size()), 250);
        if (m_stopping)
            break;
        if (rc < 0 && errno != EINTR)
            break;
        // Connections accepted here are not in fds yet and are first polled next round.
        if (fds[1].revents & POLLIN)
            acceptAll();
        done.clear();
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            Conn &c = *m_reading.at(fds[i].fd);
            if (!readSome(c))
                done.push_back(fds[i].fd);
        }
        // Deadlines: the head, the whole request, silence.
        const qint64 now = nowMs();
        for (const auto &[fd, c] : m_reading) {
            // Connections already finished this round are not checked again.
            if (std::find(done.begin(), done.end(), fd) != done.end())
                continue;
            if (c->draining) {
                if (now > c->drainDeadline)
                    done.push_back(fd);
                continue;
            }
            // A head not complete by headDeadline, a request past its deadline, or idleSeconds of
            // silence.
            const bool late = (!c->headDone && now > c->headDeadline) || now > c->requestDeadline ||
                              now - c->lastRead > qint64(m_limits.idleSeconds) * 1000;
            if (late) {
                ++m_counters.timedOut;
                // The 408 is sent best effort and the connection closed this same round, without
                // draining.
                refuse(*c, 408, "Request timeout");
                done.push_back(fd);
            }
        }
        for (int fd : done) {
            Conn *c = m_reading.at(fd);
            m_reading.erase(fd);
            // Dispatched connections skip this; their socket and body file belong to a worker now.
            if (c->fd >= 0) {
                if (c->file)
                    c->file.reset();
                if (!c->request.bodyFile.isEmpty())
                    m_releaseTemp(c->request.bodyFile);
                closeConn(c->fd, c->peer);
            }
            delete c;
        }
        // Emptied so that the pipe does not stay readable and spin the poll.
        if (fds[0].revents & POLLIN) {
            char buf[64];
            while (::read(m_wake[0], buf, sizeof buf) > 0) {
            }
        }
    }
    // Stopping: the listening socket goes first, so that a client connecting now is refused at once instead of
    // waiting in the backlog for its time-out; the requests still being read are dropped; the workers finish what
    // they hold.
    ::close(m_listen);
    m_listen = -1;
    for (auto &[fd, c] : m_reading) {
        c->file.reset();
        if (!c->request.bodyFile.isEmpty())
            m_releaseTemp(c->request.bodyFile);
        closeConn(c->fd, c->peer);
        delete c;
    }
    m_reading.clear();
    m_jobCv.notify_all();
    for (std::thread &t : m_workers)
        t.join();
    m_workers.clear();
    // Jobs never taken by a worker get no answer: their files are released and sockets closed.
    std::lock_guard g(m_jobMutex);
    for (Job &j : m_jobs) {
        if (!j.request.bodyFile.isEmpty())
            m_releaseTemp(j.request.bodyFile);
        closeConn(j.fd, j.request.peer);
    }
    m_jobs.clear();
}

// The whole body is held in memory; the head and body go out with the same deadline, and the write
// side is shut after.
void HttpServer::answer(int fd, const HttpReply &r, qint64 deadlineMs)
{
    QByteArray head = statusLine(r.status);
    head += "Content-Type: " + r.contentType + "\r\nContent-Length: " + QByteArray::number(r.body.size()) +
            "\r\nConnection: close\r\n";
    for (const QByteArray &h : r.headers)
        head += h + "\r\n";
    head += "\r\n";
    // The body is sent only when the head went out whole.
    if (sendAll(fd, head.constData(), head.size(), deadlineMs, m_stopping))
        sendAll(fd, r.body.constData(), r.body.size(), deadlineMs, m_stopping);
    ::shutdown(fd, SHUT_WR);
}

void HttpServer::worker()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_jobMutex);
            // Returns on stop even with jobs queued; run releases and closes those.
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
            // Any exception from the handler becomes a plain 500.
            reply = HttpReply{500, "text/plain; charset=utf-8", "Internal error", {}};
        }
        // The body's file goes before the answer: a client that has its answer finds nothing of its request left.
        if (!job.request.bodyFile.isEmpty())
            m_releaseTemp(job.request.bodyFile);
        // Example: writeSeconds 10 and a body of 2 000 000 bytes at minBodyBytesPerSecond 100 000
        // give 10 000 + 20 000 = 30 000 ms.
        const qint64 deadline = nowMs() + qint64(m_limits.writeSeconds) * 1000 +
                                reply.body.size() / qMax<qint64>(1, m_limits.minBodyBytesPerSecond) * 1000;
        answer(job.fd, reply, deadline);
        // Called from the worker thread; m_peerMutex guards the counts shared with the I/O thread.
        closeConn(job.fd, job.request.peer);
    }
}

} // namespace kzq
