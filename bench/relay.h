#pragma once
// A loopback TCP relay that plays a network: every byte (and the end of each stream) reaches the other side half a
// round trip after it was sent, and a new connection carries nothing until one round trip after it was opened (the
// TCP handshake a real network makes the client wait for). Bandwidth is not limited.
//
//     Relay relay(serverPort, 30);   // 30 ms round trip
//     relay.port();                  // connect here instead
#include "tests/support/loopback.h"
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class Relay
{
public:
    Relay(int targetPort, int roundTripMs) : m_target(targetPort), m_rtt(roundTripMs)
    {
        m_listen = tvtest::listenOnLoopback(64, m_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
    ~Relay()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_acceptor.join();
        ::close(m_listen);
        std::lock_guard g(m_mutex);
        for (auto &p : m_pipes)
            p->thread.join();
        for (int fd : m_sockets)
            ::close(fd);
    }
    Relay(const Relay &) = delete;
    Relay &operator=(const Relay &) = delete;

    int port() const { return m_port; }
    int connections() const { return m_connections; }

private:
    using Clock = std::chrono::steady_clock;
    struct Piece
    {
        Clock::time_point due;
        std::string bytes; // empty: the end of the stream
    };
    struct Pipe
    {
        std::thread thread;
    };

    static void noDelay(int fd)
    {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }

    void acceptLoop()
    {
        while (!m_stop) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            const auto opened = Clock::now();
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in to = tvtest::loopback(m_target);
            if (::connect(server, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            noDelay(client);
            noDelay(server);
            ++m_connections;
            const auto half = std::chrono::milliseconds(m_rtt / 2);
            std::lock_guard g(m_mutex);
            m_sockets.push_back(client);
            m_sockets.push_back(server);
            // The client's first bytes leave once the handshake is done: one round trip after it connected.
            add(client, server, opened + std::chrono::milliseconds(m_rtt), half);
            add(server, client, opened, half);
        }
    }

    void add(int from, int to, Clock::time_point openFrom, Clock::duration delay)
    {
        auto p = std::make_unique<Pipe>();
        p->thread = std::thread([=, this] { pump(from, to, openFrom, delay); });
        m_pipes.push_back(std::move(p));
    }

    // One direction: what arrives is sent on when it is due; the end of the stream travels as well.
    void pump(int from, int to, Clock::time_point openFrom, Clock::duration delay)
    {
        std::deque<Piece> queue;
        bool ended = false;
        char buf[65536];
        for (;;) {
            const auto now = Clock::now();
            while (!queue.empty() && queue.front().due <= now) {
                Piece &p = queue.front();
                if (p.bytes.empty()) {
                    ::shutdown(to, SHUT_WR);
                    return;
                }
                size_t done = 0;
                while (done < p.bytes.size()) {
                    const ssize_t n = ::send(to, p.bytes.data() + done, p.bytes.size() - done, MSG_NOSIGNAL);
                    if (n <= 0) {
                        ::shutdown(from, SHUT_RDWR);
                        return;
                    }
                    done += size_t(n);
                }
                queue.pop_front();
            }
            if (m_stop)
                return;
            int wait = 50;
            if (!queue.empty())
                wait = int(std::chrono::ceil<std::chrono::milliseconds>(queue.front().due - now).count());
            pollfd pf{ended ? -1 : from, POLLIN, 0};
            ::poll(&pf, 1, std::max(0, wait));
            if (ended || !(pf.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::recv(from, buf, sizeof buf, 0);
            const auto due = std::max(Clock::now(), openFrom) + delay;
            if (n > 0) {
                queue.push_back({due, std::string(buf, size_t(n))});
            } else {
                queue.push_back({due, std::string()});
                ended = true;
            }
        }
    }

    int m_target;
    int m_rtt;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Pipe>> m_pipes;
    std::vector<int> m_sockets;
};
