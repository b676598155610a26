#pragma once
// Where the application keeps its files. The support folder is set once at start from the
// platform's folder service; tests point everything at a temporary folder.
#include <QList>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

// An installed program as the split-tunnel page lists it.
struct InstalledApp {
    QString name;
    QString id;
    bool operator==(const InstalledApp&) const = default;
};

class AppPaths {
public:
    // Asks the platform for the per-user application folder (VORNAK_DATA_DIR overrides it, for
    // running by hand against a test backend) and records it.
    static void resolveFromPlatform();
    // Records the support folder explicitly; temp and cache become sub-folders of it unless set.
    static void setSupportDir(const QString& path);
    static void setTempDir(const QString& path);
    static void setCacheDir(const QString& path);
    // Forgets everything (tests).
    static void reset();

    // The support folder, or nothing while it is not known.
    static std::optional<QString> supportDir();
    static std::optional<QString> tempDir();
    static std::optional<QString> cacheDir();
    // A file or folder inside the support folder; nothing while the folder is not known.
    static std::optional<QString> supportFile(const QString& name);
    // The folder of the running program (absolute), where its neighbour files live.
    static QString programDir();

    // The installed programs the platform can name for split tunnelling. Windows and Linux have no
    // such list, so it is always empty there.
    static QCoro::Task<QList<InstalledApp>> installedApps();
#ifdef VORNAK_TEST_BUILD
    // Makes installedApps throw a std::runtime_error with the message (none: the normal answer).
    static void setInstalledAppsFailure(std::optional<QString> message);
#endif
};

}  // namespace vornak
