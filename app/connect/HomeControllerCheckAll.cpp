// The check of all countries: entry pings go outside the tunnel, so a running tunnel is lowered for
// the measurement and raised again afterwards, and one notice tells how the countries answered.
#include "connect/AppStateStore.h"
#include "connect/BackendProbeReporter.h"
#include "connect/EntryPlace.h"
#include "connect/HomeController.h"
#include "i18n/UiStrings.h"
#include "servers/EntryLabels.h"
#include "servers/PingService.h"
#include "storage/Preferences.h"

namespace vornak {

namespace {
constexpr int kStopWaitSteps = 50;
constexpr qint64 kStopWaitStepMs = 200;
constexpr qint64 kRaiseRetryMs = 3000;
constexpr qint64 kUnmeasured = 9000;

const QString kLinePrefix = QStringLiteral("проверка всех стран: ");

bool tunnelOnTheWay(VpnActionState s) {
    return s == VpnActionState::connecting || s == VpnActionState::connected || s == VpnActionState::disconnecting;
}

std::optional<qint64> sweepTime(Preferences& prefs) {
    const auto at = prefs.read(prefkeys::vnLastPingSweepAt).valueOr(std::nullopt);
    return at ? std::optional<qint64>(at->toMSecsSinceEpoch()) : std::nullopt;
}
}  // namespace

QCoro::Task<QList<CoreConfigRow>> storedEntryRows(HomeController& home) {
    HomeEntryStore* entries = home.parts().entries;
    QList<CoreConfigRow> rows;
    if (entries) {
        auto session = entries->sessionRows();
        if (const auto found = co_await session) rows << *found;
        auto others = entries->otherSubscriptionIds();
        if (const auto ids = co_await others) {
            for (qint64 id : *ids) {
                auto reading = entries->subscriptionRows(id);
                if (const auto found = co_await reading) rows << *found;
            }
        }
    }
    co_return rows;
}

QCoro::Task<QList<CheckAllCountryItem>> standInCheckAllItems(HomeController& home) {
    auto reading = storedEntryRows(home);
    const QList<CoreConfigRow> rows = co_await reading;
    // One item per country, in first-seen order; it answers when any of its entries has a delay.
    QList<CheckAllCountryItem> items;
    QHash<QString, int> byCode;
    for (const CoreConfigRow& row : rows) {
        if (isLimitEntry(row)) continue;
        const QString code = entryPlaceOfTag(row.tags).countryCode.value_or(QString());
        if (code.isEmpty()) continue;
        const bool measured = row.delay > 0 && row.delay < 10000 && row.delay != kUnmeasured;
        auto it = byCode.constFind(code);
        if (it == byCode.constEnd()) {
            byCode.insert(code, int(items.size()));
            items << CheckAllCountryItem{.title = entryDisplayName(row), .hasRows = true, .notResponding = !measured};
        } else if (measured) {
            items[*it].notResponding = false;
        }
    }
    co_return items;
}

QCoro::Task<> HomeController::checkAllCountries() {
    const auto watch = lifetime_.watch();
    const bool wasConnected = vpnActionState() == VpnActionState::connected;
    PingService& ping = parts_.ping ? *parts_.ping : PingService::instance();
    const std::optional<Parts::Sweep> sweep = parts_.sweep;
    const auto markBusy = [sweep, &ping](bool busy) {
        if (sweep && sweep->markBusy)
            sweep->markBusy(busy);
        else if (busy)
            ping.beginBusy();
        else
            ping.endBusy();
    };
    markBusy(true);
    const std::optional<QDateTime> before = prefs().read(prefkeys::vnLastPingSweepAt).valueOr(std::nullopt);
    try {
        if (!wasConnected) {
            auto pinging = pingHomeNodes(true);
            const bool measured = co_await pinging;
            if (watch) {
                auto picking = hooks().pickSniByPing(*this);
                co_await picking;
            }
            if (watch) {
                auto telling = checkAllSummaryNotice(measured, false, before);
                co_await telling;
            }
        } else {
            showNotice(currentStrings()->checkPausesConnection());
            log(kLinePrefix + QStringLiteral("кнопка при поднятом VPN — опускаю его на время замера"));
            bool measured = false;
            std::exception_ptr error;
            try {
                auto stopping = parts_.vpn->requestStop(QStringLiteral("кнопка «Проверить все страны» («Пинг»)"));
                (void)co_await stopping;
                for (int step = 0; step < kStopWaitSteps && watch && tunnelOnTheWay(vpnActionState()); ++step) {
                    auto waiting = sleepFor(kStopWaitStepMs);
                    co_await waiting;
                }
                if (watch) {
                    auto pinging = pingHomeNodes(false);
                    measured = co_await pinging;
                }
                if (watch) {
                    auto picking = hooks().pickSniByPing(*this);
                    co_await picking;
                }
            } catch (...) {
                error = std::current_exception();
            }
            // A tunnel lowered for the measurement comes back also when the measurement failed;
            // only a controller that went away leaves it down.
            if (watch && active()) {
                detach(raiseAfterCheckAll());
                auto telling = checkAllSummaryNotice(measured, true, before);
                co_await telling;
            }
            if (error) std::rethrow_exception(error);
        }
    } catch (...) {
        // Told by the notice or not at all; the busy mark ends below either way.
    }
    markBusy(false);
}

QCoro::Task<> HomeController::raiseAfterCheckAll() {
    const auto watch = lifetime_.watch();
    log(kLinePrefix + QStringLiteral("замер окончен — поднимаю VPN обратно"));
    const int before = parts_.vpn->operationId();
    auto starting = startConnection(QStringLiteral("после проверки всех стран"), false, true);
    const bool accepted = co_await starting;
    if (!watch || !accepted || !active()) co_return;
    if (parts_.vpn->operationId() != before + 1 || vpnActionState() != VpnActionState::failed) co_return;
    const int failedAt = parts_.vpn->operationId();
    auto waiting = sleepFor(kRaiseRetryMs);
    co_await waiting;
    if (!watch || !active() || parts_.vpn->operationId() != failedAt) co_return;
    const VpnActionState now = vpnActionState();
    if (now != VpnActionState::failed && now != VpnActionState::idle) co_return;
    log(kLinePrefix + QStringLiteral("VPN после замера не поднялся — повторяю старт"));
    auto again = startConnection(QStringLiteral("после проверки всех стран, повтор"), false, true);
    (void)co_await again;
}

QCoro::Task<> HomeController::checkAllSummaryNotice(bool measured, bool wasConnected,
                                                    std::optional<QDateTime> sweepBefore) {
    const auto watch = lifetime_.watch();
    if (!measured || !active()) co_return;
    QString text;
    try {
        const std::optional<qint64> after = sweepTime(prefs());
        const std::optional<qint64> beforeMs =
            sweepBefore ? std::optional<qint64>(sweepBefore->toMSecsSinceEpoch()) : std::nullopt;
        const auto strings = currentStrings();
        if (after && after != beforeMs) {
            auto listing = hooks().checkAllItems(*this);
            const QList<CheckAllCountryItem> items = co_await listing;
            if (!watch) co_return;
            const std::optional<CheckAllSummary> summary = summarizeCheckAll(items);
            if (summary) {
                QString line = kLinePrefix + memberName(summary->outcome);
                if (summary->deadName) line += QStringLiteral(" (") + *summary->deadName + QLatin1Char(')');
                log(line);
                text = checkAllSummaryText(*summary, strings.get());
            }
        } else {
            log(kLinePrefix + QStringLiteral("обход не состоялся"));
            text = strings->countryCheckFailed();
        }
        if (!active() || text.isEmpty()) co_return;
        if (wasConnected) text += QStringLiteral(" — ") + strings->reconnectingSuffix();
    } catch (...) {
        co_return;
    }
    showNotice(text);
}

QCoro::Task<bool> HomeController::pingHomeNodes(bool followUp) {
    HomeEntryStore* entries = parts_.entries;
    AppStateStore* store = parts_.store;
    const std::optional<Parts::Sweep> sweep = parts_.sweep;
    PingService* ping = parts_.ping;
    const qint64 sessionSub = prefs().read(prefkeys::vnSessionSubId).valueOr(0);
    QList<qint64> others;
    if (entries) {
        auto listing = entries->otherSubscriptionIds();
        if (const auto ids = co_await listing) others = *ids;
    }
    if (sessionSub <= 0 && others.isEmpty()) co_return false;
    store->setRefreshing(true);
    parts_.detectNetworkMode();
    const auto pingOne = [sweep, ping](qint64 subId, bool follow) -> QCoro::Task<Status> {
        if (sweep && sweep->pingSubscription) return sweep->pingSubscription(subId, follow);
        PingService& service = ping ? *ping : PingService::instance();
        return service.pingSubscription(subId, true, follow);
    };
    try {
        if (sessionSub > 0) {
            auto pinging = pingOne(sessionSub, followUp);
            (void)co_await pinging;
        }
        for (qint64 id : others) {
            auto pinging = pingOne(id, false);
            (void)co_await pinging;
        }
        if (sessionSub > 0) {
            auto reporting = sweep && sweep->reportEntryProbes
                                 ? sweep->reportEntryProbes(sessionSub)
                                 : BackendProbeReporter::instance().reportEntryProbes(sessionSub);
            co_await reporting;
        }
    } catch (...) {
        // The sweep ends early; what was measured stays measured.
    }
    store->setRefreshing(false);
    co_return true;
}

}  // namespace vornak
