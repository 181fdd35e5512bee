/*
 * Runs an httplib server on a free loopback port in a background thread, and each POST or GET is
 * copied into a RecordedRequest, appended to m_requests under m_mutex and answered with the Reply
 * of the handler the test last set. Tests read what arrived through requests(), last() and
 * clear(), which take the same mutex. A handler from silent() blocks until the destructor calls
 * release(), which runs before stop() so that a parked handler can return and the server thread
 * can be joined.
 */
#pragma once
// A small HTTP server on an ephemeral loopback port for the SOAP tests: each request is recorded and answered by
// a handler the test sets.
#include <httplib.h>

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tvtest {

struct RecordedRequest
{
    std::string method;
    std::string path;
    std::string contentType;
    std::string soapAction;
    std::string body;
};

struct Reply
{
    int status = 200;
    std::string contentType = "text/xml; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

class TestServer
{
public:
    using Handler = std::function<Reply(const RecordedRequest &)>;

    TestServer()
    {
        auto serve = [this](const httplib::Request &req, httplib::Response &res) {
            // The handler is copied under the lock and called outside it, so a slow or silent
            // handler does not stop later requests from being recorded and does not block
            // setHandler.
            RecordedRequest r{req.method, req.path, req.get_header_value("Content-Type"),
                              req.get_header_value("SOAPAction"), req.body};
            Handler h;
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(r);
                h = m_handler;
            }
            // With no handler set, the answer is a default Reply: status 200, text/xml in UTF-8
            // and an empty body.
            Reply reply = h ? h(r) : Reply{};
            res.status = reply.status;
            for (const auto &[k, v] : reply.headers)
                res.set_header(k, v);
            res.set_content(reply.body, reply.contentType);
        };
        // The one-second keep-alive and read timeouts limit how long the server waits on an idle
        // connection, so stop() in the destructor is not held up.
        m_server.set_keep_alive_timeout(1); // quick shutdown after a silent handler
        m_server.set_read_timeout(1, 0);
        m_server.Post(".*", serve);
        m_server.Get(".*", serve);
        // Binding with no port given lets the system choose a free one. The wait loop below means
        // a request sent right after construction finds the server already listening.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ~TestServer()
    {
        release();
        m_server.stop();
        m_thread.join();
    }

    int port() const { return m_port; }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QString url(const QString &path = QStringLiteral("/soap")) const { return base() + path; }

    void setHandler(Handler h)
    {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(h);
    }

    std::vector<RecordedRequest> requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    // Returns a default-constructed RecordedRequest when nothing has arrived yet.
    RecordedRequest last()
    {
        std::lock_guard lock(m_mutex);
        return m_requests.empty() ? RecordedRequest{} : m_requests.back();
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_requests.clear();
    }

    // A handler that never answers until the server goes away (for time-outs).
    Handler silent()
    {
        // Waits under m_waitMutex and not m_mutex, so a parked handler does not block the
        // recording of other requests.
        return [this](const RecordedRequest &) {
            std::unique_lock lock(m_waitMutex);
            m_wait.wait(lock, [this] { return m_released; });
            return Reply{};
        };
    }

private:
    void release()
    {
        std::lock_guard lock(m_waitMutex);
        m_released = true;
        m_wait.notify_all();
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    Handler m_handler;
    std::vector<RecordedRequest> m_requests;
    std::mutex m_waitMutex;
    std::condition_variable m_wait;
    bool m_released = false;
};

// Both conversions copy with an explicit size, so zero bytes inside binary bodies survive;
// building from a bare char pointer would stop at the first zero.
inline std::string toStd(const QByteArray &b)
{
    return std::string(b.constData(), size_t(b.size()));
}
inline QByteArray fromStd(const std::string &s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

} // namespace tvtest
