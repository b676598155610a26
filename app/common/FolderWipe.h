#pragma once
// Deleting the contents of the app's own folders from an elevated process without ever reaching
// outside them: a symbolic link, junction or other reparse point is removed as itself and never
// followed, and a folder that is itself a link, or that does not lie where the app keeps its
// files, is refused as a whole.
#include "common/Expected.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <functional>

namespace vornak {

// A symbolic link, a junction or a shortcut: anything whose removal must not touch its target.
bool isLinkEntry(const QFileInfo& info);

// Removes one entry: a link as itself, a folder with everything in it (links inside removed as
// themselves), a file. False when anything could not be removed.
bool removeEntryNoFollow(const QString& path);

// Why `folder` may not be wiped, or nothing when it may: it must not be a link and must lie inside
// one of `roots` (or be one of them), with no link on the way there.
Status checkWipeableFolder(const QString& folder, const QStringList& roots);

// Removes every entry of `folder` for which `keep` is false (links are never kept); failures are
// skipped. `folder` is not checked here (use checkWipeableFolder first).
void wipeFolderEntries(const QString& folder, const std::function<bool(const QFileInfo&)>& keep = {});

}  // namespace vornak
