#include "desktop/MachineFolder.h"

namespace vornak {
namespace {

constexpr std::uint32_t kErrorPathNotFound = 3;
constexpr std::uint32_t kErrorDirectory = 267;
constexpr std::uint32_t kErrorReparsePoint = 4395;  // ERROR_REPARSE_POINT_ENCOUNTERED

// Every prefix of `path` that names a folder: "C:\", "C:\ProgramData", … (or "/", "/var", … ).
std::vector<std::string> prefixes(const std::string& path, char separator) {
    std::vector<std::string> out;
    for (std::size_t at = path.find(separator); at != std::string::npos; at = path.find(separator, at + 1)) {
        // The separator after a drive ("C:\") or at the root ("/") belongs to the root.
        std::string prefix = path.substr(0, at + (at == 0 || (at > 0 && path[at - 1] == ':') ? 1 : 0));
        if (!prefix.empty() && (out.empty() || out.back() != prefix)) out.push_back(prefix);
    }
    if (!path.empty() && (out.empty() || out.back() != path)) out.push_back(path);
    return out;
}

}  // namespace

FolderProtectionResult prepareMachineFolder(MachineFolderApi& api, const std::string& base,
                                            const std::vector<std::string>& ownParts, char separator) {
    if (base.empty()) return {false, "base folder", kErrorPathNotFound};
    for (const std::string& part : prefixes(base, separator)) {
        const MachineFolderState state = api.inspect(part);
        if (!state.exists) return {false, "base folder", kErrorPathNotFound};
        if (state.reparsePoint) return {false, "reparse point in the path", kErrorReparsePoint};
        if (!state.directory) return {false, "base folder", kErrorDirectory};
    }
    std::string path = base;
    for (const std::string& part : ownParts) {
        path += separator;
        path += part;
        const MachineFolderState state = api.inspect(path);
        const bool sound = state.exists && state.directory && !state.reparsePoint && state.protectedForAdministrators;
        if (state.exists && !sound) {
            // Whatever stands there was not made by this program as it is now: it may hold files,
            // links or rights planted by someone else, so none of it is kept or entered.
            if (const auto moved = api.moveAside(path); !moved.ok) return moved;
        }
        if (!sound) {
            if (const auto created = api.create(path); !created.ok) return created;
        }
        // Applied again on a handle of the folder itself, which also refuses a link planted there
        // since the look above.
        if (const auto protectedNow = api.protect(path); !protectedNow.ok) return protectedNow;
    }
    return {};
}

}  // namespace vornak
