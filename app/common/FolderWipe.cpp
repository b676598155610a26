#include "common/FolderWipe.h"

#include <QDir>
#include <QFile>

namespace vornak {
namespace {

QFileInfoList entriesOf(const QString& folder) {
    // System: broken links are listed too, so they go like the others.
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                      QDir::NoSort);
}

bool removeLink(const QString& path) {
    // A link to a folder on Windows (symbolic or junction) goes with a folder removal, which
    // removes the link and leaves its target alone.
    return QFile::remove(path) || QDir().rmdir(path);
}

bool removeFile(const QString& path) {
    if (QFile::remove(path)) return true;
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    return QFile::remove(path);
}

}  // namespace

bool isLinkEntry(const QFileInfo& info) { return info.isSymLink() || info.isJunction() || info.isAlias(); }

bool removeEntryNoFollow(const QString& path) {
    const QFileInfo info(path);
    if (isLinkEntry(info)) return removeLink(path);
    if (!info.exists()) return true;
    if (!info.isDir()) return removeFile(path);
    bool all = true;
    for (const QFileInfo& child : entriesOf(path))
        if (!removeEntryNoFollow(child.filePath())) all = false;
    return QDir().rmdir(path) && all;
}

Status checkWipeableFolder(const QString& folder, const QStringList& roots) {
    const QString target = QDir::cleanPath(QDir(folder).absolutePath());
    for (const QString& root : roots) {
        const QString base = QDir::cleanPath(QDir(root).absolutePath());
        if (base.isEmpty() || (target != base && !target.startsWith(base + QLatin1Char('/')))) continue;
        // Every step from the root down to the folder, the folder included, must be a real folder.
        QString path = target;
        while (true) {
            if (isLinkEntry(QFileInfo(path))) return failure(QStringLiteral("the folder is a link or lies behind one"));
            if (path == base) return {};
            path = QFileInfo(path).path();
        }
    }
    return failure(QStringLiteral("the folder lies outside the application's folders"));
}

void wipeFolderEntries(const QString& folder, const std::function<bool(const QFileInfo&)>& keep) {
    for (const QFileInfo& entry : entriesOf(folder)) {
        if (!isLinkEntry(entry) && keep && keep(entry)) continue;
        (void)removeEntryNoFollow(entry.filePath());
    }
}

}  // namespace vornak
