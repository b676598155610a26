#include "StandInNet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace standin {

Connection::~Connection() {
    if (fd_ >= 0) ::close(fd_);
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

namespace {

int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string errnoText(int code) {
    switch (code) {
        case ECONNREFUSED:
            return "connection refused";
        case ETIMEDOUT:
            return "timeout";
        case ENETUNREACH:
            return "network unreachable";
        case EHOSTUNREACH:
            return "host unreachable";
        case ECONNRESET:
            return "connection reset";
        default:
            return std::strerror(code);
    }
}

}  // namespace

Connection connectTcp(const std::string& host, int port, Clock::time_point deadline, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string name = host;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    if (getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
        error = "cannot resolve " + host;
        return {};
    }
    error = "connection failed";
    for (addrinfo* a = found; a; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        Connection c(fd);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno != EINPROGRESS) {
            error = errnoText(errno);
            continue;
        }
        if (rc != 0) {
            pollfd p{fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, remainingMs(deadline));
            if (ready == 0) {
                error = "timeout";
                freeaddrinfo(found);
                return {};
            }
            int soError = 0;
            socklen_t len = sizeof soError;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
            if (ready < 0 || soError != 0) {
                error = errnoText(ready < 0 ? errno : soError);
                continue;
            }
        }
        freeaddrinfo(found);
        error.clear();
        return c;
    }
    freeaddrinfo(found);
    return {};
}

bool sendAll(const Connection& c, const std::string& data, Clock::time_point deadline, std::string& error) {
    size_t sent = 0;
    while (sent < data.size()) {
        pollfd p{c.fd(), POLLOUT, 0};
        if (::poll(&p, 1, remainingMs(deadline)) <= 0) {
            error = "timeout";
            return false;
        }
        const ssize_t n = ::send(c.fd(), data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            error = errnoText(errno);
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

std::string receive(const Connection& c, Clock::time_point deadline, size_t limit, bool untilClose,
                    std::string& error) {
    std::string out;
    char buffer[4096];
    for (;;) {
        if (!untilClose && out.find("\r\n") != std::string::npos) return out;
        if (out.size() >= limit) return out;
        pollfd p{c.fd(), POLLIN, 0};
        const int ready = ::poll(&p, 1, remainingMs(deadline));
        if (ready == 0) {
            error = "timeout";
            return out;
        }
        const ssize_t n = ::recv(c.fd(), buffer, sizeof buffer, 0);
        if (n == 0) return out;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            error = errnoText(errno);
            return out;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
}

std::vector<int> freeLoopbackPorts(int count, std::string& error) {
    std::vector<Connection> held;
    std::vector<int> ports;
    for (int i = 0; i < count; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = errnoText(errno);
            return {};
        }
        Connection c(fd);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            error = errnoText(errno);
            return {};
        }
        ports.push_back(ntohs(addr.sin_port));
        held.push_back(std::move(c));  // kept bound until all are chosen, so they differ
    }
    return ports;
}

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "[::1]" || host == "::1") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return false;
}

}  // namespace standin
