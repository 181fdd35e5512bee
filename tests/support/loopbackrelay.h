#pragma once
// What the tests' relays share: a listener on a loopback port of its own whose every connection is served on a thread
// of its own, and a gate that holds one answer until the test lets it go (no sleeps, no guess of how long anything
// takes).
//
//     class MyRelay {
//         ...
//         ~MyRelay() { m_gate.open(); m_acceptor.stop(); }   // before the members the connections use go
//         tvtest::AnswerGate m_gate;
//         tvtest::LoopbackAcceptor m_acceptor{[this](int client) { serve(client); }};
//     };
#include "tests/support/loopback.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tvtest {

// Sends the whole buffer; false when the peer has gone.
inline bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Holds the next answer on demand, where the relay calls pass(), until release() (or open(), at the relay's end).
class AnswerGate
{
public:
    void holdNext()
    {
        std::lock_guard g(m_mutex);
        m_armed = true;
    }
    // An answer is kept: the program is waiting for it.
    bool holding() const { return m_holding; }
    void release()
    {
        {
            std::lock_guard g(m_mutex);
            m_armed = false;
            ++m_releases;
        }
        m_changed.notify_all();
    }
    // Lets every answer through from now on, the held one too.
    void open()
    {
        {
            std::lock_guard g(m_mutex);
            m_open = true;
            m_armed = false;
        }
        m_changed.notify_all();
    }
    // Called with an answer in hand: returns at once unless the gate was armed for it.
    void pass()
    {
        std::unique_lock lock(m_mutex);
        if (!m_armed)
            return;
        m_armed = false;
        const int releases = m_releases;
        m_holding = true;
        m_changed.wait(lock, [&] { return m_open || m_releases != releases; });
        m_holding = false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_open = false;
    int m_releases = 0;
    std::atomic<bool> m_holding = false;
};

// Accepts connections on a free loopback port and hands each to `serve` on a thread of its own; the connection is
// closed when `serve` returns. stop() (also at destruction) ends the listener and waits for every connection: a
// serving loop looks at stopped() between its reads.
class LoopbackAcceptor
{
public:
    explicit LoopbackAcceptor(std::function<void(int client)> serve, int backlog = 16) : m_serve(std::move(serve))
    {
        m_listen = listenOnLoopback(backlog, m_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
    ~LoopbackAcceptor() { stop(); }
    LoopbackAcceptor(const LoopbackAcceptor &) = delete;
    LoopbackAcceptor &operator=(const LoopbackAcceptor &) = delete;

    int port() const { return m_port; }
    bool stopped() const { return m_stop; }
    void stop()
    {
        if (m_stop.exchange(true))
            return;
        ::shutdown(m_listen, SHUT_RDWR);
        m_acceptor.join();
        ::close(m_listen);
        std::lock_guard g(m_mutex);
        for (std::thread &t : m_connections)
            t.join();
    }

private:
    void acceptLoop()
    {
        for (;;) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            std::lock_guard g(m_mutex);
            if (m_stop) {
                ::close(client);
                return;
            }
            m_connections.emplace_back([this, client] {
                m_serve(client);
                ::close(client);
            });
        }
    }

    std::function<void(int)> m_serve;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_connections;
};

} // namespace tvtest
