#pragma once
// Whether the running tunnel passes traffic: two generate_204 requests at once, the first that
// answers decides; and the load probe, which downloads a real amount from a short list of targets
// started 1.5 s apart. The requests are the app's own, each on a fresh client, taking the probe
// route (ProbeHttpClient.h).
#include "health/watch/LoadProbe.h"
#include "health/watch/ProbeHttpClient.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace vornak {

class AppDatabase;
class AppStateStore;

struct ConnectivityCheckResult {
    bool ok = false;
    qint64 ms = 0;  // the passing request's duration
    // Without a pass: "{host}: {failure}" of each address in order, joined by "; ".
    QString failures{};
    bool operator==(const ConnectivityCheckResult&) const = default;
};

// xdrive entries are slow to open a stream, so their check limits grow to 8 s.
qint64 stretchProbeTimeout(qint64 limitMs, bool xdrive);

// One download of the load probe: 3 s to connect, 3 s to the headers, 3 s of silence between
// pieces, stop after 3 s of body or 8 s in all.
QCoro::Task<DownloadSample> downloadForProbe(QUrl url, qint64 byteCount, ProbeClientRegister registerClient);

// One generate_204 request: each of connect, headers and body has the whole limit. Gives the failure
// text (none on 204 or 200) and the milliseconds of a pass.
QCoro::Task<std::pair<std::optional<QString>, qint64>> probeGenerate204(QUrl url, qint64 limitMs,
                                                                        ProbeClientRegister registerClient);

class ConnectivityChecker {
public:
    using LogSink = std::function<void(const QString&)>;

    // Every none: the process-wide one, the build's addresses, the current probe policy's template.
    struct Parts {
        std::optional<QStringList> checkUrls{};
        std::optional<QStringList> loadTargets{};
        std::function<std::optional<QString>()> policyTemplate{};
        AppStateStore* store = nullptr;
        AppDatabase* database = nullptr;
        LogSink log{};
    };

    static ConnectivityChecker& instance();
    ConnectivityChecker();
    explicit ConnectivityChecker(Parts parts);

    QStringList checkUrls() const;

    // Never throws; logs the failures unless `quiet` answers true when the check has failed.
    QCoro::Task<ConnectivityCheckResult> check(qint64 limitMs, std::function<bool()> quiet = {});
    QCoro::Task<LoadProbe> runLoadProbe(qint64 byteCount = LoadProbe::kDefaultBytes);
    // False for id 0, a missing row or a failed read.
    QCoro::Task<bool> isXdriveEntry(qint64 entryId);
    // The running entry's check with 6 s per step, 8 s for xdrive entries.
    QCoro::Task<bool> checkTunnelConnectivity();

private:
    void log(const QString& line) const;
    AppStateStore& store() const;
    AppDatabase& database() const;

    Parts parts_;
};

}  // namespace vornak
