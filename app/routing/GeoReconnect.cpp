#include "routing/GeoReconnect.h"

#include "i18n/UiStrings.h"
#include "log/AppLog.h"
#include "routing/GeoRouting.h"

#include <QMap>
#include <QStringList>

namespace vornak {

namespace {

constexpr qint64 kDebounceMs = 1500;
constexpr qint64 kWaitRetryMs = 2000;
constexpr qint64 kWaitGiveUpMs = 60'000;
constexpr qint64 kRestartQuietMs = 10'000;

const QString kRestartReason = QStringLiteral("гео: правила изменились");

}  // namespace

GeoReconnectRunner::GeoReconnectRunner(AppStateStore& appState, GeoReconnectHooks hooks)
    : appState_(appState), hooks_(std::move(hooks)) {
    if (!hooks_.log) hooks_.log = [](const QString& line) { appLog(line); };
}

void GeoReconnectRunner::run(const QString& reason) {
    if (running_) {
        rerun_ = true;
        return;
    }
    detach(runLoop(reason));
}

void GeoReconnectRunner::settingsChanged() {
    debounce_.start(kDebounceMs, [this] { run(QStringLiteral("настройки")); });
}

void GeoReconnectRunner::setRoutingBusy(std::function<bool()> busy) {
    hooks_.routingBusy = busy ? std::move(busy) : [] { return false; };
}

void GeoReconnectRunner::cancelPending() {
    wait_.stop();
    firstWaitMs_.reset();
}

QCoro::Task<> GeoReconnectRunner::runLoop(QString reason) {
    const auto alive = lifetime_.watch();
    running_ = true;
    try {
        co_await evaluate(reason);
    } catch (...) {
        // An evaluation that fails is dropped; the next trigger evaluates afresh.
    }
    if (!alive) co_return;
    running_ = false;
    if (rerun_) {
        rerun_ = false;
        run(reason);
    }
}

GeoReconnectDecision GeoReconnectRunner::decide(const std::optional<QString>& running, const QString& current,
                                                qint64 nowMs) const {
    const AppState& s = appState_.state();
    if (s.vpnActionState != VpnActionState::connected || !running || running->isEmpty())
        return GeoReconnectDecision::nothing;
    if (current == *running) return GeoReconnectDecision::nothing;
    if (failedKey_ && *failedKey_ == current) return GeoReconnectDecision::nothing;
    if (s.vpnBusy || hooks_.endpointSearchRunning() || hooks_.routingBusy() || hooks_.packsBuilding() || s.pinging)
        return GeoReconnectDecision::wait;
    if (lastRestartMs_) {
        const qint64 since = nowMs - *lastRestartMs_;
        if (since >= 0 && since < kRestartQuietMs) return GeoReconnectDecision::wait;
    }
    return GeoReconnectDecision::restartNow;
}

QCoro::Task<> GeoReconnectRunner::evaluate(QString reason) {
    const auto alive = lifetime_.watch();
    const std::optional<QString> running = hooks_.runningKey();
    auto currentTask = hooks_.currentKey();
    const QString current = co_await currentTask;
    if (!alive) co_return;
    const qint64 now = clock().monotonicMs();
    switch (decide(running, current, now)) {
        case GeoReconnectDecision::nothing:
            cancelPending();
            break;
        case GeoReconnectDecision::wait:
            scheduleRetry(reason, now);
            break;
        case GeoReconnectDecision::restartNow: {
            cancelPending();
            auto restarting = restart(*running, current, reason);
            co_await restarting;
            break;
        }
    }
}

void GeoReconnectRunner::scheduleRetry(const QString& reason, qint64 nowMs) {
    if (!firstWaitMs_) firstWaitMs_ = nowMs;
    if (nowMs - *firstWaitMs_ > kWaitGiveUpMs) {
        cancelPending();
        return;
    }
    wait_.start(kWaitRetryMs, [this, reason] { run(reason); });
}

QCoro::Task<> GeoReconnectRunner::restart(QString runningKey, QString currentKey, QString reason) {
    const auto alive = lifetime_.watch();
    const QString change = routingSettingsDiffText(runningKey, currentKey);
    lastRestartMs_ = clock().monotonicMs();
    ++restartCount_;
    reconnecting_.set(true);
    struct ClearFlag {
        LifetimeGuard::Watch alive;
        ObservableValue<bool>* flag;
        ~ClearFlag() {
            if (alive) flag->set(false);
        }
    } clearFlag{alive, &reconnecting_};

    hooks_.toast(UiStrings(appState_.uiLocale()).rulesUpdatedReconnecting());
    hooks_.log(QStringLiteral("гео: правила изменились (%1; повод — %2) — переподключаю туннель").arg(change, reason));

    recordedEntryId_ = appState_.state().runningConfigId;
    if (recordedEntryId_ == 0) recordedEntryId_ = hooks_.lastConfigId();
    auto restarting = hooks_.restart(kRestartReason);
    const bool restarted = co_await restarting;
    if (!alive) co_return;
    const auto keyMoved = [&] { return hooks_.runningKey().value_or(QString()) != runningKey; };
    if (restarted && keyMoved()) co_return;

    hooks_.log(QStringLiteral("гео: переподключение не удалось — повторяю старт"));
    qint64 entryId = recordedEntryId_;
    if (entryId == 0) entryId = appState_.state().runningConfigId;
    if (entryId == 0) entryId = hooks_.lastConfigId();
    bool repeated = false;
    if (entryId != 0) {
        auto starting = hooks_.startEntry(entryId, kRestartReason + QStringLiteral(", повтор"));
        repeated = co_await starting;
        if (!alive) co_return;
    }
    if (repeated && keyMoved()) co_return;

    failedKey_ = currentKey;
    hooks_.log(
        QStringLiteral("гео: переподключение не удалось и повтором — правила вступят при следующем подключении"));
}

// --- Change text ---

namespace {

struct KeyItems {
    QMap<QString, QString> values;
    bool has(const QString& name) const { return values.contains(name); }
    QString value(const QString& name) const { return values.value(name); }
};

KeyItems parseKey(const QString& key) {
    KeyItems out;
    for (const QString& item : key.split(QLatin1Char(';'))) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq > 0) out.values.insert(item.left(eq), item.mid(eq + 1));
    }
    return out;
}

