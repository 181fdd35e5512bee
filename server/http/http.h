#pragma once
// The HTTP/1.1 side of the server on POSIX sockets. One thread reads every connection without blocking and with
// deadlines (headers, whole request, silence between bytes), so a slow or silent client costs a socket and a
// buffer, never a worker; only complete requests reach the workers. The same thread sends their answers, with a
// deadline of their own: a worker hands its answer over and takes the next request, so a client that reads slowly
// or not at all holds no worker either, and an answer sent from a file holds one block of it at a time. Limits
// are checked while reading: the header size, the caps of connections per peer and in all, and the body size that
// the admission callback allows for the request's path and content type, before a byte of the body is read
// (chunked bodies: before each chunk, on the decoded bytes). HTTP/1.1 connections stay open between requests for
// a short idle time, counted in the caps while they wait; they close on "Connection: close", on HTTP/1.0 without
// keep-alive, after an answer of the HTTP layer's own refusals (any status but 2xx and a SOAP fault) and when the
// server stops. A request target in absolute form ("http://host:port/path") is served as its path, its authority
// standing for the Host header; "Expect: 100-continue" gets its interim answer from HTTP/1.1 requests only.
#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kzq {

struct HttpLimits
{
    int headerSeconds = 10;               // the request line and the headers
    int requestSeconds = 30;              // the whole request, plus the allowance below for its body
    qint64 minBodyBytesPerSecond = 16384; // a body of N bytes gets N / this many seconds more
    int idleSeconds = 30;                 // silence between two reads of one request
    qint64 keepAliveMs = 75000;           // an open connection's wait for its next request
    int writeSeconds = 60;                // the answer, plus the same allowance per byte; and no stall longer than
                                          // idleSeconds
    int maxConnections = 512;             // open at once, in all
    int maxConnectionsPerPeer = 64;
    int backlog = 1024;
    int workers = 64; // more than the hashing pool can hold, so sign-ins never take every worker
    qsizetype maxHeaderBytes = 16 * 1024;
};

// A file an answer is sent from, read a block at a time as the socket takes it, so that an answer waiting for its
// reader never holds the file in memory. It stays readable when its name is removed or replaced meanwhile.
class OpenFile
{
public:
    // nullptr when the file cannot be opened.
    static std::shared_ptr<const OpenFile> open(const QString &path);
    ~OpenFile();
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    qint64 size() const { return m_size; }
    // Up to size bytes from offset: how many were read (0 past the end), -1 on a failure.
    qint64 read(qint64 offset, char *into, qint64 size) const;
    // Whether the text occurs in the file (read a block at a time).
    bool contains(QByteArrayView text) const;

private:
    OpenFile(int fd, qint64 size) : m_fd(fd), m_size(size) {}
    int m_fd;
    qint64 m_size;
};

struct HttpReply
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<QByteArray> headers; // extra header lines ("Set-Cookie: ...")
    // Sent after the body, then the tail: a file read as it goes out (a download).
    std::shared_ptr<const OpenFile> file = {};
    QByteArray tail = {};

    qint64 length() const { return body.size() + (file ? file->size() : 0) + tail.size(); }
};

struct HttpRequest
{
    QByteArray method;
    QByteArray path;
    QList<std::pair<QByteArray, QByteArray>> headers; // names in lower case
    QString peer;                                     // the socket's peer address
    qint64 contentLength = 0; // the body's size: announced, or decoded once a chunked body is complete
    bool chunked = false;     // Transfer-Encoding: chunked (the size is unknown at admission)
    QByteArray body;          // the body, unless it went to a file
    QString bodyFile;         // a temporary file that holds the body (large bodies); removed after the answer

    // The first header of that (lower-case) name; empty when missing.
    QByteArray header(const char *name) const;
    // Every line of that name, in order, as one comma-separated list (how lines of a list header combine).
    QByteArray headerList(const char *name) const;
};

