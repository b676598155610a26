#pragma once
// The Windows calls behind the protected folders (FolderProtection.h, MachineFolder.h): every
// folder is opened with FILE_FLAG_OPEN_REPARSE_POINT, so a junction or link is seen as itself and
// never followed, and security is read and set through that handle, never again by name. Plain Win32.
#ifdef _WIN32

#include "desktop/MachineFolder.h"

#include <string>

namespace vornak::win32 {

// ERROR_REPARSE_POINT_ENCOUNTERED, which not every SDK names: a link where none may be.
inline constexpr unsigned long kReparsePointEncountered = 4395;

// The protected DACL of the folders: SYSTEM and Administrators with full control, inherited.
inline constexpr wchar_t kAdministratorsOnlyDacl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// Opens `path` without following a reparse point, refuses one (or a file) on that handle, and sets
// owner Administrators and the protected DACL through it.
FolderProtectionResult protectFolderThroughHandle(const std::wstring& path);

// The machine's ProgramData folder as the shell knows it (never the environment, which the user
// sets); empty on failure.
std::wstring programDataFolder();

// The real calls.
MachineFolderApi& machineFolderApi();

}  // namespace vornak::win32

#endif