int countItems(const KeyItems& key, const QString& name) {
    const QString value = key.value(name);
    return value.isEmpty() ? 0 : static_cast<int>(value.split(QLatin1Char(',')).size());
}

}  // namespace

QString routingSettingsDiffText(const QString& oldKey, const QString& newKey) {
    if (oldKey == newKey) return {};
    const KeyItems a = parseKey(oldKey);
    const KeyItems b = parseKey(newKey);
    const auto differs = [&](const QString& name) {
        return a.has(name) != b.has(name) || a.value(name) != b.value(name);
    };
    QStringList parts;
    const QString geo = QStringLiteral("geo");
    if (a.has(geo) != b.has(geo))
        parts << (b.has(geo) ? QStringLiteral("правила выключены") : QStringLiteral("правила включены"));
    else if (a.has(geo) && a.value(geo) != b.value(geo))
        parts << QStringLiteral("причина отключения");
    if (differs(QStringLiteral("mode"))) {
        const auto shown = [](const KeyItems& k) {
            return k.has(QStringLiteral("mode")) ? k.value(QStringLiteral("mode")) : QStringLiteral("—");
        };
        parts << QStringLiteral("режим ") + shown(a) + QStringLiteral(" → ") + shown(b);
    }
    if (differs(QStringLiteral("dir"))) parts << QStringLiteral("направления категорий");
    if (differs(QStringLiteral("svc")))
        parts << QStringLiteral("сервисы %1 → %2")
                     .arg(countItems(a, QStringLiteral("svc")))
                     .arg(countItems(b, QStringLiteral("svc")));
    if (differs(QStringLiteral("ads")))
        parts << (b.value(QStringLiteral("ads")) == QStringLiteral("true") ? QStringLiteral("реклама вкл")
                                                                           : QStringLiteral("реклама выкл"));
    if (differs(QStringLiteral("user")))
        parts << QStringLiteral("своих правил %1 → %2")
                     .arg(countItems(a, QStringLiteral("user")))
                     .arg(countItems(b, QStringLiteral("user")));
    if (differs(QStringLiteral("dns")) || differs(QStringLiteral("dnsCn")) || differs(QStringLiteral("doh")))
        parts << QStringLiteral("DNS прямого трафика");
    if (differs(QStringLiteral("quic")))
        parts << (b.has(QStringLiteral("quic")) ? QStringLiteral("QUIC выкл") : QStringLiteral("QUIC вкл"));
    if (differs(QStringLiteral("proc")))
        parts << QStringLiteral("приложений %1 → %2")
                     .arg(countItems(a, QStringLiteral("proc")))
                     .arg(countItems(b, QStringLiteral("proc")));
    if (differs(QStringLiteral("packs"))) parts << QStringLiteral("наборы");
    if (differs(QStringLiteral("profile"))) parts << QStringLiteral("профиль сети");
    if (differs(QStringLiteral("fakeDns"))) parts << QStringLiteral("FakeDNS");
    return parts.join(QStringLiteral("; "));
}

// --- Process-wide instance ---

GeoReconnect& GeoReconnect::instance() {
    static GeoReconnect reconnect;
    return reconnect;
}

void GeoReconnect::cancelPending() {
    if (runner_) runner_->cancelPending();
}

void GeoReconnect::setRoutingBusy(std::function<bool()> busy) {
    routingBusy_ = busy;
    if (runner_) runner_->setRoutingBusy(std::move(busy));
}

QCoro::Task<> GeoReconnect::start(AppStateStore& appState, GeoReconnectHooks hooks, Sources sources) {
    if (started_) co_return;
    started_ = true;
    auto loading = sources.loadRunningKey();
    co_await loading;
    if (routingBusy_) hooks.routingBusy = routingBusy_;
    runner_ = std::make_unique<GeoReconnectRunner>(appState, std::move(hooks));
    GeoReconnectRunner* runner = runner_.get();
    restartingSub_ = runner->reconnecting().subscribe([this](bool on) { restarting_.setIfChanged(on); });
    restarting_.setIfChanged(runner->reconnecting().value());
    if (sources.routing) routingSub_ = sources.routing->listen([runner] { runner->settingsChanged(); });
    if (sources.listenPacks) packsSub_ = sources.listenPacks([runner] { runner->run(QStringLiteral("набор")); });
    if (sources.listenForeground)
        foregroundSub_ = sources.listenForeground([runner] { runner->run(QStringLiteral("экран")); });
    stateSub_ = appState.subscribe([runner, last = appState.state().vpnActionState](const AppState& s) mutable {
        if (s.vpnActionState == last) return;
        last = s.vpnActionState;
        if (last == VpnActionState::connected)
            runner->run(QStringLiteral("подключение"));
        else
            runner->cancelPending();
    });
}

}  // namespace vornak
