#pragma once
// A loopback TCP relay in front of a server, playing a slow line on demand: requests go through at once, and the
// next answer can be held in the relay until the test lets it go, so that the program waits for a call for as long
// as the test needs (no sleeps, no guess of how long anything takes).
//
//     HoldRelay relay(serverPort);
//     relay.holdNextAnswer();      // the next answer that arrives is kept
//     ... once relay.holding(): the program is waiting for it ...
//     relay.release();
#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class HoldRelay
{
public:
    explicit HoldRelay(int targetPort) : m_target(targetPort)
    {
        m_listen = tvtest::listenOnLoopback(16, m_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
    ~HoldRelay()
    {
        {
            std::lock_guard g(m_mutex);
            m_stop = true;
            m_armed = false;
        }
        m_released.notify_all();
        ::shutdown(m_listen, SHUT_RDWR);
        m_acceptor.join();
        ::close(m_listen);
        for (auto &t : m_pipes)
            t.join();
    }
    HoldRelay(const HoldRelay &) = delete;
    HoldRelay &operator=(const HoldRelay &) = delete;

    int port() const { return m_port; }
    void holdNextAnswer()
    {
        std::lock_guard g(m_mutex);
        m_armed = true;
    }
    // An answer has come from the server and is kept: the program is waiting for it.
    bool holding() const { return m_holding; }
    // Waits (up to `ms`) until an answer is held.
    bool waitUntilHolding(int ms) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!m_holding && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return m_holding;
    }
    void release()
    {
        {
            std::lock_guard g(m_mutex);
            m_armed = false;
            ++m_releases;
        }
        m_released.notify_all();
    }

private:
    void acceptLoop()
    {
        for (;;) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in to = tvtest::loopback(m_target);
            if (::connect(server, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            int one = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::lock_guard g(m_mutex);
            if (m_stop) {
                ::close(client);
                ::close(server);
                return;
            }
            m_pipes.emplace_back([this, client, server] { pump(client, server); });
        }
    }

    static bool sendAll(int fd, const char *data, size_t size)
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

    // Both directions of one connection; an answer's first bytes wait here while the relay is armed.
    void pump(int client, int server)
    {
        char buf[65536];
        for (;;) {
            pollfd pf[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(pf, 2, 50) < 0)
                break;
            {
                std::lock_guard g(m_mutex);
                if (m_stop)
                    break;
            }
            if (pf[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0 || !sendAll(server, buf, size_t(n)))
                    break;
            }
            if (pf[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(server, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                {
                    std::unique_lock lock(m_mutex);
                    if (m_armed) {
                        m_armed = false;
                        const int release = m_releases;
                        m_holding = true;
                        m_released.wait(lock, [&] { return m_stop || m_releases != release; });
                        m_holding = false;
                    }
                }
                if (!sendAll(client, buf, size_t(n)))
                    break;
            }
        }
        ::close(client);
        ::close(server);
    }

    int m_target;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_acceptor;
    std::vector<std::thread> m_pipes;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_stop = false;
    bool m_armed = false;
    int m_releases = 0;
    std::atomic<bool> m_holding = false;
};
