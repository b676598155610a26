#ifdef _WIN32

#include "desktop/win32/FolderSecurityWin32.h"

#include "common/win32/Utf8.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <cwchar>

namespace vornak::win32 {
namespace {

constexpr DWORD kNoFollow = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FolderProtectionResult failed(const char* step, DWORD error) { return {false, step, error}; }

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (valid()) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

bool isWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) { return sid && IsValidSid(sid) && IsWellKnownSid(sid, type); }

// Owner Administrators, a protected DACL of exactly two inheritable full-control grants: SYSTEM
// and Administrators.
bool holdsAdministratorsOnlySecurity(HANDLE folder) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                        nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    bool sound = GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED) &&
                 dacl != nullptr && isWellKnown(owner, WinBuiltinAdministratorsSid);
    ACL_SIZE_INFORMATION size{};
    sound = sound && GetAclInformation(dacl, &size, sizeof size, AclSizeInformation) && size.AceCount == 2;
    bool system = false, administrators = false;
    for (DWORD i = 0; sound && i < size.AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) {
            sound = false;
            break;
        }
        const auto* header = static_cast<ACE_HEADER*>(entry);
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        const BYTE inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & inherit) != inherit ||
            (header->AceFlags & INHERIT_ONLY_ACE) || allowed->Mask != FILE_ALL_ACCESS) {
            sound = false;
            break;
        }
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if (isWellKnown(sid, WinLocalSystemSid))
            system = true;
        else if (isWellKnown(sid, WinBuiltinAdministratorsSid))
            administrators = true;
        else
            sound = false;
    }
    LocalFree(descriptor);
    return sound && system && administrators;
}

class RealMachineFolderApi final : public MachineFolderApi {
public:
    MachineFolderState inspect(const std::string& utf8Path) override {
        const std::wstring path = widenUtf8(utf8Path);
        MachineFolderState state;
        Handle folder(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING,
                                  kNoFollow, nullptr));
        if (!folder.valid()) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return state;
            // Something stands there that cannot even be looked at: never sound.
            state.exists = true;
            Handle attributesOnly(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                              kNoFollow, nullptr));
            BY_HANDLE_FILE_INFORMATION info{};
            if (attributesOnly.valid() && GetFileInformationByHandle(attributesOnly.get(), &info)) {
                state.directory = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
                state.reparsePoint = info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
            }
            return state;
        }
        state.exists = true;
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(folder.get(), &info)) {
            state.directory = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
            state.reparsePoint = info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
        }
        state.protectedForAdministrators = holdsAdministratorsOnlySecurity(folder.get());
        return state;
    }

    FolderProtectionResult create(const std::string& utf8Path) override {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdministratorsOnlyDacl, SDDL_REVISION_1, &descriptor,
                                                                  nullptr))
            return failed("ConvertStringSecurityDescriptorToSecurityDescriptorW", GetLastError());
        SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
        // Something that appeared in the meantime is a failure here, never a folder to use.
        const bool made = CreateDirectoryW(widenUtf8(utf8Path).c_str(), &security);
        const DWORD error = GetLastError();
        LocalFree(descriptor);
        return made ? FolderProtectionResult{} : failed("CreateDirectoryW", error);
    }

    FolderProtectionResult protect(const std::string& utf8Path) override {
        return protectFolderThroughHandle(widenUtf8(utf8Path));
    }

    FolderProtectionResult moveAside(const std::string& utf8Path) override {
        const std::wstring path = widenUtf8(utf8Path);
        wchar_t suffix[40];
        std::swprintf(suffix, 40, L".foreign-%llx", static_cast<unsigned long long>(GetTickCount64()));
        if (!MoveFileExW(path.c_str(), (path + suffix).c_str(), 0)) return failed("MoveFileExW", GetLastError());
        return {};
    }
};

}  // namespace

FolderProtectionResult protectFolderThroughHandle(const std::wstring& path) {
    Handle folder(CreateFileW(path.c_str(), READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES, kShareAll,
                              nullptr, OPEN_EXISTING, kNoFollow, nullptr));
    if (!folder.valid()) return failed("CreateFileW", GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(folder.get(), &info)) return failed("GetFileInformationByHandle", GetLastError());
    // A junction or link planted in the folder's place: its target must never get the change.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return failed("GetFileInformationByHandle", kReparsePointEncountered);
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return failed("GetFileInformationByHandle", ERROR_DIRECTORY);

    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdministratorsOnlyDacl, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return failed("ConvertStringSecurityDescriptorToSecurityDescriptorW", GetLastError());
    FolderProtectionResult result;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    BYTE admins[SECURITY_MAX_SID_SIZE];
    DWORD adminsSize = sizeof admins;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted)) {
        result = failed("GetSecurityDescriptorDacl", GetLastError());
    } else if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &adminsSize)) {
        result = failed("CreateWellKnownSid", GetLastError());
    } else {
        // Whatever the folder carried before, it ends with these two entries, and files already
        // inside inherit them.
        const DWORD rc = SetSecurityInfo(
            folder.get(), SE_FILE_OBJECT,
            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, admins,
            nullptr, acl, nullptr);
        if (rc != ERROR_SUCCESS) result = failed("SetSecurityInfo", rc);
    }
    LocalFree(descriptor);
    return result;
}

std::wstring programDataFolder() {
    PWSTR path = nullptr;
    std::wstring out;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_DEFAULT, nullptr, &path)) && path) out = path;
    CoTaskMemFree(path);
    return out;
}

MachineFolderApi& machineFolderApi() {
    static RealMachineFolderApi api;
    return api;
}

}  // namespace vornak::win32

#endif
