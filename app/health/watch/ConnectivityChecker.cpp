#include "health/watch/ConnectivityChecker.h"

#include "backend/AppBuildConfig.h"
#include "connect/AppStateStore.h"
#include "log/AppLog.h"
#include "servers/ProbePolicy.h"
#include "servers/RouteKeys.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"

#include <vector>

namespace vornak {

namespace {

constexpr qint64 kStepLimitMs = 3000;
constexpr qint64 kCutAfterBodyMs = 3000;
constexpr qint64 kGiveUpAfterTotalMs = 8000;
constexpr qint64 kStaggerMs = 1500;
constexpr qint64 kXdriveLimitMs = 8000;
constexpr qint64 kWatchdogLimitMs = 6000;

qint64 nowMs() { return clock().monotonicMs(); }

}  // namespace

qint64 stretchProbeTimeout(qint64 limitMs, bool xdrive) {
    return xdrive && limitMs < kXdriveLimitMs ? kXdriveLimitMs : limitMs;
}

QCoro::Task<DownloadSample> downloadForProbe(QUrl url, qint64 byteCount, ProbeClientRegister registerClient) {
    auto client = ProbeHttpClient::create();
    if (registerClient) registerClient(client);
    const qint64 startedAt = nowMs();
    std::optional<qint64> bodyStartedAt;
    std::optional<qint64> announced;
    DownloadSample sample;
    client->start(url, {kStepLimitMs, kStepLimitMs, kStepLimitMs, 0});
    bool reading = true;
    while (reading) {
        const ProbeHttpClient::Event e = co_await client->next();
        using Kind = ProbeHttpClient::Event::Kind;
        switch (e.kind) {
            case Kind::headers:
                if (e.status != 200) {
                    sample.error = QStringLiteral("HTTP %1").arg(e.status);
                    sample.lastByteMs = 0;
                    reading = false;
                    break;
                }
                bodyStartedAt = nowMs();
                announced = e.contentLength;
                break;
            case Kind::chunk: {
                sample.bytes += e.size;
                const qint64 bodyMs = bodyStartedAt ? nowMs() - *bodyStartedAt : 0;
                sample.lastByteMs = bodyMs;
                if (sample.bytes >= byteCount) {
                    sample.complete = true;
                    reading = false;
                } else if (nowMs() - startedAt > kGiveUpAfterTotalMs) {
                    reading = false;
                } else if (bodyMs >= kCutAfterBodyMs) {
                    sample.cut = true;
                    reading = false;
                }
                break;
            }
            case Kind::end:
                // A file smaller than the byte count that arrived whole is complete too.
                sample.complete =
                    sample.bytes >= byteCount || (announced && *announced > 0 && sample.bytes == *announced);
                reading = false;
                break;
            case Kind::failed:
                sample.error = shortenForLog(e.error);
                sample.timedOut = e.timedOut;
                reading = false;
                break;
        }
    }
    const qint64 end = nowMs();
    sample.bodyMs = bodyStartedAt ? end - *bodyStartedAt : 0;
    sample.totalMs = end - startedAt;
    client->close();
    co_return sample;
}

QCoro::Task<std::pair<std::optional<QString>, qint64>> probeGenerate204(QUrl url, qint64 limitMs,
                                                                        ProbeClientRegister registerClient) {
    auto client = ProbeHttpClient::create();
    if (registerClient) registerClient(client);
    const qint64 startedAt = nowMs();
    client->start(url, {limitMs, limitMs, 0, limitMs});
    int status = 0;
    std::optional<QString> failure;
    for (bool reading = true; reading;) {
        const ProbeHttpClient::Event e = co_await client->next();
        using Kind = ProbeHttpClient::Event::Kind;
        if (e.kind == Kind::headers) status = e.status;
        if (e.kind == Kind::end) reading = false;
        if (e.kind == Kind::failed) {
            failure = shortenForLog(e.error);
            reading = false;
        }
    }
    const qint64 elapsed = nowMs() - startedAt;
    client->close();
    if (failure) co_return std::make_pair(failure, qint64{0});
    if (status == 204 || status == 200) co_return std::make_pair(std::optional<QString>{}, elapsed);
    co_return std::make_pair(std::optional<QString>(QStringLiteral("HTTP %1").arg(status)), qint64{0});
}

ConnectivityChecker& ConnectivityChecker::instance() {
    static ConnectivityChecker checker;
    return checker;
}

ConnectivityChecker::ConnectivityChecker() : ConnectivityChecker(Parts{}) {}
ConnectivityChecker::ConnectivityChecker(Parts parts) : parts_(std::move(parts)) {}

QStringList ConnectivityChecker::checkUrls() const {
    return parts_.checkUrls ? *parts_.checkUrls : appBuildConfig().generate204Urls;
}

void ConnectivityChecker::log(const QString& line) const {
    if (parts_.log)
        parts_.log(line);
    else
        appLog(line);
}

AppStateStore& ConnectivityChecker::store() const { return parts_.store ? *parts_.store : AppStateStore::instance(); }
AppDatabase& ConnectivityChecker::database() const {
    return parts_.database ? *parts_.database : AppDatabase::instance();
}

namespace {

// The shared state of one check's two requests: the first pass ends the wait.
struct CheckRace {
    AsyncEvent done;
    std::optional<qint64> passMs;
    std::vector<std::optional<QString>> failures;
    int ended = 0;
    ProbeClientList clients;
};

QCoro::Task<> runCheckRequest(std::shared_ptr<CheckRace> race, int index, QUrl url, qint64 limitMs) {
    std::pair<std::optional<QString>, qint64> answer{QStringLiteral("нет данных"), 0};
    try {
        auto asking = probeGenerate204(url, limitMs, [race](const auto& c) { race->clients.add(c); });
        answer = co_await asking;
    } catch (...) {
        answer = {QStringLiteral("ошибка"), 0};
    }
    ++race->ended;
    if (!answer.first) {
        if (!race->passMs) race->passMs = answer.second;
    } else {
        race->failures[static_cast<size_t>(index)] = answer.first;
    }
    if (race->passMs || race->ended == static_cast<int>(race->failures.size())) race->done.set();
}

}  // namespace

QCoro::Task<ConnectivityCheckResult> ConnectivityChecker::check(qint64 limitMs, std::function<bool()> quiet) {
    const QStringList urls = checkUrls();
    auto race = std::make_shared<CheckRace>();
    race->failures.resize(static_cast<size_t>(urls.size()));
    if (urls.isEmpty()) co_return ConnectivityCheckResult{};
    for (int i = 0; i < urls.size(); ++i) detach(runCheckRequest(race, i, QUrl(urls[i]), limitMs));
    co_await race->done.wait();
    if (race->passMs) {
        race->clients.closeAll();
        co_return ConnectivityCheckResult{true, *race->passMs};
    }
    QStringList parts;
    for (int i = 0; i < urls.size(); ++i)
        parts << QUrl(urls[i]).host() + QStringLiteral(": ") +
                     race->failures[static_cast<size_t>(i)].value_or(QStringLiteral("нет данных"));
    ConnectivityCheckResult failed{.failures = parts.join(QStringLiteral("; "))};
    bool silent = false;
    try {
        silent = quiet && quiet();
    } catch (...) {
    }
    if (!silent) log(QStringLiteral("туннель: generate_204 не прошёл (%1)").arg(failed.failures));
    co_return failed;
}

namespace {

// The downloads of one load probe, started one after another.
struct LoadRace {
    std::shared_ptr<AsyncEvent> wake = std::make_shared<AsyncEvent>();
    std::deque<std::pair<int, DownloadSample>> ended;
    ProbeClientList clients;
    int running = 0;

