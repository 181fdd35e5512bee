#pragma once
// A loopback TCP relay in front of a server, playing a slow line on demand: requests go through at once, and the
// next answer can be held in the relay until the test lets it go, so that the program waits for a call for as long
// as the test needs (no sleeps, no guess of how long anything takes).
//
//     HoldRelay relay(serverPort);
//     relay.holdNextAnswer();      // the next answer that arrives is kept
//     ... once relay.holding(): the program is waiting for it ...
//     relay.release();
#include "tests/support/loopbackrelay.h"

#include <chrono>
#include <netinet/tcp.h>
#include <poll.h>

class HoldRelay
{
public:
    explicit HoldRelay(int targetPort) : m_target(targetPort) {}
    ~HoldRelay()
    {
        m_gate.open();
        m_acceptor.stop();
    }
    HoldRelay(const HoldRelay &) = delete;
    HoldRelay &operator=(const HoldRelay &) = delete;

    int port() const { return m_acceptor.port(); }
    void holdNextAnswer() { m_gate.holdNext(); }
    // An answer has come from the server and is kept: the program is waiting for it.
    bool holding() const { return m_gate.holding(); }
    // Waits (up to `ms`) until an answer is held.
    bool waitUntilHolding(int ms) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!holding() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return holding();
    }
    void release() { m_gate.release(); }

private:
    // Both directions of one connection; an answer's first bytes wait here while the relay is armed.
    void pump(int client)
    {
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to = tvtest::loopback(m_target);
        if (server < 0 || ::connect(server, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
            if (server >= 0)
                ::close(server);
            return;
        }
        int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char buf[65536];
        while (!m_acceptor.stopped()) {
            pollfd pf[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(pf, 2, 50) < 0 || m_acceptor.stopped())
                break;
            if (pf[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0 || !tvtest::sendAll(server, buf, size_t(n)))
                    break;
            }
            if (pf[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(server, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                m_gate.pass();
                if (!tvtest::sendAll(client, buf, size_t(n)))
                    break;
            }
        }
        ::close(server);
    }

    int m_target;
    tvtest::AnswerGate m_gate;
    // Last, so that it starts once everything its connections use is there.
    tvtest::LoopbackAcceptor m_acceptor{[this](int client) { pump(client); }};
};