// What the admission callback decides once the headers are in: an answer now (the body is never read), or the
// largest body allowed and whether it goes to a temporary file.
struct Admission
{
    std::optional<HttpReply> reply;
    qint64 maxBody = 0;
    bool toFile = false;
    std::optional<HttpReply> tooLarge = {};  // the answer to a body past maxBody; a plain 413 when none
    std::optional<HttpReply> notStored = {}; // the answer when a body for a file cannot be written whole; else 500
};

class HttpServer
{
public:
    using Admit = std::function<Admission(const HttpRequest &head)>;
    using Handle = std::function<HttpReply(HttpRequest &request)>;
    // Temporary files for bodies: makes a new one (answers its path) and releases it when done.
    using NewTempFile = std::function<QString()>;
    using ReleaseTempFile = std::function<void(const QString &)>;

    HttpServer(const HttpLimits &limits, Admit admit, Handle handle, NewTempFile newTemp, ReleaseTempFile release);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds and listens; port 0 picks a free port. Throws std::runtime_error.
    void bind(const QString &address, int port);
    int port() const { return m_port; }
    QString boundAddress() const { return m_address; }
    // Serves on the calling thread until stop(); the workers run on threads of their own.
    void run();
    // Ends run(): no new connection, the requests being read are dropped, those being answered finish.
    void stop();

    struct Counters
    {
        std::atomic<qint64> refusedPerPeer{0};
        std::atomic<qint64> refusedTotal{0};
        std::atomic<qint64> timedOut{0};
        std::atomic<qint64> tooLarge{0};
        std::atomic<qint64> accepted{0};     // connections taken in (refused ones not counted)
        std::atomic<qint64> requests{0};     // complete requests handed to the workers
        std::atomic<qint64> sending{0};      // answers handed over by the workers and not yet taken by their readers
        std::atomic<qint64> sendTimedOut{0}; // answers dropped at their deadline (the connection closed)
        std::atomic<qint64> closed{0};       // connections closed, by either side, counted once gone
    };
    const Counters &counters() const { return m_counters; }

private:
    struct Conn;
    enum class Step {
        More,       // waits for more bytes
        Dispatched, // a complete request went to a worker
        Refused,    // answered early; what the client still sends is drained
    };
    // An answer from a worker, for the I/O thread to send.
    struct Outgoing
    {
        int fd;
        bool keep;       // the connection stays open after it
        QByteArray head; // the status line and the headers, and the body when it is short
        HttpReply reply;
    };
    void acceptAll();
    bool readSome(Conn &c);
    Step consume(Conn &c);
    bool admitHead(Conn &c);
    bool appendBody(Conn &c, QByteArrayView data);
    void startRequest(Conn &c, qint64 now);
    void refuse(Conn &c, int status, const char *text);
    void refuseTooLarge(Conn &c);
    void refuseNotStored(Conn &c);
    void sendEarly(Conn &c, const HttpReply &reply);
    void closeConn(Conn *c);
    // Hands a whole request to the workers; false when its body file did not take it whole (then refused).
    bool dispatch(Conn &c);
    void startSending(Outgoing &out);
    bool writeSome(Conn &c); // false when the connection is done with and must be closed
    void worker();
    Outgoing answer(int fd, HttpReply reply, bool keep, bool http10) const;

    HttpLimits m_limits;
    Admit m_admit;
    Handle m_handle;
    NewTempFile m_newTemp;
    ReleaseTempFile m_releaseTemp;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    QString m_address;
    std::atomic<bool> m_stopping{false};
    Counters m_counters;

    std::map<int, Conn *> m_conns; // every open connection; owned by the I/O thread

    // The answers of the workers, handed to the I/O thread.
    std::mutex m_backMutex;
    std::vector<Outgoing> m_back;

    std::mutex m_peerMutex;
    std::map<QString, int> m_perPeer;
    int m_open = 0;

    struct Job
    {
        int fd;
        HttpRequest request;
        bool keepAlive; // the client keeps the connection
        bool http10;
    };
    std::mutex m_jobMutex;
    std::condition_variable m_jobCv;
    std::deque<Job> m_jobs;
    std::vector<std::thread> m_workers;
};

// Reason phrases of the statuses the server answers.
const char *httpReason(int status);

} // namespace kzq
