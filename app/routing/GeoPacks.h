#pragma once
// The rule-pack service: the state of every stored rule pack, the recent rules-file builds, and
// the store of files the core reads. Everything runs on the UI thread; only the rules-file build
// leaves it, on a worker that touches none of this.
//
// Housekeeping (persisting the record, cleaning files, removing leftovers) fails silently. One
// exception guards the user's downloads: when the stored record cannot be read at all, its text is
// kept under "vnGeoPacksBackup" and, for the rest of the run, the record is not overwritten and no
// stored file is deleted, since an empty record would make every pack file look unreferenced.
#include "common/Async.h"
#include "common/Json.h"
#include "common/Observable.h"
#include "routing/GeoBundledManifest.h"
#include "routing/GeoCatalog.h"
#include "routing/GeoCategoryLists.h"
#include "routing/GeoDownloader.h"
#include "routing/GeoEnums.h"
#include "routing/GeoManifest.h"
#include "routing/GeoPackBuild.h"
#include "routing/GeoPackState.h"
#include "routing/GeoPackStatus.h"
#include "routing/GeoPackStore.h"
#include "routing/GeoPlan.h"
#include "routing/GeoRulesBuild.h"
#include "routing/GeoRulesCompile.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <qcoro/qcorotask.h>

namespace vornak {

class GeoRouting;
class Preferences;

inline constexpr int kGeoRulesCacheSize = 4;

class GeoPacks {
public:
    using LogSink = std::function<void(const QString&)>;

    static GeoPacks& instance();
    // `prefs` none: the process-wide preferences; `log` empty: the app log; `threadStart` empty:
    // a plain QThread start (tests make it fail or count builds).
    explicit GeoPacks(Preferences* prefs = nullptr, LogSink log = {}, GeoThreadStart threadStart = {});

    using AssetReader = std::function<std::optional<QByteArray>(const QString& path)>;
    // The pack update check of a screen: the number of stale packs, none when the manifest was not
    // refreshed.
    using UpdateCheck = std::function<QCoro::Task<std::optional<int>>()>;
    using ToastSink = std::function<void(const QString&)>;

    // Collaborators; each unset one is the process-wide object.
    void setRouting(GeoRouting* routing) { routing_ = routing; }
    // Reads "assets/..." paths; unset: the program's resources.
    void setAssetReader(AssetReader reader) { assets_ = std::move(reader); }
    void setUpdateCheck(UpdateCheck check) { updateCheck_ = std::move(check); }
    void setToastSink(ToastSink sink) { toast_ = std::move(sink); }

    // Called after every change a screen may show.
    [[nodiscard]] Subscription listen(std::function<void()> listener);
    // Raised after the migration, every finished download and every deletion.
    ObservableValue<int>& packsChanged() { return packsChanged_; }
    void raisePacksChanged() { packsChanged_.set(packsChanged_.value() + 1); }
    void notify();

    // --- Start-up load ---

    // The one load of this run; every later call waits for the same load.
    QCoro::Task<> ensureLoaded();
    bool loaded() const { return loadDone_.isSet(); }
    // Repairs what an interrupted download left: a pack that was being built shows buildFailed.
    void recoverInFlight();
    // Installs the pack that ships with the program when it is missing, broken or outdated.
    void installBuiltinPack();
    std::optional<GeoBundledManifest> readBuiltinManifest(GeoBundledVariant variant);
    std::optional<QByteArray> readAssetBytes(const QString& path);

    // --- State and status ---

    GeoPackStatus packStatus(GeoPackId pack);
    // The pack's installed data as its status shows it (also of a stale, interrupted or failed
    // pack that kept it); none while it has none or downloads or builds.
    std::optional<GeoPackReady> readyPack(GeoPackId pack) { return packStatus(pack).ready; }
    // Recomputes every stale flag; true when any changed. Logs each pack that became stale.
    bool markStalePacks();
    const std::optional<GeoDownloadJob>& download() const { return download_; }
    void setDownload(std::optional<GeoDownloadJob> job) { download_ = std::move(job); }
    bool pendingNotice() const { return pendingNotice_; }
    bool clearNoticeFlag() {
        pendingNotice_ = false;
        return false;
    }
    // Once after a migration: a toast that asks to update the "ru" pack.
    QCoro::Task<> announceRuPack();
    // One screen-started update check at a time; callers that arrive while it runs share it.
    QCoro::Task<std::optional<int>> checkForUpdatesFromScreen();

