#include "core/builder/CoreFilePaths.h"

#include "log/AppLog.h"

#include <QDir>

namespace vornak {
namespace {

QString joined(const QString& folder, const char* name) {
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + QLatin1String(name));
}

}  // namespace

QString CoreFilePaths::accessLogPath() const { return joined(runFolder, "access.log"); }
QString CoreFilePaths::errorLogPath() const { return joined(runFolder, "error.log"); }
QString CoreFilePaths::xrayConfigPath() const { return joined(runFolder, "xray.json"); }

std::optional<CoreFilePaths> CoreFilePaths::underSupportFolder(const std::optional<QString>& supportFolder) {
    if (!supportFolder || supportFolder->isEmpty()) {
        appLog(QStringLiteral("VPN: папка приложения ещё не известна — конфигурация ядра не строится"));
        return std::nullopt;
    }
    return CoreFilePaths{joined(*supportFolder, "run"), joined(*supportFolder, "dat")};
}

}  // namespace vornak
