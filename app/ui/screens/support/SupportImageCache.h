#pragma once
// The chat's attachment images, kept for the whole run: a thumbnail under the attachment's id, the
// full image under the id followed by ":full". An attachment without an id is never kept, and the
// cache is never cleared: an image, once seen, stays on show even after its address has expired.
#include "backend/SupportConversation.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

class SupportImageCache {
public:
    static SupportImageCache& instance();

    // The key of an attachment's thumbnail or full image; empty for an attachment without an id.
    static QString keyOf(const SupportAttachment& attachment, bool full);

    std::optional<QByteArray> find(const QString& key) const;
    // Nothing is kept under the empty key.
    void store(const QString& key, const QByteArray& bytes);

private:
    QHash<QString, QByteArray> images_;
};

using SupportImageFetch = std::function<QCoro::Task<std::optional<QByteArray>>(QString address)>;

// The bytes of an attachment's thumbnail (its thumbnail address, else its full one) or of its full
// image: from the cache, else fetched and then kept. None when the fetch gave nothing.
QCoro::Task<std::optional<QByteArray>> loadSupportImage(SupportAttachment attachment, bool full,
                                                        SupportImageFetch fetch,
                                                        SupportImageCache* cache = nullptr);

}  // namespace vornak
