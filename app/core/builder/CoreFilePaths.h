#pragma once
// The files a core configuration names: the core logs and the configuration itself in the "run"
// folder, and the core's data folder "dat" (where the desktop side keeps them: RunFolder.h). No path
// is built while a folder is unknown: it would point into whatever the working folder is.
#include <QString>
#include <optional>

namespace vornak {

struct CoreFilePaths {
    QString runFolder;
    QString dataFolder;

    QString accessLogPath() const;
    QString errorLogPath() const;
    QString xrayConfigPath() const;

    // The paths under `supportFolder`; nothing, with one app-log line, while it is unknown or empty.
    static std::optional<CoreFilePaths> underSupportFolder(const std::optional<QString>& supportFolder);

    bool operator==(const CoreFilePaths&) const = default;
};

}  // namespace vornak
