#pragma once
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace zelta::teste {

// A loopback port that takes TCP connections and never answers: a database
// server gone silent on the network.
struct PortaMuda {
    PortaMuda() {
        s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (s < 0 || ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(s, 8) != 0 ||
            ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &n) != 0)
            throw std::runtime_error("sem porta de loopback");
        porta = ntohs(a.sin_port);
    }
    ~PortaMuda() { ::close(s); }
    // Sleeps until a client's connection is waiting to be accepted.
    bool aguardarCliente(std::chrono::milliseconds limite) {
        pollfd p{s, POLLIN, 0};
        return ::poll(&p, 1, int(limite.count())) == 1;
    }
    int s = -1;
    int porta = 0;
};

} // namespace zelta::teste
