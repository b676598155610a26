// The home notices' texts: why the account shows no servers (first match wins, a backend outage
// reads as a connection problem), the update card's lines and the addresses it may open, and
// which parts of the access banner show.
#include "i18n/UiStrings.h"
#include "ui/screens/home/HomeNoticesRules.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

const UiStrings& en() {
    static const UiStrings s(VnLang::en);
    return s;
}

AccountStatusSession sessionWith(qint64 limit, qint64 used, bool active, bool servers, bool outbounds, bool rejected = false) {
    return {limit, used, active, servers, outbounds, rejected};
}

}  // namespace

TEST(AccountStatusText, FirstMatchingSituationWins) {
    struct Case {
        const char* name;
        AccountStatusInput in;
        QString text;
    };
    const QString unreachable = en().serverUnreachableRetry();
    const QString loading = en().serversLoadingFromAccount();
    const Case cases[] = {
        {"409 with a device limit", {std::nullopt, 409, 3, 3, true}, en().deviceLimitReached(3, 3)},
        {"409 without a limit", {std::nullopt, 409, 0, 0, true}, en().accountRejectedRequest(409)},
        {"403 rejects", {std::nullopt, 403, 0, 0, true}, en().accountRejectedRequest(403)},
        {"401 is no verdict", {std::nullopt, 401, 0, 0, false}, loading},
        {"503 is an outage", {std::nullopt, 503, 0, 0, true}, unreachable},
        {"500 is an outage", {std::nullopt, 500, 0, 0, false}, unreachable},
        {"no answer while signed in", {std::nullopt, 0, 0, 0, true}, unreachable},
        {"the first request of a start still on its way", {std::nullopt, -1, 0, 0, true}, loading},
        {"signed out", {std::nullopt, 0, 0, 0, false}, loading},
        {"device limit beats an inactive plan", {sessionWith(3, 3, false, true, true), 200, 0, 0, true},
         en().deviceLimitReached(3, 3)},
        {"inactive plan", {sessionWith(3, 2, false, true, true), 200, 0, 0, true}, en().subscriptionInactiveRenew()},
        {"servers without outbounds", {sessionWith(0, 0, true, true, false), 200, 0, 0, true}, en().accessSuspended()},
        {"nothing at all", {sessionWith(0, 0, true, false, false), 200, 0, 0, true}, en().accountReturnedNoServers()},
        {"outbounds all refused", {sessionWith(0, 0, true, true, true, true), 200, 0, 0, true}, en().serversNeedNewerApp()},
        {"servers present", {sessionWith(5, 1, true, true, true), 200, 0, 0, true}, loading},
    };
    for (const Case& c : cases) EXPECT_EQ(accountStatusText(c.in, en()), c.text) << c.name;
    EXPECT_EQ(en().serverUnreachableRetry(), QStringLiteral("Could not reach the server.\nCheck your connection and tap «Retry»."));
}

TEST(AccountStatusText, DeviceLimitForTheAutomaticRefresh) {
    EXPECT_TRUE(accountAtDeviceLimit({std::nullopt, 409, 0, 0, true}));
    EXPECT_FALSE(accountAtDeviceLimit({std::nullopt, 503, 0, 0, true}));
    EXPECT_TRUE(accountAtDeviceLimit({sessionWith(3, 3, true, true, true), 409, 0, 0, true}));
    EXPECT_FALSE(accountAtDeviceLimit({sessionWith(3, 2, true, true, true), 409, 0, 0, true}));
    EXPECT_FALSE(accountAtDeviceLimit({sessionWith(0, 7, true, true, true), 200, 0, 0, true}));
}

TEST(UpdateCardText, LinesWhileOfferedAndDownloading) {
    const UpdateCardText offered = updateCardText(QStringLiteral("2.4.0"), false, 0, 5, en());
    EXPECT_EQ(offered.title, QStringLiteral("Update the app"));
    EXPECT_EQ(offered.line, QStringLiteral("Version 2.4.0 is available"));
    EXPECT_EQ(offered.gateLine, QStringLiteral("Days left to update: 5"));
    EXPECT_EQ(offered.installerLink, QStringLiteral("Download installer"));
    EXPECT_TRUE(updateCardText(QStringLiteral("2.4.0"), false, 0, std::nullopt, en()).gateLine.isEmpty());

    const UpdateCardText starting = updateCardText(QStringLiteral("2.4.0"), true, 0, 5, en());
    EXPECT_EQ(starting.line, QStringLiteral("Downloading…"));
    EXPECT_TRUE(starting.gateLine.isEmpty());
    EXPECT_TRUE(starting.installerLink.isEmpty());
    EXPECT_EQ(updateCardText(QStringLiteral("2.4.0"), true, 0.456, 5, en()).line, QStringLiteral("Downloading 46%"));
    const UiStrings ru(VnLang::ru);
    EXPECT_EQ(updateCardText(QStringLiteral("2.4.0"), true, 0.456, 5, ru).line, QStringLiteral("Загрузка 46%"));
}

TEST(UpdateCardText, OnlyWebAddressesWithAHostOpen) {
    struct Case {
        const char* address;
        bool opens;
    };
    const Case cases[] = {
        {"https://vornak.example/releases/2.4.0", true},
        {"HTTPS://vornak.example/setup.exe", true},
        {"http://vornak.example/setup.exe", false},
        {"https:///setup.exe", false},
        {"file:///C:/Windows/System32/cmd.exe", false},
        {"vornak://subscription", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isOpenableUpdateAddress(QString::fromUtf8(c.address)), c.opens) << c.address;
}

TEST(AccessBannerText, PartsShownByTheRecord) {
    AccessBanner bare;
    bare.title = QStringLiteral("Access paused");
    const AccessBannerView onlyTitle = accessBannerView(bare, en());
    EXPECT_EQ(onlyTitle.title, QStringLiteral("Access paused"));
    EXPECT_TRUE(onlyTitle.text.isEmpty());
    EXPECT_TRUE(onlyTitle.buttonText.isEmpty());

    AccessBanner noAction = bare;
    noAction.cta.text = QStringLiteral("Renew");
    EXPECT_TRUE(accessBannerView(noAction, en()).buttonText.isEmpty());
    noAction.cta.action = QStringLiteral("renew");
    EXPECT_EQ(accessBannerView(noAction, en()).buttonText, QStringLiteral("Renew"));

    AccessInfo blocked;
    blocked.vpnEnabled = false;
    blocked.banner = bare;
    EXPECT_TRUE(accessBannerShown(blocked, false, false));
    EXPECT_FALSE(accessBannerShown(blocked, true, false));
    EXPECT_FALSE(accessBannerShown(blocked, false, true));
    blocked.vpnEnabled = true;
    EXPECT_FALSE(accessBannerShown(blocked, false, false));
}
