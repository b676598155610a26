#include "desktop/InstallerLaunch.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

extern char** environ;

namespace vornak {

HeldInstaller::HeldInstaller(const std::string& utf8Path) : path_(utf8Path) {
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        opened_ = errno == ENOENT  ? InstallerLaunchOutcome::missing
                  : errno == ELOOP ? InstallerLaunchOutcome::refused
                                   : InstallerLaunchOutcome::failed;
        return;
    }
    handle_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    opened_ = S_ISREG(st.st_mode) ? InstallerLaunchOutcome::started : InstallerLaunchOutcome::refused;
}

HeldInstaller::~HeldInstaller() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool HeldInstaller::digest(std::string* sha256Hex, std::int64_t* size) {
    if (opened_ != InstallerLaunchOutcome::started) return false;
    const int fd = static_cast<int>(handle_);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(ctx);
        return false;
    }
    std::vector<char> buffer(256 * 1024);
    off_t at = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        EVP_DigestUpdate(ctx, buffer.data(), static_cast<size_t>(n));
        at += n;
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    ok = ok && EVP_DigestFinal_ex(ctx, md, &len) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok) return false;
    static const char digits[] = "0123456789abcdef";
    sha256Hex->clear();
    for (unsigned int i = 0; i < len; ++i) {
        sha256Hex->push_back(digits[md[i] >> 4]);
        sha256Hex->push_back(digits[md[i] & 15]);
    }
    *size = at;
    return true;
}

bool HeldInstaller::start(const std::vector<std::string>& args) {
    if (opened_ != InstallerLaunchOutcome::started) return false;
    const int fd = static_cast<int>(handle_);
    // Everything the child needs is made before the fork: after it only async-signal-safe calls.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path_.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        // The grandchild runs the installer in a session of its own, so nothing waits for it and
        // it outlives this process; the middle child ends at once.
        ::setsid();
        const pid_t runner = ::fork();
        if (runner != 0) ::_exit(runner < 0 ? 1 : 0);
        // Executed from the held descriptor: a file swapped in at the path meanwhile never runs. It
        // stays open across the exec so that a script's interpreter can read it.
        ::fcntl(fd, F_SETFD, 0);
        ::fexecve(fd, argv.data(), environ);
        const int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n = 0;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    // Nothing on the report pipe: the exec closed it, so the installer runs.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

}  // namespace vornak
