#pragma once
// The texts and visibility of the home page's notices: the update card, the access banner and the
// account status note (which also stands under the country list).
#include "backend/SessionData.h"
#include "i18n/UiStrings.h"

#include <QString>
#include <optional>

namespace vornak {

class ApiClient;
class SessionSync;

// What the account status note knows of the account.
struct AccountStatusSession {
    qint64 deviceLimit = 0;
    qint64 devicesUsed = 0;
    bool subscriptionActive = true;  // the subscription's status is "active"
    bool hasServers = false;
    bool hasOutbounds = false;
    bool parserRejected = false;  // every outbound of the answer was refused by the parser
};
struct AccountStatusInput {
    std::optional<AccountStatusSession> session;  // none: no session of the signed-in account
    int lastStatus = -1;          // the last session request's HTTP status; -1: none ended yet; 0: no answer
    int lastDeviceLimit = 0;      // the limit a 409 answer carried
    int lastDevicesUsed = 0;
    bool signedIn = false;
};
// From the process-wide session holder and backend client.
AccountStatusInput accountStatusInputOf(const SessionSync& sync, ApiClient& api);

QString accountStatusText(const AccountStatusInput& in, const UiStrings& s);
// The account is at its device limit: the note refreshes itself on its timer.
bool accountAtDeviceLimit(const AccountStatusInput& in);

// The update card's texts.
struct UpdateCardText {
    QString title;
    QString line;           // the version offered, or the download's progress
    QString gateLine;       // "" when not shown
    QString installerLink;  // "" while downloading
    QString action;         // the pill's label
};
// `progress` in 0..1; `softDaysLeft` none unless the update gate is soft.
UpdateCardText updateCardText(const QString& version, bool downloading, double progress,
                              std::optional<int> softDaysLeft, const UiStrings& s);

// Which parts the access banner card shows.
struct AccessBannerView {
    QString title;
    QString text;         // "" for none
    QString buttonText;   // "" for no button
    QString closeLabel;
};
AccessBannerView accessBannerView(const AccessBanner& banner, const UiStrings& s);
// The banner is up while the VPN is not enabled, the user has not closed it and no tour shows.
bool accessBannerShown(const AccessInfo& access, bool dismissed, bool tourShowing);

// Addresses the elevated program opens from the backend's word: https with a host only.
bool isOpenableUpdateAddress(const QString& address);

}  // namespace vornak
