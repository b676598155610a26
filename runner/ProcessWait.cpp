#include "ProcessWait.h"

#include <cerrno>
#include <climits>
#include <csignal>

#include <ctime>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vornak::runner {
namespace {

bool processExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

bool waitForProcessExit(std::uint32_t pid, int pollIntervalMs) {
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return false;
    const auto target = static_cast<pid_t>(pid);
#ifdef SYS_pidfd_open
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, target, 0));
    if (fd >= 0) {
        struct pollfd p {};
        p.fd = fd;
        p.events = POLLIN;
        int rc;
        do {
            rc = ::poll(&p, 1, -1);
        } while (rc < 0 && errno == EINTR);
        ::close(fd);
        return true;
    }
    if (errno == ESRCH) return false;
#endif
    if (!processExists(target)) return false;
    while (processExists(target)) {
        struct timespec ts {pollIntervalMs / 1000, static_cast<long>(pollIntervalMs % 1000) * 1000000L};
        ::nanosleep(&ts, nullptr);
    }
    return true;
}

}  // namespace vornak::runner
