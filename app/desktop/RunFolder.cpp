#include "desktop/RunFolder.h"

#include "common/AppPaths.h"
#include "desktop/FolderProtection.h"
#include "log/AppLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vornak {
namespace {

// The run folder itself: the machine folder where the platform has one, else the support folder's.
std::optional<QString> folder() {
    if (const auto machine = machineRunFolder()) {
        if (machine->empty()) return std::nullopt;
        return QDir::toNativeSeparators(QString::fromStdString(*machine));
    }
    const auto support = AppPaths::supportDir();
    if (!support || support->isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(*support + QStringLiteral("/run"));
}

std::optional<QString> joined(const QString& name) {
    const auto base = folder();
    if (!base) {
        appLog(machineRunFolder()
                   ? QStringLiteral("VPN: общая папка машины не найдена — путь к run/%1 не строится").arg(name)
                   : QStringLiteral("VPN: папка приложения ещё не известна — путь к run/%1 не строится").arg(name));
        return std::nullopt;
    }
    return name.isEmpty() ? *base : QDir::toNativeSeparators(*base + QLatin1Char('/') + name);
}

Unexpected<QString> failedStep(const FolderProtectionResult& result) {
    return failure(
        QStringLiteral("run folder: %1 failed (error %2)").arg(QString::fromLatin1(result.step)).arg(result.error));
}

}  // namespace

std::optional<QString> RunFolder::path() { return joined(QString()); }

std::optional<QString> RunFolder::filePath(const QString& name) { return joined(name); }

Expected<QString> RunFolder::prepare() {
    const auto run = path();
    if (!run) return failure(QStringLiteral("the application support folder is not known"));
    if (machineRunFolder()) {
        if (const auto result = prepareMachineRunFolder(); !result.ok) return failedStep(result);
        return *run;
    }
    const QString support = QFileInfo(*run).path();
    if (!QDir().mkpath(support)) return failure(QStringLiteral("cannot create the application support folder"));
    if (const auto result = protectPrivateFolder(run->toUtf8().toStdString()); !result.ok)
        return failedStep(result);
    return *run;
}

std::optional<QString> RunFolder::coreDataFolder() {
    if (!machineRunFolder()) {
        const auto dat = AppPaths::supportFile(QStringLiteral("dat"));
        if (!dat) return std::nullopt;
        return QDir::toNativeSeparators(*dat);
    }
    return filePath(QStringLiteral("dat"));
}

Status RunFolder::stageCoreData() {
    if (!machineRunFolder()) return {};
    const auto from = AppPaths::supportFile(QStringLiteral("dat"));
    const auto to = coreDataFolder();
    if (!from || !to) return failure(QStringLiteral("the core's data folders are not known"));
    return mirrorDataFiles(*from, *to);
}

Status mirrorDataFiles(const QString& from, const QString& to) {
    QDir target(to);
    if (!target.exists() && !QDir().mkpath(to)) return failure(QStringLiteral("cannot create ") + to);
    QStringList names;
    const QDir source(from);
    for (const QFileInfo& file : source.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        names << file.fileName();
        const QFileInfo copy(target.filePath(file.fileName()));
        if (copy.isFile() && !copy.isSymLink() && copy.size() == file.size() &&
            copy.lastModified() == file.lastModified())
            continue;
        const QString temporary = target.filePath(file.fileName() + QStringLiteral(".tmp"));
        QFile::remove(temporary);
        if (!QFile::copy(file.filePath(), temporary))
            return failure(QStringLiteral("cannot copy %1 into %2").arg(file.fileName(), to));
        {
            QFile stamped(temporary);
            if (stamped.open(QIODevice::ReadWrite)) stamped.setFileTime(file.lastModified(), QFileDevice::FileModificationTime);
        }
        QFile::remove(copy.filePath());
        if (!QFile::rename(temporary, copy.filePath())) {
            QFile::remove(temporary);
            return failure(QStringLiteral("cannot move %1 into place in %2").arg(file.fileName(), to));
        }
    }
    for (const QFileInfo& stale : target.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (!names.contains(stale.fileName())) QFile::remove(stale.filePath());
    return {};
}

}  // namespace vornak
