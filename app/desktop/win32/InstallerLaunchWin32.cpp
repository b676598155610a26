// Windows form of the held installer: the file is opened without following a reparse point and
// with sharing read only, so no process can write, rename or delete it until the hold ends; it is
// hashed through that handle and started by its full path as the application name (no search, no
// shell), each argument quoted as CommandLineToArgvW reads it.
#include "common/win32/Utf8.h"
#include "desktop/CommandLineSplit.h"
#include "desktop/InstallerLaunch.h"

#include <windows.h>

#include <bcrypt.h>

#include <vector>

namespace vornak {
namespace {

HANDLE asHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

HeldInstaller::HeldInstaller(const std::string& utf8Path) : path_(utf8Path) {
    const std::wstring wide = win32::widenUtf8(utf8Path);
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        opened_ = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? InstallerLaunchOutcome::missing
                                                                                 : InstallerLaunchOutcome::failed;
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return;
    const bool plain = !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
    opened_ = plain ? InstallerLaunchOutcome::started : InstallerLaunchOutcome::refused;
}

HeldInstaller::~HeldInstaller() {
    if (handle_ != -1) CloseHandle(asHandle(handle_));
}

bool HeldInstaller::digest(std::string* sha256Hex, std::int64_t* size) {
    if (opened_ != InstallerLaunchOutcome::started) return false;
    HANDLE file = asHandle(handle_);
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0) return false;
    bool ok = BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0) >= 0;
    LARGE_INTEGER start{};
    ok = ok && SetFilePointerEx(file, start, nullptr, FILE_BEGIN);
    std::vector<unsigned char> buffer(256 * 1024);
    std::int64_t total = 0;
    while (ok) {
        DWORD read = 0;
        if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) ok = false;
        if (!ok || read == 0) break;
        ok = BCryptHashData(hash, buffer.data(), read, 0) >= 0;
        total += read;
    }
    unsigned char md[32];
    ok = ok && BCryptFinishHash(hash, md, sizeof md, 0) >= 0;
    if (hash) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(alg, 0);
    if (!ok) return false;
    static const char digits[] = "0123456789abcdef";
    sha256Hex->clear();
    for (unsigned char b : md) {
        sha256Hex->push_back(digits[b >> 4]);
        sha256Hex->push_back(digits[b & 15]);
    }
    *size = total;
    return true;
}

bool HeldInstaller::start(const std::vector<std::string>& args) {
    if (opened_ != InstallerLaunchOutcome::started) return false;
    std::string line = quoteWindowsArgument(path_);
    for (const std::string& a : args) line += ' ' + quoteWindowsArgument(a);
    const std::wstring application = win32::widenUtf8(path_);
    std::wstring command = win32::widenUtf8(line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                        &startup, &process))
        return false;
    // Not waited for; the hold on the file ends with this object, after the process exists.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace vornak
