#include "servers/TrafficQuota.h"

#include "servers/EntryLabels.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"

namespace vornak {

QCoro::Task<Expected<bool>> isLimitedEntry(AppDatabase& db, qint64 entryId) {
    if (entryId < 1) co_return false;
    auto row = co_await db.coreConfigDao().byId(entryId);
    if (!row) co_return unexpected(row.error());
    co_return *row&& isLimitEntry(**row);
}

qint64 TrafficQuotaState::remainingTopup() const {
    const qint64 overrun =
        tariffLimitBytes > 0 ? std::max<qint64>(tariffUsedBytes + localBytes - tariffLimitBytes, 0) : 0;
    return std::max<qint64>(topupLeftBytes - overrun, 0);
}

bool TrafficQuotaState::isExhausted() const {
    if (!active) return false;
    if (isExceeded()) return true;
    return tariffLimitBytes > 0 && tariffUsedBytes + localBytes >= tariffLimitBytes && remainingTopup() < 1;
}

bool meteredQuotaSpent() { return TrafficQuota::instance().value().isExhausted(); }

TrafficQuota& TrafficQuota::instance() {
    static TrafficQuota quota;
    return quota;
}

TrafficQuota::TrafficQuota(LimitCheck check) : check_(std::move(check)) {
    if (!check_) check_ = [](qint64 id) { return isLimitedEntry(AppDatabase::instance(), id); };
}

void TrafficQuota::update(const std::optional<QuotaInfo>& meteredQuota) {
    if (!meteredQuota) {
        if (!state_.active) return;
        state_.active = false;
        notify();
        return;
    }
    const QuotaInfo& q = *meteredQuota;
    state_.active = true;
    state_.limitBytes = q.limitBytes.value_or(0);
    state_.state = q.state;
    state_.tariffLimitBytes = q.tariffLimitBytes ? *q.tariffLimitBytes : q.limitBytes.value_or(0);
    state_.tariffUsedBytes = q.tariffUsedBytes ? *q.tariffUsedBytes : q.usedBytes.value_or(0);
    state_.topupLeftBytes = std::max<qint64>(0, q.purchasedLeftBytes);
    state_.periodEnd = q.tariffPeriodEnd;
    state_.localBytes = 0;
    notify();
}

void TrafficQuota::observe(const QuotaTrafficSample& sample) {
    qint64 entry = sample.runningEntryId;
    if (entry == 0 && (sample.connecting || sample.connected)) entry = sample.operationEntryId;
    if (entry != state_.trackedEntryId) {
        state_.trackedEntryId = entry;
        state_.onLimitEntry = false;
        state_.baselineBytes = sample.proxyTotalBytes;
        state_.checkNumber += 1;
        detach(checkEntry(entry, state_.checkNumber));
        return;
    }
    if (!sample.proxyTotalBytes) return;
    const qint64 total = *sample.proxyTotalBytes;
    if (state_.baselineBytes && sample.connected && state_.onLimitEntry) {
        qint64 delta = total - *state_.baselineBytes;
        if (delta < 0) delta = total;  // the core's counters started again
        if (delta > 0) {
            state_.localBytes += delta;
            state_.baselineBytes = total;
            notify();
            return;
        }
    }
    state_.baselineBytes = total;
}

QCoro::Task<> TrafficQuota::checkEntry(qint64 entryId, qint64 checkNumber) {
    const auto alive = guard_.watch();
    const auto check = check_;
    Expected<bool> answer = false;
    try {
        answer = co_await check(entryId);
    } catch (...) {
        co_return;
    }
    if (!alive || state_.checkNumber != checkNumber || !answer) co_return;
    state_.onLimitEntry = *answer;
}

void TrafficQuota::listen(EventStream<QuotaTrafficSample>& appStates) {
    if (listening_.active()) return;
    listening_ = appStates.subscribe([this](const QuotaTrafficSample& sample) { observe(sample); });
}

}  // namespace vornak
