#include "connect/TopUpController.h"

#include "backend/ApiClient.h"
#include "backend/SessionData.h"
#include "backend/SessionSync.h"
#include "common/ToastService.h"
#include "i18n/UiStrings.h"
#include "log/AppLog.h"
#include "servers/TrafficQuota.h"

namespace vornak {
namespace {

const QString kLog = QStringLiteral("докупка: ");
const QString kMeteredLog = QStringLiteral("режим для мобильной сети: ");

// The services of this layer and below; what lies above (the browser, the app's lifecycle, the
// sheet) answers "no" until the composition root gives its own.
TopUpController::Parts withDefaults(TopUpController::Parts p) {
    if (!p.post)
        p.post = [](QString path, Json body) { return ApiClient::instance().postWithRetry(std::move(path), std::move(body)); };
    if (!p.get) p.get = [](QString path) { return ApiClient::instance().get(std::move(path)); };
    if (!p.openExternal) p.openExternal = [](const QString&) { return false; };
    if (!p.quotaExhausted) p.quotaExhausted = [] { return TrafficQuota::instance().value().isExhausted(); };
    if (!p.toast) p.toast = [](const QString& text) { ToastService::instance().show(text); };
    if (!p.inForeground) p.inForeground = [] { return false; };
    if (!p.onForeground) p.onForeground = [](std::function<void()>) { return Subscription{}; };
    if (!p.forcedSync)
        p.forcedSync = []() -> QCoro::Task<bool> {
            auto syncing = SessionSync::instance().sync(true);
            const SessionSyncResult result = co_await syncing;
            co_return result.status == SessionSyncStatus::success;
        };
    if (!p.currentOffer)
        p.currentOffer = []() -> std::optional<TopUpOffer> {
            const std::optional<SessionData> session = SessionSync::instance().currentData();
            return session ? session->meteredTopup : std::nullopt;
        };
    if (!p.topUpAvailable) p.topUpAvailable = [] { return false; };
    if (!p.openTopUpSheets) p.openTopUpSheets = [] { return 0; };
    if (!p.showSheet) p.showSheet = [](TopUpSheetRequest) -> QCoro::Task<> { co_return; };
    return p;
}

}  // namespace

std::optional<std::pair<QString, QUrl>> parseTopUpOrder(const std::optional<Json>& answer) {
    if (!answer || !answer->is_object()) return std::nullopt;
    const QString id = sessionjson::text(*answer, "order_id").trimmed();
    const QUrl page(sessionjson::text(*answer, "payment_url").trimmed());
    if (id.isEmpty() || !page.isValid() || page.scheme().toLower() != QLatin1String("https") || page.host().isEmpty())
        return std::nullopt;
    return std::make_pair(id, page);
}

std::pair<TopUpOrderStatus, std::optional<qint64>> parseTopUpStatus(const std::optional<Json>& answer) {
    if (!answer || !answer->is_object()) return {TopUpOrderStatus::pending, std::nullopt};
    std::optional<qint64> gb = sessionjson::looseInt(*answer, "gb");
    if (gb && *gb < 1) gb.reset();
    const QString status = sessionjson::text(*answer, "status").trimmed();
    if (status == QLatin1String("paid")) return {TopUpOrderStatus::paid, gb};
    if (status == QLatin1String("failed")) return {TopUpOrderStatus::failed, gb};
    return {TopUpOrderStatus::pending, gb};
}

TopUpController& TopUpController::instance() {
    static TopUpController controller(Parts{});
    return controller;
}

void TopUpController::setParts(Parts parts) { parts_ = withDefaults(std::move(parts)); }

TopUpController::TopUpController(Parts parts) : parts_(withDefaults(std::move(parts))) {}

TopUpController::~TopUpController() = default;

void TopUpController::log(const QString& line) const {
    if (parts_.log)
        parts_.log(line);
    else
        appLog(line);
}

void TopUpController::toast(const QString& text) const { parts_.toast(text); }

QCoro::Task<> TopUpController::offerSheet(bool enableMeteredAfterPay) {
    const std::optional<TopUpOffer> offer = parts_.currentOffer();
    if (!offer || !parts_.topUpAvailable() || parts_.openTopUpSheets() >= 1) co_return;
    TopUpSheetRequest request;
    request.offer = *offer;
    request.enableMeteredAfterPay = enableMeteredAfterPay;
    request.buy = [this, enableMeteredAfterPay](TopUpPackage package) { return start(std::move(package), enableMeteredAfterPay); };
    try {
        auto showing = parts_.showSheet(std::move(request));
        co_await showing;
    } catch (const std::exception& e) {
        log(kLog + QStringLiteral("панель докупки не открылась: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<bool> TopUpController::start(TopUpPackage package, bool enableMeteredAfterPay) {
    if (busy_.value()) co_return false;
    busy_.set(true);
    const quint64 g = generation_;
    const auto alive = lifetime_.watch();
    bool result = false;
    try {
        auto posting = parts_.post(QStringLiteral("/metered/topup"), Json{{"package_id", package.id.toStdString()}});
        const std::optional<Json> body = co_await posting;
        if (!alive) co_return false;
        const auto made = parseTopUpOrder(body);
        if (!made) {
            log(kLog + QStringLiteral("панель не создала заказ (пакет ") + package.id + QLatin1Char(')'));
            toast(currentStrings()->topUpPaymentFailed());
        } else {
            toast(currentStrings()->topUpBankPageNote());
            bool opened = false;
            try {
                opened = parts_.openExternal(made->second.toString());
            } catch (...) {
            }
            if (!opened) {
                log(kLog + QStringLiteral("страница оплаты не открылась"));
                toast(currentStrings()->topUpPaymentFailed());
            } else if (generation_ == g) {
                stopPolling();
                slowNoticeShown_ = false;
                order_ = TopUpOrder{made->first, package.gb, enableMeteredAfterPay, clock().nowUtc()};
                log(kLog + QStringLiteral("заказ создан (пакет ") + package.id +
                    (enableMeteredAfterPay ? QStringLiteral(", включить после оплаты") : QString()) +
                    QStringLiteral(") — жду возврата"));
                if (!resumeListener_) resumeListener_ = parts_.onForeground([this] { onResume(); });
                result = true;
            }
        }
    } catch (...) {
        result = false;
    }
    // A sign-out meanwhile has already released the flag, perhaps for a newer order.
    if (alive && generation_ == g) busy_.set(false);
    co_return result;
}

void TopUpController::onResume() {
    if (!order_) return;
    const QDateTime now = clock().nowUtc();
    if (order_->createdAt.msecsTo(now) > kOrderLifetimeMs) {
        order_.reset();
        stopPolling();
        return;
    }
    pollDeadlineMs_ = now.toMSecsSinceEpoch() + kPollWindowMs;
    if (pollTimer_.isActive()) return;
    // The timer first: a first poll that settles the order at once stops it again.
    pollTimer_.start(kPollPeriodMs, [this] { detach(pollStatus()); });
    detach(pollStatus());
}

void TopUpController::stopPolling() {
    pollTimer_.stop();
    pollDeadlineMs_.reset();
}

QCoro::Task<> TopUpController::pollStatus() {
    if (!order_ || pollInFlight_) co_return;
    if (pollDeadlineMs_ && clock().epochMs() > *pollDeadlineMs_) {
        stopPolling();
        log(kLog + QStringLiteral("банк не подтвердил оплату за 2 мин — жду /session"));
        if (!slowNoticeShown_) {
            slowNoticeShown_ = true;
            toast(currentStrings()->topUpPaymentPending());
        }
        co_return;
    }
    const TopUpOrder asked = *order_;
    const auto alive = lifetime_.watch();
    pollInFlight_ = true;
    std::optional<Json> body;
    try {
        auto getting = parts_.get(QStringLiteral("/metered/topup/") +
                                  QString::fromLatin1(QUrl::toPercentEncoding(asked.orderId)));
        body = co_await getting;
    } catch (...) {
    }
    if (!alive) co_return;
    pollInFlight_ = false;
    // A sign-out or a newer order while the answer was on its way.
    if (!order_ || *order_ != asked) co_return;

    const auto [status, gb] = parseTopUpStatus(body);
    if (status == TopUpOrderStatus::failed) {
        order_.reset();
        stopPolling();
        log(kLog + QStringLiteral("оплата не прошла"));
        toast(currentStrings()->topUpPaymentFailed());
    } else if (status == TopUpOrderStatus::paid) {
        order_.reset();
        stopPolling();
        const qint64 n = gb.value_or(asked.gb);
        log(kLog + QStringLiteral("оплачено +") + QString::number(n) + QStringLiteral(" ГБ — перечитываю /session"));
        auto finishing = afterPaid(asked, n);
        co_await finishing;
    }
}

QCoro::Task<> TopUpController::afterPaid(TopUpOrder order, qint64 gb) {
    const quint64 g = generation_;
    const auto alive = lifetime_.watch();
    bool synced = false;
    try {
        auto syncing = parts_.forcedSync();
        synced = co_await syncing;
    } catch (...) {
    }
    if (!alive) co_return;
    if (!synced && generation_ == g) {
        auto waiting = sleepFor(kRefreshRetryMs);
        co_await waiting;
        if (!alive) co_return;
        if (generation_ == g) {
            try {
                auto again = parts_.forcedSync();
                (void)co_await again;
            } catch (...) {
            }
            if (!alive) co_return;
        }
    }
    // Shown also when both loads failed: the payment went through, and the next regular load
    // brings the new quota.
    if (generation_ != g) co_return;
    toast(currentStrings()->topUpAddedGigabytes(QString::number(gb)));
    if (order.enableMeteredAfterPay) enableMeteredAfterPay(order.createdAt);
}

void TopUpController::enableMeteredAfterPay(const QDateTime& createdAt) {
    if (parts_.quotaExhausted()) {
        log(kMeteredLog + QStringLiteral("оплата прошла, /session квоту ещё не принёс — режим не включён"));
        return;
    }
    const bool recent = createdAt.msecsTo(clock().nowUtc()) <= kOrderLifetimeMs;
    if (recent && parts_.inForeground()) {
        log(kMeteredLog + QStringLiteral("включаю после оплаты докупки"));
        meteredRequests_.publish(MeteredModeRequest{});
        return;
    }
    log(kMeteredLog + QStringLiteral("оплата прошла, но ") +
        (recent ? QStringLiteral("приложение свёрнуто") : QStringLiteral("с нажатия прошло больше 30 мин")) +
        QStringLiteral(" — не включаю"));
}

void TopUpController::onSignOut() {
    ++generation_;
    stopPolling();
    order_.reset();
    slowNoticeShown_ = false;
    busy_.set(false);
}

void TopUpController::followSignOuts(ObservableValue<qint64>& counter) {
    signOuts_ = counter.subscribe([this](const qint64&) { onSignOut(); });
}

}  // namespace vornak
