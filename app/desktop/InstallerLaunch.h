#pragma once
// Starts a downloaded installer only once it is proven to be the file the release names. The file
// is opened without following links and held so that nothing can write, rename or delete it
// (Windows: sharing read only; Linux: the process is started from the open file itself); it is
// hashed through that hold and exactly what was hashed is started, detached and without a shell.
// No Qt.
#include <cstdint>
#include <string>
#include <vector>

namespace vornak {

enum class InstallerLaunchOutcome {
    started,
    mismatch,  // digest or size differ
    missing,   // no file there
    refused,   // a link or not a regular file
    failed,    // it could not be read or started
};

struct InstallerLaunchRequest {
    std::string path;               // UTF-8, absolute
    std::string sha256;             // 64 lower-case hex digits
    std::int64_t sizeBytes = 0;     // less than 1: not checked
    std::vector<std::string> args;  // UTF-8, each handed over as one argument
};

// One held file. Open it, read its digest, start it; the hold ends with the object, after the
// started process exists.
class HeldInstaller {
public:
    explicit HeldInstaller(const std::string& utf8Path);
    ~HeldInstaller();
    HeldInstaller(const HeldInstaller&) = delete;
    HeldInstaller& operator=(const HeldInstaller&) = delete;

    // started: the file is held; else why not.
    InstallerLaunchOutcome opened() const { return opened_; }
    // The SHA-256 (lower-case hex) and length of the held file, read in chunks.
    bool digest(std::string* sha256Hex, std::int64_t* size);
    // Starts the held file with these arguments, detached; true when the process exists.
    bool start(const std::vector<std::string>& args);

private:
    std::string path_;
    std::intptr_t handle_ = -1;
    InstallerLaunchOutcome opened_ = InstallerLaunchOutcome::failed;
};

inline InstallerLaunchOutcome launchVerifiedInstaller(const InstallerLaunchRequest& request) {
    HeldInstaller file(request.path);
    if (file.opened() != InstallerLaunchOutcome::started) return file.opened();
    std::string digest;
    std::int64_t size = 0;
    if (!file.digest(&digest, &size)) return InstallerLaunchOutcome::failed;
    if (digest != request.sha256 || (request.sizeBytes >= 1 && size != request.sizeBytes))
        return InstallerLaunchOutcome::mismatch;
    return file.start(request.args) ? InstallerLaunchOutcome::started : InstallerLaunchOutcome::failed;
}

}  // namespace vornak
