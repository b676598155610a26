#include "common/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

namespace vornak {
namespace {
struct Paths {
    std::optional<QString> support, temp, cache;
};
Paths& paths() {
    static Paths p;
    return p;
}
std::optional<QString>& installedAppsFailure() {
    static std::optional<QString> failure;
    return failure;
}
}  // namespace

void AppPaths::resolveFromPlatform() {
    const QString env = qEnvironmentVariable("VORNAK_DATA_DIR");
    if (!env.isEmpty()) {
        setSupportDir(QDir(env).absolutePath());
        return;
    }
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (!dir.isEmpty()) setSupportDir(dir);
}

void AppPaths::setSupportDir(const QString& path) { paths().support = QDir::cleanPath(path); }
void AppPaths::setTempDir(const QString& path) { paths().temp = QDir::cleanPath(path); }
void AppPaths::setCacheDir(const QString& path) { paths().cache = QDir::cleanPath(path); }
void AppPaths::reset() {
    paths() = Paths{};
    installedAppsFailure().reset();
}

std::optional<QString> AppPaths::supportDir() { return paths().support; }

std::optional<QString> AppPaths::tempDir() {
    if (paths().temp) return paths().temp;
    if (paths().support) return *paths().support + QStringLiteral("/tmp");
    return std::nullopt;
}

std::optional<QString> AppPaths::cacheDir() {
    if (paths().cache) return paths().cache;
    if (paths().support) return *paths().support + QStringLiteral("/cache");
    return std::nullopt;
}

std::optional<QString> AppPaths::supportFile(const QString& name) {
    if (!paths().support) return std::nullopt;
    return *paths().support + QLatin1Char('/') + name;
}

QString AppPaths::programDir() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QCoro::Task<QList<InstalledApp>> AppPaths::installedApps() {
    if (const auto& failure = installedAppsFailure()) throw std::runtime_error(failure->toStdString());
    co_return QList<InstalledApp>{};
}

#ifdef VORNAK_TEST_BUILD
void AppPaths::setInstalledAppsFailure(std::optional<QString> message) { installedAppsFailure() = std::move(message); }
#endif

}  // namespace vornak
