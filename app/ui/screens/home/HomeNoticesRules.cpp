#include "ui/screens/home/HomeNoticesRules.h"

#include "backend/ApiClient.h"
#include "backend/SessionSync.h"

#include <QUrl>
#include <cmath>

namespace vornak {

AccountStatusInput accountStatusInputOf(const SessionSync& sync, ApiClient& api) {
    AccountStatusInput in;
    if (const std::optional<SessionData> data = sync.currentData()) {
        AccountStatusSession s;
        s.deviceLimit = data->deviceLimit;
        s.devicesUsed = data->deviceUsed;
        s.subscriptionActive = data->subscription.status == QLatin1String("active");
        s.hasServers = !data->servers.isEmpty();
        s.hasOutbounds = data->hasOutbounds();
        s.parserRejected = sync.parserRejected();
        in.session = s;
    }
    in.lastStatus = sync.lastSessionStatus();
    in.lastDeviceLimit = api.lastSessionFetch().deviceLimit;
    in.lastDevicesUsed = api.lastSessionFetch().devicesUsed;
    in.signedIn = api.isSignedIn();
    return in;
}

QString accountStatusText(const AccountStatusInput& in, const UiStrings& s) {
    if (!in.session) {
        if (in.lastStatus == 409 && in.lastDeviceLimit > 0) return s.deviceLimitReached(in.lastDevicesUsed, in.lastDeviceLimit);
        // A backend outage is no verdict on the account: it reads as a connection problem.
        if (in.lastStatus >= 500) return s.serverUnreachableRetry();
        if (in.lastStatus >= 400 && in.lastStatus != 401) return s.accountRejectedRequest(in.lastStatus);
        if (in.lastStatus == 0 && in.signedIn) return s.serverUnreachableRetry();
        return s.serversLoadingFromAccount();
    }
    const AccountStatusSession& a = *in.session;
    if (a.deviceLimit > 0 && a.devicesUsed >= a.deviceLimit)
        return s.deviceLimitReached(static_cast<int>(a.devicesUsed), static_cast<int>(a.deviceLimit));
    if (!a.subscriptionActive) return s.subscriptionInactiveRenew();
    if (a.hasServers && !a.hasOutbounds) return s.accessSuspended();
    if (!a.hasServers && !a.hasOutbounds) return s.accountReturnedNoServers();
    if (a.parserRejected) return s.serversNeedNewerApp();
    return s.serversLoadingFromAccount();
}

bool accountAtDeviceLimit(const AccountStatusInput& in) {
    if (!in.session) return in.lastStatus == 409;
    return in.session->deviceLimit > 0 && in.session->devicesUsed >= in.session->deviceLimit;
}

UpdateCardText updateCardText(const QString& version, bool downloading, double progress,
                              std::optional<int> softDaysLeft, const UiStrings& s) {
    UpdateCardText t;
    t.title = s.updateTheApp();
    if (downloading) {
        t.line = progress > 0 ? s.updateDownloadingPercent(static_cast<int>(std::lround(progress * 100)))
                              : s.updateDownloading();
    } else {
        t.line = s.versionAvailable(version);
        if (softDaysLeft) t.gateLine = s.updateGraceDaysLeft(*softDaysLeft);
        t.installerLink = s.updateDownloadInstaller();
    }
    t.action = s.updateButton();
    return t;
}

AccessBannerView accessBannerView(const AccessBanner& banner, const UiStrings& s) {
    AccessBannerView v;
    v.title = banner.title;
    v.text = banner.text;
    if (!banner.cta.text.isEmpty() && !banner.cta.action.isEmpty()) v.buttonText = banner.cta.text;
    v.closeLabel = s.closeButton();
    return v;
}

bool accessBannerShown(const AccessInfo& access, bool dismissed, bool tourShowing) {
    return !access.vpnEnabled && !dismissed && !tourShowing && access.banner.has_value();
}

bool isOpenableUpdateAddress(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !url.host().isEmpty();
}

}  // namespace vornak
