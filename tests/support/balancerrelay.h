#pragma once
// A load balancer in front of a server, on a loopback port of its own: each request goes to the server and its
// answer comes back whole with the balancer's affinity cookie added, as a balancer adds it to every answer it
// passes, failures included; the Cookie line of every request is recorded. On demand it answers the next request
// itself with a failure of its own (an error page of its own, a 502 as when the server is down), the cookie set on
// that answer too, or it holds the next answer until the test lets it go (no sleeps, no guess of how long anything
// takes).
//
//     BalancerRelay relay(serverPort, "LB=node1; Path=/");
//     relay.setCookie("LB=node2; Path=/");  // set on the answers from now on
//     relay.failNextWith(502);              // the next request is answered by the balancer
//     relay.holdNextAnswer();               // the next answer is kept ...
//     ... once relay.holding(): the program is waiting for it ...
//     relay.release();
//     relay.cookieLines();                  // the Cookie line of every request, in order ("" for none)
//
// One request per connection: every answer ends its connection ("Connection: close"), so each answer is read whole
// from the server before it is passed on.
#include "tests/support/loopbackrelay.h"

#include <QByteArray>
#include <QList>

#include <mutex>
#include <poll.h>

class BalancerRelay
{
public:
    BalancerRelay(int targetPort, QByteArray setCookie) : m_target(targetPort), m_cookie(std::move(setCookie)) {}
    ~BalancerRelay()
    {
        m_gate.open();
        m_acceptor.stop();
    }
    BalancerRelay(const BalancerRelay &) = delete;
    BalancerRelay &operator=(const BalancerRelay &) = delete;

    int port() const { return m_acceptor.port(); }
    QByteArray baseUrl() const { return "http://127.0.0.1:" + QByteArray::number(port()); }

    // The Set-Cookie value added to the answers from now on.
    void setCookie(QByteArray value)
    {
        std::lock_guard g(m_mutex);
        m_cookie = std::move(value);
    }
    // The next request is answered by the balancer itself with this status and an HTML page, the server untouched.
    void failNextWith(int status)
    {
        std::lock_guard g(m_mutex);
        m_failStatus = status;
    }
    void holdNextAnswer() { m_gate.holdNext(); }
    // An answer is kept: the program is waiting for it.
    bool holding() const { return m_gate.holding(); }
    void release() { m_gate.release(); }
    QList<QByteArray> cookieLines() const
    {
        std::lock_guard g(m_mutex);
        return m_cookieLines;
    }

private:
    // Reads from fd into `in` until `complete` holds, the peer ends or the relay stops; whether it holds.
    template <typename Complete> bool readUntil(int fd, QByteArray &in, Complete complete)
    {
        char buf[65536];
        while (!complete()) {
            pollfd pf{fd, POLLIN, 0};
            if (::poll(&pf, 1, 50) < 0 || m_acceptor.stopped())
                return false;
            if (!(pf.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return complete();
            in.append(buf, n);
        }
        return true;
    }

    static bool sendAll(int fd, const QByteArray &data)
    {
        return tvtest::sendAll(fd, data.constData(), size_t(data.size()));
    }

    // The head's lines without their ends, the request line first.
    static QList<QByteArray> headLines(const QByteArray &head)
    {
        QList<QByteArray> lines;
        for (QByteArray line : head.split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            lines.append(line);
        }
        return lines;
    }

    void serve(int client)
    {
        // The request, whole: its head and the body its Content-Length gives.
        QByteArray in;
        qsizetype headEnd = -1;
        qsizetype length = -1;
        const bool whole = readUntil(client, in, [&] {
            if (headEnd < 0) {
                headEnd = in.indexOf("\r\n\r\n");
                if (headEnd < 0)
                    return false;
                length = 0;
                for (const QByteArray &line : headLines(in.left(headEnd)))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
            }
            return in.size() >= headEnd + 4 + length;
        });
        if (!whole)
            return;
        QByteArray cookieLine;
        QByteArray head;
        for (const QByteArray &line : headLines(in.left(headEnd))) {
            if (line.toLower().startsWith("cookie:"))
                cookieLine += (cookieLine.isEmpty() ? "" : "; ") + line.mid(7).trimmed();
            if (!line.toLower().startsWith("connection:"))
                head += line + "\r\n";
        }
        int failStatus = 0;
        QByteArray cookie;
        {
            std::lock_guard g(m_mutex);
            m_cookieLines.append(cookieLine);
            failStatus = m_failStatus;
            m_failStatus = 0;
            cookie = m_cookie;
        }
        QByteArray answer;
        if (failStatus) {
            const QByteArray page = "<html><body><h1>" + QByteArray::number(failStatus) + "</h1></body></html>";
            answer = "HTTP/1.1 " + QByteArray::number(failStatus) + " Failed\r\nContent-Type: text/html\r\n" +
                     "Content-Length: " + QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
        } else {
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in to = tvtest::loopback(m_target);
            if (server < 0 || ::connect(server, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0 ||
                !sendAll(server, head + "Connection: close\r\n\r\n" + in.mid(headEnd + 4))) {
                if (server >= 0)
                    ::close(server);
                return;
            }
            // Until the server ends the connection: the answer is whole.
            readUntil(server, answer, [] { return false; });
            ::close(server);
        }
        const qsizetype statusEnd = answer.indexOf("\r\n");
        if (statusEnd < 0)
            return;
        if (!cookie.isEmpty())
            answer.insert(statusEnd + 2, "Set-Cookie: " + cookie + "\r\n");
        m_gate.pass();
        sendAll(client, answer);
    }

    int m_target;
    mutable std::mutex m_mutex;
    QByteArray m_cookie;
    QList<QByteArray> m_cookieLines;
    int m_failStatus = 0;
    tvtest::AnswerGate m_gate;
    // Last, so that it starts once everything its connections use is there.
    tvtest::LoopbackAcceptor m_acceptor{[this](int client) { serve(client); }};
};
