#pragma once
// The "run" folder, where each connection keeps its working files (start request, core
// configuration, process record, guard records, core logs) and, on Windows, the core's data files.
// The elevated helper core runs what it finds there, so the folder's whole path must be beyond an
// unelevated process of the user: on Windows it is the machine folder %ProgramData%\Vornak\run
// (FolderProtection.h); elsewhere the application support folder's "run". Every path into it and
// every write into it goes through here:
// - no path is ever built while its folder is unknown (it would land in the working folder): the
//   builder gives nothing and writes one app-log line;
// - before a write the folder is made protected, or its protection is checked and applied again.
#include "common/Expected.h"

#include <QString>
#include <optional>

namespace vornak {

class RunFolder {
public:
    // The folder, or nothing (with one app-log line) while it is unknown.
    static std::optional<QString> path();
    // `name` inside the folder, or nothing (with one app-log line) while it is unknown.
    static std::optional<QString> filePath(const QString& name);
    // Makes sure the folder exists with its protection, right before a write into it. Gives the
    // folder's path, or why it is not usable.
    static Expected<QString> prepare();

    // The folder the core loads its data files from: "dat" inside the run folder where that is a
    // machine folder (the user's own "dat" is the user's to change), else the support folder's "dat".
    static std::optional<QString> coreDataFolder();
    // Brings the core's data files from the support folder's "dat" into coreDataFolder() when that
    // is another folder. Call after prepare().
    static Status stageCoreData();
};

// Makes `to` hold the regular files of `from` (links and sub-folders are not taken): a file is
// copied through a temporary file and a rename when its size or time differ, and a file `to` holds
// beyond those is removed.
Status mirrorDataFiles(const QString& from, const QString& to);

}  // namespace vornak
