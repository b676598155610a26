/*
 * Answers a request for an attachment's image from an in-memory map shared by the process, or
 * fetches the bytes and keeps them. Only a non-empty result is stored, so a failed fetch is tried
 * again at the next request. An attachment without an id gets the empty key, which is neither
 * found nor stored, and is therefore fetched each time.
 */
#include "ui/screens/support/SupportImageCache.h"

namespace vornak {

SupportImageCache& SupportImageCache::instance() {
    static SupportImageCache cache;
    return cache;
}

QString SupportImageCache::keyOf(const SupportAttachment& attachment, bool full) {
    if (attachment.id.isEmpty()) return QString();
    // The id "a7" gives "a7" and "a7:full", so a kept thumbnail is not mistaken for the full
    // image.
    return full ? attachment.id + QStringLiteral(":full") : attachment.id;
}

std::optional<QByteArray> SupportImageCache::find(const QString& key) const {
    if (key.isEmpty()) return std::nullopt;
    const auto it = images_.constFind(key);
    if (it == images_.cend()) return std::nullopt;
    return *it;
}

void SupportImageCache::store(const QString& key, const QByteArray& bytes) {
    if (!key.isEmpty()) images_.insert(key, bytes);
}

QCoro::Task<std::optional<QByteArray>> loadSupportImage(SupportAttachment attachment, bool full,
                                                        SupportImageFetch fetch, SupportImageCache* cache) {
    // A cache passed in must outlive the task, which stores into it after the wait.
    SupportImageCache& images = cache ? *cache : SupportImageCache::instance();
    const QString key = SupportImageCache::keyOf(attachment, full);
    if (auto kept = images.find(key)) co_return kept;
    const QString address = full ? attachment.url : attachment.thumbUrl.value_or(attachment.url);
    std::optional<QByteArray> bytes;
    // An exception from the fetch leaves `bytes` unset and so ends as no image.
    try {
        if (fetch && !address.isEmpty()) {
            auto fetching = fetch(address);
            bytes = co_await fetching;
        }
    } catch (...) {
    }
    if (!bytes || bytes->isEmpty()) co_return std::nullopt;
    images.store(key, *bytes);
    co_return bytes;
}

}  // namespace vornak