    void poke() { wake->set(); }
};

QCoro::Task<> runDownload(std::shared_ptr<LoadRace> race, int index, QUrl url, qint64 byteCount) {
    DownloadSample sample;
    try {
        auto downloading = downloadForProbe(url, byteCount, [race](const auto& c) { race->clients.add(c); });
        sample = co_await downloading;
    } catch (...) {
        sample.error = QStringLiteral("ошибка");
    }
    --race->running;
    race->ended.emplace_back(index, sample);
    race->poke();
}

}  // namespace

QCoro::Task<LoadProbe> ConnectivityChecker::runLoadProbe(qint64 byteCount) {
    std::optional<QString> policyTemplate =
        parts_.policyTemplate ? parts_.policyTemplate() : ProbePolicy::current().loadUrl;
    const QStringList targets = loadProbeUrls(
        byteCount, policyTemplate, parts_.loadTargets ? *parts_.loadTargets : appBuildConfig().loadProbeTargets);
    const bool oursSet = policyTemplate && !policyTemplate->isEmpty() && loadProbeUrlFor(*policyTemplate, byteCount) &&
                         !targets.isEmpty();
    auto race = std::make_shared<LoadRace>();
    int next = 0;
    const auto startNext = [&]() {
        ++race->running;
        detach(runDownload(race, next, QUrl(targets[next]), byteCount));
        ++next;
    };

    std::optional<DownloadSample> winner;
    std::optional<DownloadSample> lastEnded;
    QList<LoadTargetFailure> failures;
    bool oursEnded = false;
    bool allSilent = true;
    if (!targets.isEmpty()) startNext();
    while (!winner && (race->running > 0 || !race->ended.empty())) {
        if (race->ended.empty()) {
            race->wake = std::make_shared<AsyncEvent>();
            auto wake = race->wake;
            bool stagger = false;
            SingleShotTimer timer;
            if (next < targets.size())
                timer.start(kStaggerMs, [wake, &stagger]() {
                    stagger = true;
                    wake->set();
                });
            co_await wake->wait();
            timer.stop();
            if (race->ended.empty()) {
                if (stagger && next < targets.size()) startNext();
                continue;
            }
        }
        auto [index, sample] = race->ended.front();
        race->ended.pop_front();
        lastEnded = sample;
        if (oursSet && index == 0) oursEnded = true;
        if (sample.bytes > 0 || !sample.timedOut) allSilent = false;
        if (sample.bytes >= 1) {
            winner = sample;
            break;
        }
        failures << LoadTargetFailure{QUrl(targets[index]).host(), sample.error};
        if (next < targets.size()) startNext();
    }
    race->clients.closeAll();

    const DownloadSample s = winner ? *winner : lastEnded.value_or(DownloadSample{});
    const LoadProbe probe = summariseLoadProbe(s, winner.has_value(), failures, oursEnded && allSilent);
    if (!probe.ok) log(loadProbeFailureLine(probe, sampleSpeed(s)));
    co_return probe;
}

QCoro::Task<bool> ConnectivityChecker::isXdriveEntry(qint64 entryId) {
    if (entryId == 0) co_return false;
    try {
        auto reading = database().coreConfigDao().byId(entryId);
        const auto row = co_await reading;
        if (!row || !*row) co_return false;
        co_return isXdriveRow(**row);
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<bool> ConnectivityChecker::checkTunnelConnectivity() {
    const qint64 id = store().state().runningConfigId;
    auto reading = isXdriveEntry(id);
    const bool xdrive = co_await reading;
    auto checking = check(stretchProbeTimeout(kWatchdogLimitMs, xdrive));
    const ConnectivityCheckResult result = co_await checking;
    co_return result.ok;
}

}  // namespace vornak
