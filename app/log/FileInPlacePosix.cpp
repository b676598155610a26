// Linux form of the in-place cut: O_NOFOLLOW keeps a link at the path from being opened at all.
#ifndef _WIN32
#include "log/FileInPlace.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vornak {

namespace {

// Owns one descriptor, so each return path of cutFileInPlace closes it; copying is deleted because
// two owners would close the same number twice. A negative value stands for a failed open and is
// not closed.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads from offset 0 without moving the file position. A file that shrank meanwhile is no
// failure: `out` is cut to the bytes really read.
bool readAll(int fd, std::int64_t size, std::string& out) {
    out.resize(static_cast<size_t>(size));
    std::int64_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out.data() + done, static_cast<size_t>(size - done), done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;  // shorter than it was a moment ago
        done += n;
    }
    out.resize(static_cast<size_t>(done));
    return true;
}

bool writeAll(int fd, const std::string& bytes) {
    std::int64_t done = 0;
    const auto size = static_cast<std::int64_t>(bytes.size());
    while (done < size) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, static_cast<size_t>(size - done), done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as a failure too, otherwise the loop could repeat without
        // progress.
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

InPlaceCut cutFileInPlace(const std::string& utf8Path, std::int64_t limitBytes,
                          const std::function<std::string(const std::string& whole)>& keep) {
    const Fd fd(::open(utf8Path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT) return InPlaceCut::missing;
        return errno == ELOOP ? InPlaceCut::refused : InPlaceCut::failed;
    }
    struct stat st {};
    // Asks the open descriptor, not the path, so type and size belong to the very file that is cut
    // below.
    if (::fstat(fd.get(), &st) != 0) return InPlaceCut::failed;
    if (!S_ISREG(st.st_mode)) return InPlaceCut::refused;
    if (st.st_size <= limitBytes) return InPlaceCut::withinLimit;
    std::string whole;
    if (!readAll(fd.get(), st.st_size, whole)) return InPlaceCut::failed;
    // Runs before the truncation: if `keep` throws, the file still has its full content.
    const std::string kept = keep(whole);
    if (::ftruncate(fd.get(), 0) != 0) return InPlaceCut::failed;
    if (!writeAll(fd.get(), kept)) return InPlaceCut::failed;
    ::fdatasync(fd.get());
    return InPlaceCut::cut;
}

bool isLinkOrReparsePoint(const std::string& utf8Path) {
    struct stat st {};
    // A path that lstat cannot examine, such as a missing one, gives false.
    return ::lstat(utf8Path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace vornak
#endif
