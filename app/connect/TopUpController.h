#pragma once
// Traffic top-ups of the metered quota: the order is made at the backend, paid on the service's web
// page in the browser, and confirmed by asking for its status every 3 s for 2 minutes after each
// return to the app. A paid order re-reads the session at once so the new quota is in force, and
// can ask for the mobile network mode to be switched on. Nothing of this is stored: an order in
// progress is forgotten when the app ends or the account signs out.
#include "backend/SessionData.h"
#include "common/Async.h"
#include "common/Clock.h"
#include "common/Json.h"
#include "common/Observable.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace vornak {

enum class TopUpOrderStatus { pending, paid, failed };

struct TopUpOrder {
    QString orderId;
    qint64 gb = 0;
    bool enableMeteredAfterPay = false;
    QDateTime createdAt;  // when the payment page was opened
    bool operator==(const TopUpOrder&) const = default;
};

// The order id and the payment page of an order answer; none unless the id is not empty and the
// page is https with a host.
std::optional<std::pair<QString, QUrl>> parseTopUpOrder(const std::optional<Json>& answer);
// The status of a status answer and its gigabytes (1 or more); not an object: pending.
std::pair<TopUpOrderStatus, std::optional<qint64>> parseTopUpStatus(const std::optional<Json>& answer);

// What the top-up sheet is given: the packages, the wish to switch the mobile network mode on after
// paying, and the buy action (true: the order was made and its page opened, so the sheet closes).
struct TopUpSheetRequest {
    TopUpOffer offer;
    bool enableMeteredAfterPay = false;
    std::function<QCoro::Task<bool>(TopUpPackage package)> buy;
};

// One request to switch the mobile network mode on (no data).
struct MeteredModeRequest {
    bool operator==(const MeteredModeRequest&) const = default;
};

class TopUpController {
public:
    // Missing parts are the services of this layer and below, or answer "no" for what lies above;
    // the composition root gives the process-wide controller its own.
    struct Parts {
        std::function<QCoro::Task<std::optional<Json>>(QString path, Json body)> post;
        std::function<QCoro::Task<std::optional<Json>>(QString path)> get;
        // Opens a web page in the browser; true when opened.
        std::function<bool(const QString& address)> openExternal;
        std::function<bool()> quotaExhausted;
        std::function<void(const QString& text)> toast;
        std::function<bool()> inForeground;
        // Calls the listener whenever the app comes back to the foreground.
        std::function<Subscription(std::function<void()> listener)> onForeground;
        // A forced session load; true when it succeeded.
        std::function<QCoro::Task<bool>()> forcedSync;
        // The sheet: the offer of the current account's session, whether top-ups are offered now, how
        // many top-up sheets are open, and the showing (until the sheet closes).
        std::function<std::optional<TopUpOffer>()> currentOffer;
        std::function<bool()> topUpAvailable;
        std::function<int()> openTopUpSheets;
        std::function<QCoro::Task<>(TopUpSheetRequest request)> showSheet;
        std::function<void(const QString&)> log;
    };

    static constexpr qint64 kPollPeriodMs = 3'000;
    static constexpr qint64 kPollWindowMs = 120'000;
    static constexpr qint64 kOrderLifetimeMs = 30LL * 60 * 1000;
    static constexpr qint64 kRefreshRetryMs = 2'000;

    static TopUpController& instance();
    explicit TopUpController(Parts parts);
    void setParts(Parts parts);
    ~TopUpController();
    TopUpController(const TopUpController&) = delete;
    TopUpController& operator=(const TopUpController&) = delete;

    // Opens the top-up sheet when top-ups are offered and no such sheet is open.
    QCoro::Task<> offerSheet(bool enableMeteredAfterPay = false);
    // True when the order was made and its payment page opened.
    QCoro::Task<bool> start(TopUpPackage package, bool enableMeteredAfterPay);
    // The sign-out: an older account's order and results no longer act.
    void onSignOut();
    // Follows the sign-out counter of the account clean-up.
    void followSignOuts(ObservableValue<qint64>& counter);

    void onResume();
    QCoro::Task<> pollStatus();
    void stopPolling();

    ObservableValue<bool>& busy() { return busy_; }
    const std::optional<TopUpOrder>& order() const { return order_; }
    bool polling() const { return pollTimer_.isActive(); }
    std::optional<qint64> pollDeadlineMs() const { return pollDeadlineMs_; }
    EventStream<MeteredModeRequest>& meteredModeRequests() { return meteredRequests_; }

private:
    QCoro::Task<> afterPaid(TopUpOrder order, qint64 gb);
    void enableMeteredAfterPay(const QDateTime& createdAt);
    void log(const QString& line) const;
    void toast(const QString& text) const;

    Parts parts_;
    ObservableValue<bool> busy_{false};
    std::optional<TopUpOrder> order_;
    PeriodicTimer pollTimer_;
    std::optional<qint64> pollDeadlineMs_;  // wall clock, milliseconds
    bool pollInFlight_ = false;
    bool slowNoticeShown_ = false;
    quint64 generation_ = 0;
    EventStream<MeteredModeRequest> meteredRequests_;
    std::optional<Subscription> resumeListener_;
    Subscription signOuts_;
    LifetimeGuard lifetime_;
};

}  // namespace vornak
