#pragma once
// A folder of the machine that the elevated side keeps its run files in, whose whole path an
// unelevated process of the user cannot change: every existing part of the path above it is a
// real folder (no junction, link or other reparse point), and the folders it owns are owned by the
// Administrators with a protected Administrators/SYSTEM-only DACL. A folder of its own that is not
// so (made by someone else beforehand, or a link in its place) is moved aside, never used or
// followed, and made afresh. No Qt here: the Windows form of the calls is in win32/, and tests
// script them.
#include "desktop/FolderProtection.h"

#include <string>
#include <vector>

namespace vornak {

struct MachineFolderState {
    bool exists = false;
    bool directory = false;
    bool reparsePoint = false;
    // Owner Administrators, DACL protected and holding exactly SYSTEM and Administrators with full
    // control, inherited by everything inside.
    bool protectedForAdministrators = false;
};

// The file-system calls, each through a handle that never follows a reparse point.
class MachineFolderApi {
public:
    virtual ~MachineFolderApi() = default;
    virtual MachineFolderState inspect(const std::string& path) = 0;
    // Creates the folder, protected from its first moment; fails when something already stands there.
    virtual FolderProtectionResult create(const std::string& path) = 0;
    // Opens the folder, refuses a reparse point on that very handle, and sets owner and DACL
    // through it.
    virtual FolderProtectionResult protect(const std::string& path) = 0;
    // Renames what stands at `path` (the link itself when it is one) to a free name beside it.
    virtual FolderProtectionResult moveAside(const std::string& path) = 0;
};

// Makes `base` + each of `ownParts` (joined by `separator`), checking every part of `base` from its
// root and preparing each own part in turn. The parts of `base` must exist.
FolderProtectionResult prepareMachineFolder(MachineFolderApi& api, const std::string& base,
                                            const std::vector<std::string>& ownParts, char separator = '\\');

}  // namespace vornak