    // Completes the running job's cancel signal; nothing when idle.
    void cancelDownload();
    // Forgets the pack's state and deletes its files (those the running configuration names stay).
    QCoro::Task<> deletePack(GeoPackId pack);
    // "in-flight.json" for a pack download in `phase`; a failure is ignored.
    void writeInFlightMarker(GeoPackId pack, const QString& phase);
    // Refreshes the manifest; true when it was read. Unset: nothing is refreshed.
    using ManifestRefresh = std::function<QCoro::Task<bool>()>;
    void setManifestRefresh(ManifestRefresh refresh) { manifestRefresh_ = std::move(refresh); }
    // The number of stale packs after a manifest refresh, none when the manifest was not read.
    QCoro::Task<std::optional<int>> checkForUpdates();

    // --- Pack download and build ---

    // One download at a time; a second one is refused with a log line. The outcome goes to the
    // pack's state and the log, never to the caller.
    QCoro::Task<> downloadPack(GeoPackId pack);
    // Turns the manifest's prebuilt files, the vendor files and the list sources into pack files;
    // the previous state supplies the growth baseline and the copies kept when a fetch fails.
    QCoro::Task<GeoBuildResult> buildPack(GeoPackId pack, GeoDownloadJob& job, std::optional<GeoPackState> previous);
    // The names direct lists must never capture: the service hosts and the service anchors.
    std::set<QString> collectProtectedDomains();
    // The app's own traffic (backend, connectivity checks, speed tests), the service's site and API
    // and the stored entry hosts, normalised: what a user's direct rule may not capture.
    std::set<QString> serviceHosts();
    // The service hosts without the public connectivity-check and speed-test hosts: a shared
    // routing line may carry rules for those, since they are no one's own service.
    std::set<QString> protectedHosts();
    // Made at first use over the cache folder; asks the running core for its proxy before every URL.
    GeoDownloader& downloader();
    void setDownloadTimes(GeoDownloadTimes times);

    // A reader of the stored files of the current pack states, for one planning run.
    GeoPackReader packReader();

    // --- Manifests ---

    const GeoPanelManifest& appConfigManifest() const { return appConfig_; }
    const GeoPanelManifest& profileManifest() const { return profile_; }
    qint64 signedVersion() const { return signedVersion_; }
    // The catalogue of the manifests in effect.
    GeoCatalog catalog() const;
    struct Unwrapped {
        Json manifest;                  // null for an absent "geo"
        std::optional<qint64> version;  // of a signed manifest
    };
    // The manifest to take from an app configuration, none when nothing is to be taken.
    std::optional<Unwrapped> unwrapSignedManifest(const Json& appConfig);
    // The "гео" step of the app configuration fetch. Never fails.
    QCoro::Task<> applyGeoManifestBlock(Json appConfig);
    // Pauses routing while either manifest switches it off; resumes only a pause it made.
    void syncPanelPause();

    // --- Entry hosts and migration ---

    const QSet<QString>& uplinkDomains() const { return uplinkDomains_; }
    // Normalises; a changed set replaces the one in memory and is stored sorted.
    void setUplinkDomains(const QStringList& texts);
    bool migrated() const { return migrated_; }
    // Carries the earlier test build's switch and vendor lists over, once per installation.
    QCoro::Task<> migrateWindowsTestSettings();
    // The earlier build's vendor files in the store, by file kind.
    std::map<QString, GeoStoredFile> findVendorLists();

    const std::map<GeoPackId, GeoPackState>& packs() const { return packs_; }
    void setPackState(GeoPackId pack, GeoPackState state) { packs_[pack] = std::move(state); }
    const GeoRulesCache& rulesCache() const { return rules_; }

    // Replaces both maps with what "vnGeoPacks" holds (nothing when it is absent).
    void readPackStates();
    // Saves both maps as "vnGeoPacks"; a failure is ignored.
    void persistPackStates();

    // The file names the running core configuration uses; kept in memory and saved, sorted, as
    // "vnGeoLastConfigFiles".
    const QSet<QString>& configFiles() const { return configFiles_; }
    void setConfigFiles(const QStringList& names);

    // Made at first use and kept: "dat" of the support folder (GeoStateError while that folder is
    // unknown), work files in the cache folder (the system temporary folder when there is none).
    GeoPackStore& openStore();
    // Deletes the stored files that no pack state, remembered build or running configuration
    // names. Nothing happens while a pack download runs.
    void cleanStore();
    void setDownloadRunning(bool running) { downloadRunning_ = running; }
    // Drops every stored file that fails its check from its pack (error "corrupt") and every
    // remembered build with a failing file; saves the record when anything changed.
    void verifyStoredFiles();
    // Deletes temporary files older than 5 minutes from the work folder.
    void removeLeftovers();
    // "in-flight.json" in the work folder.
    QString inFlightFile();

