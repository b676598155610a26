// Windows form of the protected folders: Administrators and SYSTEM with full control, inherited by
// everything created inside, nothing inherited from the parent, owned by the Administrators.
#ifdef _WIN32
#include "desktop/FolderProtection.h"

#include "common/win32/Utf8.h"
#include "desktop/MachineFolder.h"
#include "desktop/win32/FolderSecurityWin32.h"

#include <windows.h>

#include <sddl.h>

namespace vornak {
namespace {

FolderProtectionResult failed(const char* step, DWORD error) { return {false, step, error}; }

}  // namespace

FolderProtectionResult protectPrivateFolder(const std::string& utf8Path) {
    const std::wstring path = win32::widenUtf8(utf8Path);
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // A junction or link in the folder's place: remove the link itself, never its target.
        if (!RemoveDirectoryW(path.c_str()) && !DeleteFileW(path.c_str()))
            return failed("RemoveDirectoryW", GetLastError());
        attributes = INVALID_FILE_ATTRIBUTES;
    }
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(win32::kAdministratorsOnlyDacl, SDDL_REVISION_1,
                                                                  &descriptor, nullptr))
            return failed("ConvertStringSecurityDescriptorToSecurityDescriptorW", GetLastError());
        SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
        const bool made = CreateDirectoryW(path.c_str(), &security);
        const DWORD error = GetLastError();
        LocalFree(descriptor);
        if (!made && error != ERROR_ALREADY_EXISTS) return failed("CreateDirectoryW", error);
    }
    // Set through a handle of the folder itself: a junction planted after the look above is
    // refused there instead of passing the change on to its target.
    return win32::protectFolderThroughHandle(path);
}

std::optional<std::string> machineRunFolder() {
    // Empty (never the user's folder instead) while the machine's folder cannot be found.
    const std::wstring programData = win32::programDataFolder();
    if (programData.empty()) return std::string();
    return win32::narrowToUtf8(programData) + "\\Vornak\\run";
}

FolderProtectionResult prepareMachineRunFolder() {
    const std::wstring programData = win32::programDataFolder();
    if (programData.empty()) return failed("SHGetKnownFolderPath", ERROR_PATH_NOT_FOUND);
    return prepareMachineFolder(win32::machineFolderApi(), win32::narrowToUtf8(programData), {"Vornak", "run"});
}

}  // namespace vornak
#endif
