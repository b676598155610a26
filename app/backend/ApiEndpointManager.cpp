#include "backend/ApiEndpointManager.h"

#include "backend/AppBuildConfig.h"
#include "backend/EndpointClients.h"
#include "common/Clock.h"
#include "common/Crypto.h"
#include "common/Text.h"
#include "log/AppLog.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"

#include <QDateTime>

#include <algorithm>
#include <memory>

namespace vornak {
namespace {

constexpr qint64 kDayMs = 24LL * 3600 * 1000;
constexpr qint64 kStaggerMs = 300;
constexpr qint64 kProbeTimeoutMs = 4000;
constexpr qint64 kProbeViaTunnelTimeoutMs = 10000;
constexpr int kMaxReports = 200;

QString cutDescription(const QString& text) {
    if (text.size() <= 120) return text;
    return text.left(117) + QStringLiteral("…");
}

Json eventOf(const ApiEndpoint& e) {
    Json j = Json::object();
    j["endpoint"] = toStd(e.url);
    j["kind"] = toStd(e.kind);
    return j;
}

}  // namespace

ApiEndpointManager& ApiEndpointManager::instance() {
    static ApiEndpointManager manager(KeyValueStore::instance());
    return manager;
}

ApiEndpointManager::ApiEndpointManager(KeyValueStore& store) : store_(store) {
    endpoints_ = builtInEndpoints();
    if (!endpoints_.isEmpty()) current_ = endpoints_.first();
    log_ = [](const QString& line) { appLog(line); };
}

ApiEndpointManager::~ApiEndpointManager() { lifetime_.invalidate(); }

void ApiEndpointManager::log(const QString& line) const {
    if (log_) log_(line);
}

void ApiEndpointManager::installVpnHooks(VpnHooks hooks) {
    hooks_ = std::move(hooks);
    hooksInstalled_ = true;
}

bool ApiEndpointManager::isVpnSwitching() {
    const bool switching = hooks_.isVpnSwitching();
    if (!switching) switchBreakLogged_ = false;
    return switching;
}

bool ApiEndpointManager::viaTunnel(const ApiEndpoint& endpoint) const {
    return hooks_.isVpnUp() && !hooks_.bypassesTunnel(endpoint);
}

int ApiEndpointManager::endpointPosition(const ApiEndpoint& endpoint) const {
    const auto sorted = sortedEndpoints();
    for (qsizetype i = 0; i < sorted.size(); ++i)
        if (sorted[i].url == endpoint.url) return static_cast<int>(i) + 1;
    return 0;
}

bool ApiEndpointManager::verifyList(const QString& doc, const QString& sig) {
    return verifyList(doc, sig, appBuildConfig().endpointListKey);
}

bool ApiEndpointManager::verifyList(const QString& doc, const QString& sig, const QString& keyBase64) {
    if (sig.isEmpty()) return false;
    const auto key = decodeBase64Strict(keyBase64.toLatin1());
    const auto signature = decodeBase64Strict(sig.toLatin1());
    return key && signature && crypto::ed25519Verify(*key, doc.toUtf8(), *signature);
}

void ApiEndpointManager::restore() {
    if (restored_) return;
    restored_ = true;
    Preferences prefs(store_);
    const auto stored = prefs.read(prefkeys::vnApiEndpoints);
    if (!stored) return;
    if (*stored && !(*stored)->isEmpty()) {
        auto container = parseJson((*stored)->toUtf8());
        if (container && container->is_object()) {
            const QString doc = container->contains("doc") && (*container)["doc"].is_string() ? qstr((*container)["doc"]) : QString();
            const QString sig = container->contains("sig") && (*container)["sig"].is_string() ? qstr((*container)["sig"]) : QString();
            if (!doc.isEmpty() && verifyList(doc, sig)) {
                auto parsedDoc = parseJson(doc.toUtf8());
                if (parsedDoc && parsedDoc->is_object() && parsedDoc->contains("endpoints")) {
                    const auto list = parseEndpointList((*parsedDoc)["endpoints"]);
                    if (list && !list->isEmpty()) endpoints_ = mergeWithDefaultEndpoints(*list);
                }
            }
        }
    }
    const auto lastGood = prefs.read(prefkeys::vnApiEndpointLastGood);
    if (!lastGood) return;
    const auto chosenAt = prefs.read(prefkeys::vnApiEndpointChosenAt);
    if (!chosenAt) return;
    if (*lastGood) {
        for (const auto& e : std::as_const(endpoints_)) {
            if (e.url == **lastGood) {
                current_ = e;
                chosenAtMs_ = *chosenAt ? std::optional<qint64>((*chosenAt)->toMSecsSinceEpoch()) : std::nullopt;
                return;
            }
        }
    }
    const auto sorted = endpoints_.isEmpty() ? sortedByPriority(builtInEndpoints()) : sortedEndpoints();
    if (!sorted.isEmpty()) current_ = sorted.first();
    chosenAtMs_.reset();
}

bool ApiEndpointManager::choiceStale() const {
    if (!chosenAtMs_) return true;
    return clock().epochMs() - *chosenAtMs_ > kDayMs;
}

QCoro::Task<ApiEndpoint> ApiEndpointManager::current() {
    restore();
    const bool stale = choiceStale();
    if ((stale || errorsInRow_ > 2) && !isVpnSwitching()) {
        const QString reason = stale ? QStringLiteral("выбор устарел")
                                     : QStringLiteral("ошибок подряд ") + QString::number(errorsInRow_);
        auto watch = lifetime_.watch();
        auto searching = search(reason);
        co_await searching;
        if (!watch) co_return ApiEndpoint{};
    }
    co_return ApiEndpoint(current_);  // a copy: QCoro moves from an lvalue given to co_return
}

// Coroutines in this folder build a task into a named local before awaiting it, and make capturing
// lambdas outside coroutine bodies: GCC 12 releases temporaries of a co_await expression twice
// (a lambda capturing a text inside the operand freed that text under the running search).
std::function<QCoro::Task<>()> ApiEndpointManager::searchStarter(const QString& reason) {
    return [this, reason]() { return runSearch(reason); };
}

QCoro::Task<> ApiEndpointManager::search(QString reason) {
    if (searchFlight_.inFlight() || !isPaused()) {
        auto flight = searchFlight_.run(searchStarter(reason));
        co_await flight;
    }
}

QString ApiEndpointManager::vpnStateText() {
    if (!hooksInstalled_) return QStringLiteral("не отслеживается");
    if (isVpnSwitching()) return QStringLiteral("переключается");
    if (hooks_.isVpnUp()) return QStringLiteral("поднят");
    return QStringLiteral("опущен");
}

QCoro::Task<> ApiEndpointManager::runSearch(QString reason) {
    auto watch = lifetime_.watch();
    log(QStringLiteral("endpoints: перебор — повод ") + reason + QStringLiteral(", VPN ") + vpnStateText());

    const ApiEndpoint first = current_;
    const bool firstOk = co_await probe(first);
    if (!watch) co_return;
    reportProbe(first, firstOk);
    log(QStringLiteral("endpoints: проба ") + first.toString() + QStringLiteral(" — ") +
        (firstOk ? QStringLiteral("ок") : QStringLiteral("провал")));
    if (firstOk) {
        select(first);
        co_return;
    }

    QList<ApiEndpoint> candidates;
    for (const auto& e : endpoints_.isEmpty() ? sortedByPriority(builtInEndpoints()) : sortedEndpoints())
        if (e.url != current_.url) candidates << e;
    if (candidates.isEmpty()) {
        log(QStringLiteral("endpoints: запасных адресов нет — остаёмся на ") + current_.toString());
        pauseAfterEmptySearch();
        co_return;
    }

    // The candidates race: each starts 0.3 s after the one before, the first answer decides, and
    // candidates whose turn has not come when it does are never probed.
    auto race = std::make_shared<SearchRace>();
    race->remaining = static_cast<int>(candidates.size());
    for (qsizetype i = 0; i < candidates.size(); ++i) detach(probeCandidate(this, race, watch, static_cast<int>(i), candidates[i]));
    co_await race->done.wait();
    if (!watch) co_return;

    QString line = QStringLiteral("endpoints: кандидаты — ответили ") + QString::number(race->answered) +
                   QStringLiteral(" из ") + QString::number(race->probed);
    const int unused = static_cast<int>(candidates.size()) - race->probed;
    if (unused > 0) line += QStringLiteral(", ещё ") + QString::number(unused) + QStringLiteral(" не понадобились");
    log(line);
    if (!race->winner) {
        pauseAfterEmptySearch();
    } else {
        select(*race->winner);
    }
}

QCoro::Task<> ApiEndpointManager::probeCandidate(ApiEndpointManager* self, std::shared_ptr<SearchRace> race,
                                                 LifetimeGuard::Watch watch, int index, ApiEndpoint candidate) {
    co_await sleepFor(kStaggerMs * index);
    if (!watch) co_return;
    if (!race->decided) {
        self->noteAttempt();
        const bool ok = co_await self->probe(candidate);
        if (!watch) co_return;
        if (!race->decided) {
            self->reportProbe(candidate, ok);
            ++race->probed;
            if (ok) {
                ++race->answered;
                race->decided = true;
                race->winner = candidate;
                race->done.set();
            }
        }
    }
    if (--race->remaining == 0 && !race->decided) {
        race->decided = true;
        race->done.set();
    }
}

QCoro::Task<bool> ApiEndpointManager::probe(const ApiEndpoint& endpoint) {
    if (prober_) {
        auto scripted = prober_(endpoint);
        co_return co_await scripted;
    }
    const qint64 timeout = viaTunnel(endpoint) ? kProbeViaTunnelTimeoutMs : kProbeTimeoutMs;
    auto client = createEndpointClient(endpoint, *this, timeout, false);
    HttpRequest request;
    request.path = QStringLiteral("/health");
    request.maxBodyBytes = kSmallJsonMaxBodyBytes;
    auto sending = client->send(std::move(request));
    const HttpOutcome out = co_await sending;
    client->close();
    co_return out && out->status >= 200 && out->status <= 299;
}

void ApiEndpointManager::select(const ApiEndpoint& endpoint) {
    const bool changed = endpoint.url != current_.url;
    errorsInRow_ = 0;
    emptySearches_ = 0;
    pauseUntilMs_.reset();
    current_ = endpoint;
    chosenAtMs_ = clock().epochMs();
    persist();
    if (changed) {
        Json e = eventOf(endpoint);
        e["ok"] = true;
        e["switch"] = true;
        queueReport(std::move(e));
    }
    log(QStringLiteral("endpoints: выбран ") + endpoint.toString() + (changed ? QStringLiteral(" (смена адреса)") : QString()));
}

void ApiEndpointManager::persist() {
    Preferences prefs(store_);
    prefs.write(prefkeys::vnApiEndpointLastGood, current_.url);
    prefs.write(prefkeys::vnApiEndpointChosenAt, QDateTime::fromMSecsSinceEpoch(chosenAtMs_.value_or(clock().epochMs())));
}

void ApiEndpointManager::onResponse(const ApiEndpoint& endpoint) {
    const int hadEmpty = emptySearches_;
    errorsInRow_ = 0;
    emptySearches_ = 0;
    pauseUntilMs_.reset();
    isVpnSwitching();
    if (endpoint.url != current_.url || !chosenAtMs_) {
        current_ = endpoint;
        chosenAtMs_ = clock().epochMs();
        persist();
    } else if (hadEmpty > 0 && choiceStale()) {
        chosenAtMs_ = clock().epochMs();
        persist();
        log(QStringLiteral("endpoints: перебор никого не нашёл, текущий адрес отвечает — выбор подтверждён на сутки"));
    }
}

QCoro::Task<> ApiEndpointManager::onError(const ApiEndpoint& endpoint, HttpFailure failure) {
    const std::optional<QString> reason = countFailure(endpoint, failure);
    if (reason) {
        auto searching = search(*reason);
        co_await searching;
    }
}

std::optional<QString> ApiEndpointManager::countFailure(const ApiEndpoint& endpoint, const HttpFailure& failure) {
    if (endpoint.url != current_.url) return std::nullopt;
    if (isVpnSwitching()) {
        if (!switchBreakLogged_) {
            log(QStringLiteral("endpoints: обрыв во время переключения VPN — адрес не переоцениваю"));
            switchBreakLogged_ = true;
        }
        return std::nullopt;
    }
    ++errorsInRow_;
    Json e = eventOf(endpoint);
    e["ok"] = false;
    e["error"] = toStd(cutDescription(failure.description));
    queueReport(std::move(e));
    const bool hard = (failure.kind == TransportErrorKind::connectionTimeout ||
                       failure.kind == TransportErrorKind::connectionError ||
                       failure.kind == TransportErrorKind::badCertificate) &&
                      !viaTunnel(endpoint);
    if (errorsInRow_ <= 2 && !hard) return std::nullopt;
    QString reason = transportErrorKindName(failure.kind);
    if (errorsInRow_ > 1) reason += QStringLiteral(" ×") + QString::number(errorsInRow_);
    return reason;
}

void ApiEndpointManager::pauseAfterEmptySearch() {
    if (isVpnSwitching()) {
        log(QStringLiteral("endpoints: никто не ответил, но VPN переключался — паузу не ставлю"));
        return;
    }
    const qint64 seconds = std::min<qint64>(60LL << std::min(emptySearches_, 10), 900);
    ++emptySearches_;
    const qint64 now = clock().epochMs();
    pauseStartMs_ = now;
    pauseUntilMs_ = now + seconds * 1000;
    pausePathKey_ = hooks_.networkPathKey();
    log(QStringLiteral("endpoints: никто не ответил — следующий перебор не раньше чем через ") + QString::number(seconds) +
        QStringLiteral(" с"));
}

bool ApiEndpointManager::isPaused() {
    if (!pauseUntilMs_) return false;
    const qint64 now = clock().epochMs();
    if (pauseStartMs_ && now < *pauseStartMs_) return false;
    if (now >= *pauseUntilMs_) return false;
    if (hooks_.networkPathKey() == pausePathKey_) return true;
    log(QStringLiteral("endpoints: путь к панели сменился (VPN или сеть) — тихое окно снято"));
    pauseUntilMs_.reset();
    emptySearches_ = 0;
    return false;
}

QList<Json> ApiEndpointManager::drainReports() {
    QList<Json> out(reports_.begin(), reports_.end());
    reports_.clear();
    return out;
}

void ApiEndpointManager::queueReport(Json event) {
    if (static_cast<int>(reports_.size()) >= kMaxReports) reports_.pop_front();
    reports_.push_back(std::move(event));
}

void ApiEndpointManager::reportProbe(const ApiEndpoint& endpoint, bool ok) {
    Json e = eventOf(endpoint);
    e["ok"] = ok;
    if (!ok) e["error"] = "probe_failed";
    queueReport(std::move(e));
}

void ApiEndpointManager::beginUserRequest() {
    stats_.setIfChanged(EndpointSearchStats{1, static_cast<int>(endpoints_.size()) + 1});
    pauseUntilMs_.reset();
}

void ApiEndpointManager::endUserRequest() { stats_.setIfChanged(std::nullopt); }

void ApiEndpointManager::noteAttempt() {
    const auto& v = stats_.value();
    if (!v) return;
    const int attempt = v->attempt + 1;
    const int total = std::max({static_cast<int>(endpoints_.size()) + 1, v->total, attempt});
    stats_.setIfChanged(EndpointSearchStats{attempt, total});
}

}  // namespace vornak