    // The rules files of a rule set: a remembered build whose files are intact, or a new build
    // stored under "vn-rules-site" and "vn-rules-ip" and remembered (the 4 most recently used).
    QCoro::Task<GeoRulesFiles> writeRulesFiles(GeoRuleSet ruleSet, GeoPackStore& store);

    // --- The routing of a start ---
    // The routing key of the configuration last prepared for a start; none until one was.
    const std::optional<QString>& runningKey() const { return runningKey_; }
    // Each saves "vnGeoRunningConfigKey" (empty text for none); a failed save is ignored.
    void storeRunningKey(const QString& key);
    void clearRunningKey();
    // Reads the stored key once, while none is held.
    void loadRunningConfigKey();

    const std::optional<GeoPlanResult>& currentPlan() const { return currentPlan_; }
    const std::optional<GeoConfigInput>& currentInput() const { return currentInput_; }
    const std::map<QString, GeoCodeStats>& currentCounts() const { return currentCounts_; }
    // "geo=on(…)" or "geo=off(<reason>)".
    const QString& statusLine() const { return statusLine_; }
    // Makes a plan the running one. With rules: writes (or reuses) the rules files and gives the
    // input the builder reads, whose lists name only the tags the files really hold. Without: notes
    // why and gives none. `platformBudget` is the resident budget named when there is no verdict.
    QCoro::Task<std::optional<GeoConfigInput>> applyPlanForStart(GeoPlanResult plan, qint64 platformBudget);
    // Only prepares the rules files of a plan for the next start; nothing current changes.
    QCoro::Task<> prepareRulesFiles(GeoPlanResult plan);
    // A plan that failed: no rules are current ("geo=off(error)").
    void markPlanFailed(const QString& errorType);
    // The plan over the current settings, packs and network. With `apply`: made current for a start
    // (the input, or none when no rules apply). Without: only the rules files are prepared for the
    // next start, and none is returned.
    QCoro::Task<std::optional<GeoConfigInput>> prepareRouting(bool apply);
    // The start's routing input for the entries' hosts; the key of the state it was made from
    // becomes the running key, also when the plan failed.
    QCoro::Task<std::optional<GeoConfigInput>> prepareForStart(QStringList hosts);
    // The routing key that the current settings, packs and network give.
    QCoro::Task<QString> currentConfigKey();

private:
    QCoro::Task<> load();
    GeoRouting& routing();
    void queueStaleRecheck();

    Preferences& prefs();
    QString cacheFolder();
    bool fakeDnsEnabled();

    Preferences* prefs_;
    LogSink log_;
    GeoThreadStart threadStart_;
    std::map<GeoPackId, GeoPackState> packs_;
    GeoRulesCache rules_;
    QSet<QString> configFiles_;
    std::optional<QString> cacheFolder_;
    std::unique_ptr<GeoPackStore> store_;
    bool downloadRunning_ = false;
    std::optional<QString> runningKey_;
    std::optional<GeoPlanResult> currentPlan_;
    std::optional<GeoConfigInput> currentInput_;
    std::map<QString, GeoCodeStats> currentCounts_;
    QString statusLine_ = QStringLiteral("geo=off(not-built)");
    // The stored record could not be read this run: keep it and every file it may name.
    bool recordUnreadable_ = false;

    GeoRouting* routing_ = nullptr;
    AssetReader assets_;
    UpdateCheck updateCheck_;
    ToastSink toast_;
    ManifestRefresh manifestRefresh_;
    EventStream<bool> changes_;
    ObservableValue<int> packsChanged_{0};
    bool loadStarted_ = false;
    AsyncEvent loadDone_;
    GeoPanelManifest appConfig_;
    GeoPanelManifest profile_;
    qint64 signedVersion_ = 0;
    bool unsignedSkipNoted_ = false;
    bool migrated_ = false;
    QSet<QString> uplinkDomains_;
    bool pendingNotice_ = false;
    std::optional<GeoDownloadJob> download_;
    bool staleRecheckQueued_ = false;
    SingleFlight<std::optional<int>> updateCheckFlight_;
    LifetimeGuard lifetime_;
    std::unique_ptr<GeoDownloader> downloader_;
    GeoDownloadTimes downloadTimes_;
};

// "гео: манифест (<source>[, подпись v<version>]) — <summary>".
QString geoManifestLogLine(const QString& source, const QString& summary, std::optional<qint64> version);

}  // namespace vornak
