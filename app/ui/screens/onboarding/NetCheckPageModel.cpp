#include "ui/screens/onboarding/NetCheckPageModel.h"

#include "common/Async.h"
#include "connect/CountryListController.h"
#include "i18n/TextSettings.h"
#include "log/AppLog.h"
#include "ui/screens/home/NoticeRulesObject.h"

namespace vornak {

NetCheckPageModel::NetCheckPageModel(CountryListController& controller, Links links, QObject* parent)
    : QObject(parent), controller_(controller), links_(std::move(links)) {
    if (links_.watchQuota) {
        std::weak_ptr<bool> alive = alive_;
        quotaWatch_ = links_.watchQuota([this, alive] {
            if (!alive.expired()) emit quotaChanged();
        });
    }
}

NetCheckPageModel::~NetCheckPageModel() { *alive_ = false; }

QString NetCheckPageModel::checkAddress() { return QStringLiteral("https://www.") + textSettings().checkSite + QLatin1Char('/'); }

QString NetCheckPageModel::stepName() const {
    switch (step_) {
    case NetCheckStep::steps:
        return QStringLiteral("steps");
    case NetCheckStep::ok:
        return QStringLiteral("ok");
    case NetCheckStep::limited:
        return QStringLiteral("limited");
    }
    return QStringLiteral("steps");
}

QVariantMap NetCheckPageModel::quota() const { return links_.quota ? links_.quota() : QVariantMap{}; }

bool NetCheckPageModel::quotaExhausted() const { return quotaStateFromVariant(quota()).isExhausted(); }

void NetCheckPageModel::setStep(NetCheckStep step) {
    if (step == step_) return;
    step_ = step;
    emit stepChanged();
}

void NetCheckPageModel::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    emit busyChanged();
}

void NetCheckPageModel::recordAnswer(bool opened) {
    const QString line = QStringLiteral("проверка мобильной сети: ") +
                         (opened ? QStringLiteral("открылся") : QStringLiteral("не открылся"));
    if (links_.log)
        links_.log(line);
    else
        appLog(line);
    setStep(opened ? NetCheckStep::ok : NetCheckStep::limited);
}

bool NetCheckPageModel::back() {
    if (step_ == NetCheckStep::steps) {
        if (links_.closePage) links_.closePage();
        return false;
    }
    setStep(NetCheckStep::steps);
    return true;
}

void NetCheckPageModel::markDone() {
    if (links_.markDone) links_.markDone();
    if (links_.closePage) links_.closePage();
}

void NetCheckPageModel::enableMetered() { detach(enableMeteredTask()); }

QCoro::Task<> NetCheckPageModel::enableMeteredTask() {
    if (busy_) co_return;
    setBusy(true);
    std::weak_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    bool chosen = false;
    try {
        auto entering = controller_.enterMeteredMode(MeteredEnableSource::netCheck);
        chosen = (co_await entering).has_value();
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired()) co_return;
    if (chosen && links_.closePage) links_.closePage();
    if (alive.expired()) co_return;
    setBusy(false);
    if (failure) {
        if (links_.reportError)
            links_.reportError(failure);
        else
            appLog(QStringLiteral("проверка мобильной сети: режим не включился из-за ошибки"));
    }
}

// A browser that does not open leaves the person to answer all the same.
void NetCheckPageModel::openGoogle() {
    if (links_.openUrl) (void)links_.openUrl(checkAddress());
}

void NetCheckPageModel::topUp() {
    if (links_.openTopUp) links_.openTopUp();
}

void NetCheckPageModel::notNow() {
    if (links_.closePage) links_.closePage();
}

void NetCheckPageModel::whatIsThis() {
    if (links_.openMeteredInfo) links_.openMeteredInfo();
}

}  // namespace vornak
