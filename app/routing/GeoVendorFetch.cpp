#include "routing/GeoVendorFetch.h"

#include "common/Crypto.h"
#include "routing/GeoDatFormat.h"
#include "routing/GeoPackStatus.h"
#include "routing/GeoSourceUrls.h"
#include "routing/GeoUpkeep.h"

#include <map>
#include <set>

namespace vornak {

namespace {

bool holdsRequiredCode(GeoVendorFile vendor, const QByteArray& bytes) {
    const auto codes = readCodeStats(bytes, false);
    if (!codes) return false;
    const QStringList required = vendor == GeoVendorFile::geosite
                                     ? QStringList{QStringLiteral("WHITELIST"), QStringLiteral("CATEGORY-RU")}
                                     : QStringList{QStringLiteral("DIRECT"), QStringLiteral("WHITELIST")};
    for (const QString& code : required)
        if (codes->count(code)) return true;
    return false;
}

}  // namespace

QCoro::Task<GeoVendorFetch> fetchVendorFile(GeoDownloader& downloader, GeoVendorFile vendor,
                                            std::optional<GeoVendorCandidate> fromManifest, GeoDownloadJob* job,
                                            std::function<void(const QString&)> log) {
    QList<GeoVendorCandidate> candidates;
    if (fromManifest) candidates << *fromManifest;
    for (const QString& url : vendorFileUrls(vendor)) candidates << GeoVendorCandidate{url, std::nullopt};

    const QString key = vendorKey(vendor);
    std::set<GeoErrorKind> kinds;
    for (const GeoVendorCandidate& candidate : candidates) {
        const QString label = mirrorLabel(candidate.url);
        if (job && job->cancel->isSet()) co_return GeoVendorFetch{true, std::nullopt, {}, GeoErrorKind::cancelled};
        auto reject = [&](const QString& reason) {
            if (log) log(QStringLiteral("гео: источник отвергнут — %1/%2: %3").arg(key, label, geoReasonText(reason)));
        };

        QString expected;
        if (candidate.sha256) {
            expected = *candidate.sha256;
        } else {
            auto companionFetch =
                downloader.fetchFirst({candidate.url + QStringLiteral(".sha256")}, kGeoCompanionLimit, job, false);
            const auto companion = co_await companionFetch;
            if (companion.result.isCancelled())
                co_return GeoVendorFetch{true, std::nullopt, {}, GeoErrorKind::cancelled};
            const auto digest = companion.result.bytes ? readCompanionDigest(*companion.result.bytes) : std::nullopt;
            if (!digest) {
                kinds.insert(companion.result.kind.value_or(GeoErrorKind::sourceDown));
                reject(companion.result.bytes ? QStringLiteral("sha256") : companion.result.describe());
                continue;
            }
            expected = *digest;
        }

        auto fileFetch = downloader.fetchFirst({candidate.url}, kGeoFileLimit, job);
        const auto file = co_await fileFetch;
        if (file.result.isCancelled()) co_return GeoVendorFetch{true, std::nullopt, {}, GeoErrorKind::cancelled};
        if (!file.result.bytes) {
            kinds.insert(file.result.kind.value_or(GeoErrorKind::sourceDown));
            reject(file.result.describe());
            continue;
        }
        if (!crypto::sha256Matches(*file.result.bytes, expected)) {
            reject(QStringLiteral("sha256"));
            continue;
        }
        if (!holdsRequiredCode(vendor, *file.result.bytes)) {
            reject(QStringLiteral("codes"));
            continue;
        }
        co_return GeoVendorFetch{false, file.result.bytes, label, std::nullopt};
    }
    co_return GeoVendorFetch{false, std::nullopt, {}, kinds.size() == 1 ? *kinds.begin() : GeoErrorKind::sourceDown};
}

}  // namespace vornak
