// The rule-pack service's download road: one pack download at a time, the build that turns the
// prebuilt files, vendor files and list sources into pack files, and the names direct lists must
// never capture.
#include "backend/ApiEndpointManager.h"
#include "common/Clock.h"
#include "common/EnumTraits.h"
#include "routing/GeoCategoryCursor.h"
#include "routing/GeoCategoryLists.h"
#include "routing/GeoDatFormat.h"
#include "routing/GeoEntryFilters.h"
#include "routing/GeoPackBuild.h"
#include "routing/GeoPacks.h"
#include "routing/GeoPlanning.h"
#include "routing/GeoSourceUrls.h"
#include "routing/GeoUpkeep.h"
#include "routing/GeoVendorFetch.h"

#include <QFile>

#include <algorithm>
#include <set>
#include <vector>

namespace vornak {

namespace {

const QString kSite = QStringLiteral("site");
const QString kIp = QStringLiteral("ip");

bool needsDownload(const GeoSource& source) {
    return source.kind != GeoSourceKind::builtin && source.kind != GeoSourceKind::vendorCode;
}

bool hasDownloadedSource(const GeoCategory& category) {
    return std::any_of(category.sources.begin(), category.sources.end(), needsDownload);
}

void addCounts(std::map<QString, GeoCodeStats>& counts, const QByteArray& bytes) {
    if (const auto stats = readCodeStats(bytes, true)) mergeCodeStats(counts, *stats);
}

GeoErrorKind errorOfFailedBuild(const std::map<QString, QString>& failed, const std::set<GeoErrorKind>& downloads) {
    static const QSet<QString> contentKeys = {
        QStringLiteral("parse"),    QStringLiteral("anchors"),  QStringLiteral("bounds"), QStringLiteral("singleLabel"),
        QStringLiteral("nonAscii"), QStringLiteral("cidrWide"), QStringLiteral("extra")};
    for (const auto& [name, reason] : failed)
        if (reason == QLatin1String("suspicious") || reason == QLatin1String("shrunk")) return GeoErrorKind::suspicious;
    for (const auto& [name, reason] : failed)
        if (contentKeys.contains(reason)) return GeoErrorKind::corrupt;
    if (downloads.size() == 1) return *downloads.begin();
    return GeoErrorKind::sourceDown;
}

}  // namespace

std::set<QString> GeoPacks::collectProtectedDomains() {
    QStringList names;
    GeoUplinkHosts uplink;
    try {
        uplink = uplinkHostLists(ApiEndpointManager::instance().endpoints());
    } catch (...) {
    }
    for (QString rule : uplink.hostRules) {
        if (rule.startsWith(QLatin1String("full:"))) rule = rule.mid(5);
        names << rule;
    }
    for (const QString& host : ownServiceHosts()) names << host;
    for (const QString& host : uplinkDomains_) names << host;
    names << serviceAnchors();
    return normaliseProtectedDomains(names);
}

GeoDownloader& GeoPacks::downloader() {
    if (!downloader_) downloader_ = std::make_unique<GeoDownloader>(cacheFolder(), downloadTimes_);
    return *downloader_;
}

void GeoPacks::setDownloadTimes(GeoDownloadTimes times) {
    downloadTimes_ = times;
    downloader_.reset();
}

QCoro::Task<> GeoPacks::downloadPack(GeoPackId pack) {
    auto loading = ensureLoaded();
    co_await loading;
    const QString name = memberName(pack);
    if (download_) {
        log_(QStringLiteral("гео: набор %1 ещё качается — загрузка %2 не начата")
                 .arg(memberName(download_->pack), name));
        co_return;
    }
    GeoDownloadJob started;
    started.pack = pack;
    started.notify = [this] { notify(); };
    download_ = started;
    const auto ended = started.ended;
    downloadRunning_ = true;
    notify();
    const auto found = packs_.find(pack);
    const std::optional<GeoPackState> previous =
        found == packs_.end() ? std::nullopt : std::optional<GeoPackState>(found->second);

    log_(QStringLiteral("гео: набор %1 — загрузка начата (%2)")
             .arg(name,
                  GeoTunnelProxy::fromRunningCore() ? QStringLiteral("через туннель") : QStringLiteral("без туннеля")));
    writeInFlightMarker(pack, QStringLiteral("download"));

    auto finishJob = [&] {
        download_.reset();
        downloadRunning_ = false;
        persistPackStates();
        notify();
    };
    auto failedLine = [&](const QString& reason) {
        QString line = QStringLiteral("гео: набор %1 — не скачан (%2)").arg(name, geoReasonText(reason));
        if (previous && !previous->files.empty()) line += QStringLiteral("; прежний набор остаётся");
        return line;
    };

    std::exception_ptr failure;
    try {
        auto building = buildPack(pack, *download_, previous);
        GeoBuildResult result = co_await building;
        if (!result.state) {
            const GeoErrorKind error = result.error.value_or(GeoErrorKind::sourceDown);
            GeoPackState::Changes changes{.error = std::optional<QString>(memberName(error))};
            if (!result.rejected.empty()) changes.rejected = result.rejected;
            packs_[pack] = previous.value_or(GeoPackState{}).copyWith(changes);
            log_(error == GeoErrorKind::cancelled ? QStringLiteral("гео: набор %1 — загрузка прервана").arg(name)
                                                  : failedLine(memberName(error)));
        } else {
            const GeoPackState& state = *result.state;
            QString line = QStringLiteral("гео: набор %1 — скачан (%2, %3, категорий %4")
                               .arg(name, state.source.value_or(QStringLiteral("builtin")),
                                    geoPackSizeText(state.totalBytes()), QString::number(result.accepted));
            if (!result.rejected.empty()) line += QStringLiteral(", отвергнуто %1").arg(result.rejected.size());
            packs_[pack] = state;
            log_(line + QLatin1Char(')'));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            packs_[pack] = previous.value_or(GeoPackState{})
                               .copyWith({.error = std::optional<QString>(QStringLiteral("buildFailed"))});
            log_(failedLine(QStringLiteral("buildFailed")));
        } catch (...) {
            finishJob();
            ended->set();
            throw;
        }
    }
    finishJob();

    const auto now = packs_.find(pack);
    if (now != packs_.end() && (!now->second.error || now->second.error->isEmpty())) {
        writeInFlightMarker(pack, QStringLiteral("rules"));
        try {
            auto preparing = prepareRouting(false);
            co_await preparing;
        } catch (...) {
            // The next start builds its rules files itself.
        }
    }
    QFile::remove(inFlightFile());
    cleanStore();
    raisePacksChanged();
    ended->set();
}

QCoro::Task<GeoBuildResult> GeoPacks::buildPack(GeoPackId pack, GeoDownloadJob& job,
                                                std::optional<GeoPackState> previous) {
    const QString packName = memberName(pack);
    const GeoCatalog catalogue = catalog();
    // A copy: a manifest that arrives while the build awaits its downloads must not pull the
    // entries out from under it.
    const GeoPanelManifest appConfig = appConfig_;
    const GeoPackManifest* manifest = appConfig.packs.find(packName);
    const std::optional<QString>& mirror = appConfig.mirror;
    const QList<GeoCategory> packCategories = catalogue.categoriesOf(pack);
    QList<GeoCategory> categories;
    for (const GeoCategory& category : packCategories) {
        const bool panelOnly = std::all_of(category.sources.begin(), category.sources.end(),
                                           [](const GeoSource& s) { return s.kind == GeoSourceKind::panelText; });
        const GeoManifestCategory* listed = manifest ? manifest->categories.find(category.name) : nullptr;
        if (panelOnly && !(listed && (listed->path || listed->url))) continue;
        categories << category;
    }

    GeoPackStore& store = openStore();
    const std::map<QString, GeoStoredFile> previousFiles =
        previous ? previous->files : std::map<QString, GeoStoredFile>{};
    std::map<QString, qint64> previousCounts;
    std::optional<QByteArray> previousSite;
    std::optional<QByteArray> previousIp;
    if (previous && !previous->files.empty() && !previous->categoryCounts.empty()) {
        previousCounts = previous->categoryCounts;
        if (const auto it = previousFiles.find(kSite); it != previousFiles.end())
            previousSite = store.readVerified(it->second);
        if (const auto it = previousFiles.find(kIp); it != previousFiles.end())
            previousIp = store.readVerified(it->second);
    }

    GeoBuildSources sources;
    sources.log = log_;
    std::map<QString, QByteArray> vendorBytes;
    std::map<QString, GeoStoredFile> files;
    std::map<QString, GeoCodeStats> counts;
    std::set<QString> panelDone;

    std::map<QString, QString> panelUrls;
    if (manifest)
        for (const QString& kind : {kSite, kIp})
            if (const GeoManifestFile* offered = manifest->files.find(kind); offered && offered->sha256)
                if (const auto url = resolveManifestUrl(mirror, offered->url, offered->path)) panelUrls[kind] = *url;
    std::set<GeoVendorFile> vendors;
    for (const GeoCategory& category : categories)
        for (const GeoSource& source : category.sources)
            if (source.kind == GeoSourceKind::vendorCode && source.vendorFile) vendors.insert(*source.vendorFile);
    const auto downloadedCategories = [](const QList<GeoCategory>& list) {
        return int(std::count_if(list.begin(), list.end(), hasDownloadedSource));
    };
    job.totalSteps = int(vendors.size() + panelUrls.size()) + downloadedCategories(categories) + 1;

    for (const auto& [kind, url] : panelUrls) {
        job.nextStep();
        auto fetching = downloader().fetchFirst({url}, kGeoFileLimit, &job);
        const auto got = co_await fetching;
        if (got.result.isCancelled()) co_return GeoBuildResult::cancelled();
        QString reason;
        if (!got.result.bytes) {
            sources.downloadErrors.insert(got.result.kind.value_or(GeoErrorKind::sourceDown));
            reason = got.result.describe();
        } else if (const auto refused =
                       checkPackFile(*got.result.bytes, *manifest->files.find(kind)->sha256, kind, packCategories)) {
            reason = *refused;
        } else {
            files[kind] =
                store.write(QStringLiteral("vn-%1-%2").arg(packName, kind), *got.result.bytes, QStringLiteral("panel"));
            addCounts(counts, *got.result.bytes);
            panelDone.insert(kind);
            sources.sourceNames << QStringLiteral("panel");
            continue;
        }
        log_(QStringLiteral("гео: источник отвергнут — %1/panel: %2").arg(kind, geoReasonText(reason)));
    }

    QList<GeoCategory> toCompile;
    for (const GeoCategory& category : categories)
        if (!panelDone.count(category.kind == GeoKind::ip ? kIp : kSite)) toCompile << category;
    job.totalSteps = int(vendors.size() + panelUrls.size()) + downloadedCategories(toCompile) + 1;

    for (GeoVendorFile vendor : vendors) {
        job.nextStep();
        const QString key = vendorKey(vendor);
        std::optional<GeoVendorCandidate> fromManifest;
        if (manifest)
            if (const GeoManifestFile* entry = manifest->files.find(key); entry && entry->url && entry->sha256)
                fromManifest = GeoVendorCandidate{*entry->url, *entry->sha256};
        auto fetching = fetchVendorFile(downloader(), vendor, fromManifest, &job, log_);
        const GeoVendorFetch got = co_await fetching;
        if (got.cancelled) co_return GeoBuildResult::cancelled();
        if (!got.bytes) {
            sources.downloadErrors.insert(got.kind.value_or(GeoErrorKind::sourceDown));
            if (const auto kept = previousFiles.find(key); kept != previousFiles.end())
                if (const auto bytes = store.readVerified(kept->second)) {
                    files[key] = kept->second;
                    vendorBytes[key] = *bytes;
                }
            continue;
        }
        files[key] = store.write(QStringLiteral("vn-ru-") + key, *got.bytes, got.label);
        vendorBytes[key] = *got.bytes;
        sources.sourceNames << got.label;
    }

    GeoCompileResult compiled;
    if (toCompile.isEmpty()) {
        job.nextStep();
    } else {
        sources.fetch = sourceFetcher(downloader(), appConfig, pack, std::move(vendorBytes), &job);
        std::vector<GeoCategoryCursor> cursors;
        try {
            for (const GeoCategory& category : toCompile) {
                if (hasDownloadedSource(category)) job.nextStep();
                cursors.push_back(GeoCategoryCursor{category, 0, {}, {}});
                auto fetching = fetchNextSource(cursors.back(), sources);
                co_await fetching;
            }
        } catch (const GeoFetchCancelled&) {
            co_return GeoBuildResult::cancelled();
        }
        const std::set<QString> protectedHosts = collectProtectedDomains();
        job.nextStep();
        writeInFlightMarker(pack, QStringLiteral("compile"));

        for (int round = 0; round < 3; ++round) {
            job.compiling = true;
            notify();
            auto compiling = runPackCompiler(
                {pack, sources.inputs, previousCounts, previousIp, previousSite, protectedHosts}, threadStart_);
            try {
                compiled = co_await compiling;
            } catch (...) {
                job.compiling = false;
                throw;
            }
            job.compiling = false;
            notify();
            if (job.cancel->isSet()) co_return GeoBuildResult::cancelled();
            bool refetched = false;
            try {
                for (GeoCategoryCursor& cursor : cursors) {
                    const QString& name = cursor.category.name;
                    const auto rejected = compiled.rejectedSources.find(name);
                    if (compiled.accepted.count(name) || rejected == compiled.rejectedSources.end()) continue;
                    for (const auto& [index, reason] : rejected->second) {
                        if (!cursor.logged.insert(index).second) continue;
                        const auto label = cursor.labels.find(index);
                        const QString source = label != cursor.labels.end() ? label->second
                                               : index < cursor.category.sources.size()
                                                   ? memberName(cursor.category.sources[index].kind)
                                                   : QStringLiteral("?");
                        log_(QStringLiteral("гео: источник отвергнут — %1/%2: %3")
                                 .arg(name, source, geoReasonText(reason)));
                    }
                    if (round == 2) continue;
                    auto fetching = fetchNextSource(cursor, sources);
                    if (co_await fetching) refetched = true;
                }
            } catch (const GeoFetchCancelled&) {
                co_return GeoBuildResult::cancelled();
            }
            if (!refetched) break;
        }
    }
    if (job.cancel->isSet()) co_return GeoBuildResult::cancelled();

    for (const auto& [name, reason] : compiled.failed) {
        QString line = QStringLiteral("гео: категория %1 не собрана — %2").arg(name, geoReasonText(reason));
        if (compiled.keptPrevious.count(name)) line += QStringLiteral(" (прежний список оставлен)");
        log_(line);
    }
    for (const auto& [name, dropped] : compiled.dropped) {
        if (dropped.protected_ <= 0) continue;
        const GeoCategory* category = catalogue.byName(name);
        const QString code = category ? category->codeOrName() : name.toUpper();
        log_(QStringLiteral("гео: защищённых записей вычтено из %1: %2").arg(code).arg(dropped.protected_));
    }

    const QString label = geoMostFrequentSource(sources.sourceNames);
    writeInFlightMarker(pack, QStringLiteral("write"));
    if (compiled.siteBytes && !panelDone.count(kSite)) {
        files[kSite] = store.write(QStringLiteral("vn-%1-site").arg(packName), *compiled.siteBytes, label);
        addCounts(counts, *compiled.siteBytes);
    }
    if (compiled.ipBytes && !panelDone.count(kIp)) {
        files[kIp] = store.write(QStringLiteral("vn-%1-ip").arg(packName), *compiled.ipBytes, label);
        addCounts(counts, *compiled.ipBytes);
    }

    if (!files.count(kSite) && !files.count(kIp))
        co_return GeoBuildResult{std::nullopt, errorOfFailedBuild(compiled.failed, sources.downloadErrors), 0,
                                 compiled.failed};

    GeoPackState state;
    state.files = std::move(files);
    state.version = manifest && manifest->version ? *manifest->version
                                                  : clock().nowUtc().date().toString(QStringLiteral("yyyy-MM-dd"));
    state.builtAt = clock().epochMicros();
    state.counts = std::move(counts);
    state.categoryCounts = previous ? previous->categoryCounts : std::map<QString, qint64>{};
    for (const auto& [name, count] : compiled.counts) state.categoryCounts[name] = count;
    state.dropped = compiled.dropped;
    state.rejected = compiled.failed;
    state.source = panelDone.empty() ? label : QStringLiteral("panel");
    // A list kept from the previous build keeps the labels it was accepted with.
    std::set<QString> labels = compiled.topLevelLabels;
    if (previous && !compiled.keptPrevious.empty())
        labels.insert(previous->topLevelLabels.begin(), previous->topLevelLabels.end());
    for (const QString& label : labels) state.topLevelLabels << label;
    int accepted = int(panelDone.size());
    for (const auto& [name, position] : compiled.accepted)
        if (!compiled.failed.count(name)) ++accepted;
    co_return GeoBuildResult{std::move(state), std::nullopt, accepted, compiled.failed};
}

}  // namespace vornak
