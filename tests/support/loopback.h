#pragma once
// The loopback address at a port (0: any free port), for the small servers and relays of the tests and benchmarks.
#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>

namespace tvtest {

inline sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

} // namespace tvtest
