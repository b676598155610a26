/*
 * Answers for the update card and the account note with values read once from the fixture. One
 * object implements both ports and registers itself as their instance, so it must live as long as
 * the screens that ask through them. The endpoint search counters take another path: they are
 * written straight into the shared endpoint manager.
 */
#include "NoticesFixture.h"

#include "backend/ApiEndpointManager.h"

#include <QJsonArray>
#include <QEventLoop>

namespace vornak {

NoticesFixture::NoticesFixture(const QJsonObject& fixture) {
    const QJsonObject account = fixture.value(QLatin1String("account")).toObject();
    // Without a session object the field keeps its default, which is different from a session
    // whose counts are all zero.
    if (account.value(QLatin1String("session")).isObject()) {
        const QJsonObject s = account.value(QLatin1String("session")).toObject();
        AccountStatusSession session;
        session.deviceLimit = s.value(QLatin1String("deviceLimit")).toInteger();
        session.devicesUsed = s.value(QLatin1String("devicesUsed")).toInteger();
        // The one flag here that defaults to true, so a short fixture describes an active
        // subscription.
        session.subscriptionActive = s.value(QLatin1String("subscriptionActive")).toBool(true);
        session.hasServers = s.value(QLatin1String("hasServers")).toBool();
        session.hasOutbounds = s.value(QLatin1String("hasOutbounds")).toBool();
        account_.session = session;
    }
    account_.lastStatus = account.value(QLatin1String("lastStatus")).toInt();
    account_.lastDeviceLimit = account.value(QLatin1String("lastDeviceLimit")).toInt();
    account_.lastDevicesUsed = account.value(QLatin1String("lastDevicesUsed")).toInt();
    account_.signedIn = account.value(QLatin1String("signedIn")).toBool();
    progress_ = fixture.value(QLatin1String("updateProgress")).toDouble();
    // Registered after account_ and progress_ are filled, so whoever asks through the ports gets
    // the fixture's values.
    UpdateCardPort::setInstance(this);
    AccountNotePort::setInstance(this);
    const QJsonObject attempt = fixture.value(QLatin1String("attempt")).toObject();
    // An absent or empty "attempt" leaves the shared counters as they are.
    if (!attempt.isEmpty())
        ApiEndpointManager::instance().searchStats().set(
            EndpointSearchStats{attempt.value(QLatin1String("attempt")).toInt(), attempt.value(QLatin1String("total")).toInt()});
}

NoticesFixture::~NoticesFixture() {
    UpdateCardPort::setInstance(nullptr);
    AccountNotePort::setInstance(nullptr);
}

std::optional<AppUpdateInfo> NoticesFixture::offeredUpdate() const {
    AppUpdateInfo info;
    info.version = QStringLiteral("2.4.0");
    return info;
}

// Scales the fraction to thousandths: 0.25 is reported as 250 of 1000.
QCoro::Task<AppUpdateInstallResult> NoticesFixture::installUpdate(AppUpdateInfo, Progress onProgress) {
    onProgress(static_cast<qint64>(progress_ * 1000), 1000);
    // Stays downloading for the picture: the tool exits before this would end.
    co_await sleepFor(3'600'000);
    co_return AppUpdateInstallResult::started;
}

}  // namespace vornak
