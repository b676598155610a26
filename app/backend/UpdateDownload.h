#pragma once
// The installer download: the address must be https on the built-in API host; it is tried by the
// routes of updateDownloadRoutes in their order (the address itself, then through the current
// endpoint where that helps), each with a download client of its own that reports nothing to the
// endpoint health. The body goes straight to the file as it arrives, so memory stays bounded
// whatever the installer's size; a partly written file is deleted.
#include <QString>
#include <QUrl>
#include <functional>

#include <qcoro/qcorotask.h>

namespace vornak {

class ApiEndpointManager;

// True when the file at `path` holds a whole answer of status 200. `path` must not exist or be
// removable; the file is created new (never through a link left at the path), owner-only.
// `onProgress` gets the bytes received and the total, -1 when the answer has no length or is
// compressed.
QCoro::Task<bool> downloadUpdateFile(QUrl url, QString path, std::function<void(qint64, qint64)> onProgress,
                                     ApiEndpointManager& manager);

// https with the built-in API host: the only installer addresses the client downloads.
bool isUpdateDownloadAddress(const QUrl& url);

}  // namespace vornak
