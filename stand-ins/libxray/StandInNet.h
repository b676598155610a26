#pragma once
// Small POSIX socket helpers of the stand-in core library.
#include <chrono>
#include <string>
#include <vector>

namespace standin {

using Clock = std::chrono::steady_clock;

// An open TCP connection, closed on destruction.
class Connection {
public:
    Connection() = default;
    explicit Connection(int fd) : fd_(fd) {}
    ~Connection();
    Connection(Connection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Connects to host:port before `deadline`. On failure gives an invalid connection and sets `error`
// ("timeout", "connection refused", ...).
Connection connectTcp(const std::string& host, int port, Clock::time_point deadline, std::string& error);
// Writes all of `data` before `deadline`.
bool sendAll(const Connection& c, const std::string& data, Clock::time_point deadline, std::string& error);
// Reads until `stop` says enough, the peer closes, `limit` bytes or the deadline.
std::string receive(const Connection& c, Clock::time_point deadline, size_t limit, bool untilClose, std::string& error);

// Ports the system hands out for loopback listeners right now, all different.
std::vector<int> freeLoopbackPorts(int count, std::string& error);

bool isLoopbackHost(const std::string& host);

}  // namespace standin
