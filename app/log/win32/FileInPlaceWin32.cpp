// Windows form of the in-place cut. The file is opened with every sharing mode, so the core's own
// append handle (read and write sharing, no delete sharing) does not stop it, and with
// FILE_FLAG_OPEN_REPARSE_POINT, so a link is opened as itself and then refused.
#ifdef _WIN32
#include "log/FileInPlace.h"

#include "common/win32/Utf8.h"

#include <windows.h>

#include <algorithm>

namespace vornak {

namespace {

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

bool readAll(HANDLE file, std::int64_t size, std::string& out) {
    out.resize(static_cast<size_t>(size));
    std::int64_t done = 0;
    while (done < size) {
        const DWORD want = static_cast<DWORD>(std::min<std::int64_t>(size - done, 1 << 20));
        DWORD got = 0;
        if (!::ReadFile(file, out.data() + done, want, &got, nullptr)) return false;
        if (got == 0) break;  // shorter than it was a moment ago
        done += got;
    }
    out.resize(static_cast<size_t>(done));
    return true;
}

bool writeAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
        DWORD put = 0;
        if (!::WriteFile(file, bytes.data() + done, want, &put, nullptr) || put == 0) return false;
        done += put;
    }
    return true;
}

}  // namespace

InPlaceCut cutFileInPlace(const std::string& utf8Path, std::int64_t limitBytes,
                          const std::function<std::string(const std::string& whole)>& keep) {
    const std::wstring path = win32::widenUtf8(utf8Path);
    const Handle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return InPlaceCut::missing;
        return error == ERROR_ACCESS_DENIED && isLinkOrReparsePoint(utf8Path) ? InPlaceCut::refused
                                                                              : InPlaceCut::failed;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) return InPlaceCut::failed;
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) return InPlaceCut::refused;
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) return InPlaceCut::refused;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) return InPlaceCut::failed;
    if (size.QuadPart <= limitBytes) return InPlaceCut::withinLimit;
    std::string whole;
    if (!readAll(file.get(), size.QuadPart, whole)) return InPlaceCut::failed;
    const std::string kept = keep(whole);
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN) || !::SetEndOfFile(file.get()))
        return InPlaceCut::failed;
    if (!writeAll(file.get(), kept)) return InPlaceCut::failed;
    ::FlushFileBuffers(file.get());
    return InPlaceCut::cut;
}

bool isLinkOrReparsePoint(const std::string& utf8Path) {
    const DWORD attributes = ::GetFileAttributesW(win32::widenUtf8(utf8Path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace vornak
#endif
