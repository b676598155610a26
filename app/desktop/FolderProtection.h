#pragma once
// A folder that only the administrators and the system can use (Windows: a protected DACL with
// those two, inherited by what is created inside; Linux: mode 0700). The elevated helper core runs
// the configuration it finds there, so nothing unelevated may write into it. No Qt here.
#include <cstdint>
#include <optional>
#include <string>

namespace vornak {

struct FolderProtectionResult {
    bool ok = true;
    const char* step = "";    // the call that failed
    std::uint32_t error = 0;  // its error code
};

// Creates `utf8Path` (its parent must exist) already protected, or re-applies the protection to
// an existing folder. A link standing in the folder's place is removed first, and the protection is
// set on the folder itself (Windows: through a handle that refuses a link planted meanwhile), so it
// never lands on whatever a link points to.
FolderProtectionResult protectPrivateFolder(const std::string& utf8Path);

// Where the elevated side keeps its run files when the user's own folders will not do: Windows:
// %ProgramData%\Vornak\run, a machine folder whose whole path the user cannot change; elsewhere
// nothing (the run folder stays in the application support folder). UTF-8; empty when the machine
// folder cannot be found (no path is built then).
std::optional<std::string> machineRunFolder();
// Makes that folder: every part of its path checked, "Vornak" and "run" owned by the Administrators
// with the protected DACL, remade when they are not (MachineFolder.h).
FolderProtectionResult prepareMachineRunFolder();

}  // namespace vornak
