// Linux form of the protected folder: owner-only access (0700).
#ifndef _WIN32
#include "desktop/FolderProtection.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace vornak {

FolderProtectionResult protectPrivateFolder(const std::string& utf8Path) {
    struct stat st {};
    if (::lstat(utf8Path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (::unlink(utf8Path.c_str()) != 0) return {false, "unlink", static_cast<std::uint32_t>(errno)};
    }
    if (::mkdir(utf8Path.c_str(), 0700) != 0 && errno != EEXIST)
        return {false, "mkdir", static_cast<std::uint32_t>(errno)};
    if (::lstat(utf8Path.c_str(), &st) != 0) return {false, "lstat", static_cast<std::uint32_t>(errno)};
    if (!S_ISDIR(st.st_mode)) return {false, "mkdir", ENOTDIR};
    if ((st.st_mode & 07777) != 0700 && ::chmod(utf8Path.c_str(), 0700) != 0)
        return {false, "chmod", static_cast<std::uint32_t>(errno)};
    return {};
}

std::optional<std::string> machineRunFolder() { return std::nullopt; }

FolderProtectionResult prepareMachineRunFolder() { return {false, "machine folder", ENOTSUP}; }

}  // namespace vornak
#endif
