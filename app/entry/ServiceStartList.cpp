#include "entry/ServiceStartList.h"

#include "common/Async.h"
#include "log/AppLog.h"
#include "log/HostErrors.h"

namespace vornak {

QCoro::Task<> runStartStep(QString label, std::function<QCoro::Task<>()> operation,
                           std::function<void(const QString&)> log) {
    std::exception_ptr error;
    try {
        if (operation) {
            auto run = operation();
            co_await run;
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!error) co_return;
    const QString line =
        label + QStringLiteral(" init error: ") + describeHostError(error) + QLatin1Char('\n') +
        errorTraceLine(QStringLiteral("start step ") + label, error);
    if (log)
        log(line);
    else
        appLog(line);
}

ServiceStartList& ServiceStartList::instance() {
    static ServiceStartList list;
    return list;
}

ServiceStartList::ServiceStartList() = default;
ServiceStartList::~ServiceStartList() = default;

const QStringList& ServiceStartList::labels() {
    static const QStringList list = {
        QStringLiteral("ProbePolicy"),     QStringLiteral("LockedServers"),
        QStringLiteral("SniPools"),        QStringLiteral("Season"),
        QStringLiteral("Storefront"),      QStringLiteral("NetClient"),
        QStringLiteral("TrayService"),     QStringLiteral("GeoRouting"),
        QStringLiteral("GeoPacks"),        QStringLiteral("GeoMigrate"),
        QStringLiteral("GeoTitles"),       QStringLiteral("ConnectionClock"),
        QStringLiteral("VpnService"),      QStringLiteral("TunnelWatchdog"),
        QStringLiteral("GeoReconnect"),    QStringLiteral("NotificationService"),
        QStringLiteral("PushService"),     QStringLiteral("SupportInbox"),
        QStringLiteral("ShortCutService"), QStringLiteral("WindowService"),
        QStringLiteral("ToastService"),    QStringLiteral("AppStartupService"),
    };
    return list;
}

bool ServiceStartList::setStep(const QString& label, Body body) {
    if (!labels().contains(label)) return false;
    bodies_[label] = std::move(body);
    return true;
}

QCoro::Task<> ServiceStartList::startServices() {
    for (const QString& label : labels()) {
        const auto found = bodies_.find(label);
        Body body = found == bodies_.end() ? Body() : found->second;
        if (label == QLatin1String("Storefront")) {
            detach(runStartStep(label, body, log_));
            continue;
        }
        if (label == QLatin1String("ShortCutService") && homeMounted_ && !homeMounted_()) continue;
        auto step = runStartStep(label, body, log_);
        co_await step;
    }
}

QCoro::Task<> ServiceStartList::startServicesOnce() {
    if (done_) co_return;
    if (pending_) {
        auto shared = pending_;
        co_await shared->wait();
        co_return;
    }
    auto mine = std::make_shared<AsyncEvent>();
    pending_ = mine;
    auto run = startServices();
    co_await run;
    // A shutdown during the run forgot this start: its end no longer counts as done.
    if (pending_ == mine) {
        done_ = true;
        pending_.reset();
    }
    mine->set();
}

void ServiceStartList::forget() {
    done_ = false;
    pending_.reset();
}

}  // namespace vornak
