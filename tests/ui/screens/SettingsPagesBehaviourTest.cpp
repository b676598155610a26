// The advanced and split-tunnel pages' state and actions on a temporary preference file and the
// real routing settings and packs, with the dialog, the send, the toasts and the tunnel restart
// played by the test. The refused diagnostics part goes to the fake backend.
#include "backend/AccountFixture.h"
#include "connect/AppStateStore.h"
#include "desktop/TunSettings.h"
#include "fake-backend/FakeInbox.h"
#include "i18n/Locales.h"
#include "routing/GeoServiceFixture.h"
#include "ui/screens/settings/AdvancedScreenModel.h"
#include "ui/screens/settings/SendDiagnostics.h"
#include "ui/screens/settings/SplitTunnelScreenModel.h"

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

namespace {

struct SettingsPagesTest : GeoServiceFixture, ::testing::Test {
    SettingsPagesTest() {
        setLanguageProvider([] { return std::optional(LanguageCode::en); });
        load();
    }
    ~SettingsPagesTest() override {
        answerDialog.set();
        sendDone.set();
        restartDone.set();
        AppPaths::setInstalledAppsFailure(std::nullopt);
        setLanguageProvider({});
    }

    AdvancedScreenServices advancedServices() {
        AdvancedScreenServices s;
        s.prefs = &prefs;
        s.routing = &routing();
        s.packs = &packs();
        s.askText = [this](TextQuestion question, QString prefilled) -> QCoro::Task<std::optional<QString>> {
            asked << question.title + QStringLiteral(": ") + prefilled;
            co_await answerDialog.wait();
            co_return dialogAnswer;
        };
        s.sendDiagnostics = [this]() -> QCoro::Task<bool> {
            ++sends;
            co_await sendDone.wait();
            if (sendThrows) throw std::runtime_error("no network");
            co_return sendResult;
        };
        s.toast = [this](const QString& text) { toasts << text; };
        s.log = [this](const QString& line) { appLines << line; };
        s.push = [this](const QString& path) { pushed << path; };
        s.location = [] { return QStringLiteral("/more/advanced"); };
        s.announce = [] {};
        return s;
    }
    std::unique_ptr<AdvancedScreenModel> openAdvanced() {
        auto page = std::make_unique<AdvancedScreenModel>(advancedServices());
        page->open();
        settle(10);
        return page;
    }
    // The stored "tunSetting" as the next start reads it.
    TunSettings storedTun() {
        TunSettings stored;
        EXPECT_TRUE(stored.load(prefs).hasValue());
        return stored;
    }
    void answer(std::optional<QString> text) {
        dialogAnswer = std::move(text);
        answerDialog.set();
        settle(10);
        answerDialog = AsyncEvent{};
    }

    SplitTunnelScreenServices splitServices() {
        SplitTunnelScreenServices s;
        s.prefs = &prefs;
        s.state = &state;
        s.restart = [this](QString reason) -> QCoro::Task<> {
            restarts << reason;
            co_await restartDone.wait();
            if (restartThrows) throw std::runtime_error("VPN: restart failed");
        };
        s.writeText = [this](const QString& key, const QString& value) -> Status {
            writes << key;
            return store.writeText(key, value);
        };
        s.writeList = [this](const QString& key, const QStringList& value) -> Status {
            writes << key;
            if (key == failingKey) return failure(QStringLiteral("disk full"));
            return store.writeTextList(key, value);
        };
        return s;
    }
    std::unique_ptr<SplitTunnelScreenModel> openSplit() {
        auto page = std::make_unique<SplitTunnelScreenModel>(splitServices());
        page->open();
        settle(10);
        return page;
    }
    QStringList storedList(const char* key) { return store.readTextList(u(key)).value().value_or(QStringList{}); }
    void setRunning(qint64 id) { state.setRunningConfigId(id); }

    AsyncEvent answerDialog;
    std::optional<QString> dialogAnswer;
    QStringList asked;
    AsyncEvent sendDone;
    bool sendResult = true;
    bool sendThrows = false;
    int sends = 0;
    QStringList toasts;
    QStringList appLines;
    QStringList pushed;

    AppStateStore state{&prefs};
    AsyncEvent restartDone;
    bool restartThrows = false;
    QStringList restarts;
    QStringList writes;
    QString failingKey;
};

}  // namespace

TEST_F(SettingsPagesTest, AdvancedSwitchesChangeAtOnceAndSaveTheWholeTunSet) {
    TunSettings before;
    before.tunDnsIPv4 = u("1.1.1.1");
    before.autoOutboundsInterface = u("Ethernet 2");
    before.excludeLocalNetworks = false;
    ASSERT_TRUE(before.save(prefs).hasValue());
    auto page = openAdvanced();
    ASSERT_FALSE(page->loading());
    EXPECT_TRUE(page->fakeDnsEnabled()) << "FakeDNS is on until switched off";
    EXPECT_EQ(page->dnsIPv4(), u("1.1.1.1"));

    page->setFakeDns(false);
    EXPECT_FALSE(page->fakeDnsEnabled());
    EXPECT_EQ(prefs.read(prefkeys::vnFakeDnsEnabled).value(), false);

    page->setIPv6(true);
    page->setMetrics(false);
    TunSettings expected = storedTun();
    EXPECT_TRUE(expected.enableIPv6);
    EXPECT_FALSE(expected.metricsEnabled);
    // Everything the page does not show stays as it was stored.
    EXPECT_EQ(expected.tunDnsIPv4, u("1.1.1.1"));
    EXPECT_EQ(expected.autoOutboundsInterface, u("Ethernet 2"));
    EXPECT_FALSE(expected.excludeLocalNetworks);
    EXPECT_EQ(page->tunSettings(), expected);
}

TEST_F(SettingsPagesTest, DnsDialogAnswersAreCheckedBeforeTheyAreSaved) {
    auto page = openAdvanced();
    struct Step {
        bool ipv6;
        std::optional<QString> answer;
        const char* ipv4;
        const char* ipv6Server;
        QStringList toasts;
    };
    const Step steps[] = {
        {false, u(" 9.9.9.9 "), "9.9.9.9", "2001:4860:4860::8888", {}},
        {false, std::nullopt, "9.9.9.9", "2001:4860:4860::8888", {}},   // cancelled
        {false, u("   "), "9.9.9.9", "2001:4860:4860::8888", {}},      // empty: the server stays
        {false, u("1.1.1"), "9.9.9.9", "2001:4860:4860::8888", {u("IPv4 is invalid")}},
        {false, u("2001:db8::1"), "9.9.9.9", "2001:4860:4860::8888", {u("IPv4 is invalid")}},
        {true, u("fe80::1%eth0"), "9.9.9.9", "2001:4860:4860::8888", {u("IPv6 is invalid")}},
        {true, u("2606:4700:4700::1111"), "9.9.9.9", "2606:4700:4700::1111", {}},
    };
    for (const Step& step : steps) {
        toasts.clear();
        page->editDns(step.ipv6);
        settle(10);
        answer(step.answer);
        SCOPED_TRACE(step.answer.value_or(u("<none>")).toStdString());
        EXPECT_EQ(toasts, step.toasts);
        EXPECT_EQ(storedTun().tunDnsIPv4, u(step.ipv4));
        EXPECT_EQ(page->dnsIPv6(), u(step.ipv6Server));
    }
    EXPECT_EQ(storedTun().tunDnsIPv6, u("2606:4700:4700::1111"));
    EXPECT_EQ(asked.first(), u("DNS IPv4: 8.8.8.8"));
    EXPECT_EQ(asked.last(), u("DNS IPv6: 2001:4860:4860::8888"));
}

TEST_F(SettingsPagesTest, AnUnreadableTunSettingIsKeptAsideBeforeTheFirstSave) {
    store.writeText(u("tunSetting"), u("not base64 json"));
    auto page = openAdvanced();
    EXPECT_FALSE(page->loading());
    ASSERT_EQ(appLines.size(), 1);
    EXPECT_TRUE(appLines.first().startsWith(u("настройки: "))) << appLines.first().toStdString();
    EXPECT_FALSE(store.readText(kTunSettingBackupKey).value().has_value()) << "nothing changes before a switch";

    page->setMetrics(false);
    EXPECT_EQ(store.readText(kTunSettingBackupKey).value(), std::optional(u("not base64 json")));
    EXPECT_FALSE(storedTun().metricsEnabled) << "the next start reads a whole set again";

    page->setIPv6(true);
    EXPECT_EQ(store.readText(kTunSettingBackupKey).value(), std::optional(u("not base64 json")))
        << "the readable set that followed does not replace the kept text";
}

TEST_F(SettingsPagesTest, SendingLogsRunsOnceAndToastsEvenAfterThePageClosed) {
    auto page = openAdvanced();
    page->tapSendLogs();
    settle(5);
    EXPECT_TRUE(page->sendingLogs());
    page->tapSendLogs();
    settle(5);
    EXPECT_EQ(sends, 1) << "a second tap while sending does nothing";
    sendDone.set();
    settle(10);
    EXPECT_FALSE(page->sendingLogs());
    EXPECT_EQ(toasts, QStringList{u("📋 Diagnostics sent to support")});

    // Closed (and gone) before the answer: the toast still says how the send ended.
    sendDone = AsyncEvent{};
    toasts.clear();
    sendResult = false;
    page->tapSendLogs();
    settle(5);
    page->close();
    page.reset();
    sendDone.set();
    settle(10);
    EXPECT_EQ(toasts, QStringList{u("Message not sent — check your connection")});

    // A throwing send is a failed one.
    sendThrows = true;
    toasts.clear();
    page = openAdvanced();
    QCoro::waitFor(page->sendLogs());
    EXPECT_EQ(toasts, QStringList{u("Message not sent — check your connection")});
    EXPECT_FALSE(page->sendingLogs());
}

TEST_F(SettingsPagesTest, RoutingRowFollowsTheSettingsAndOpensPagesUnderTheTab) {
    auto page = openAdvanced();
    routing().setMode(GeoMode::all);
    EXPECT_EQ(page->routingSummary(), u("Everything through the tunnel"));
    routing().pause(GeoPauseReason::whitelistNetwork);
    EXPECT_EQ(page->routingSummary(), u("Paused: the carrier lets only approved sites through"));
    page->openRouting();
    page->openDesktopSettings();
    EXPECT_EQ(pushed, (QStringList{u("/more/routing"), u("/more/desktop-settings")}));
}

TEST_F(SettingsPagesTest, SplitTunnelSavesModeThenSortedSetsAndKeepsEachModesTicks) {
    auto page = openSplit();
    ASSERT_FALSE(page->loading());
    EXPECT_FALSE(page->loadFailed());
    EXPECT_EQ(page->modeName(), u("off"));

    page->chooseMode(u("exclude"));
    page->toggleApp(u("org.zoom"));
    page->toggleApp(u("com.browser"));
    EXPECT_EQ(writes.mid(writes.size() - 3),
              (QStringList{"vnSplitTunnelMode", "vnSplitTunnelExcludeApps", "vnSplitTunnelIncludeApps"}));
    EXPECT_EQ(storedList("vnSplitTunnelExcludeApps"), (QStringList{"com.browser", "org.zoom"})) << "sorted";
    page->chooseMode(u("include"));
    page->toggleApp(u("org.telegram"));
    page->chooseMode(u("exclude"));
    EXPECT_EQ(page->tickedApps(), (QStringList{"org.zoom", "com.browser"}));
    EXPECT_EQ(storedList("vnSplitTunnelIncludeApps"), QStringList{"org.telegram"});
    EXPECT_EQ(store.readText(u("vnSplitTunnelMode")).value(), std::optional(u("exclude")));
    page->toggleApp(u("org.zoom"));
    EXPECT_EQ(storedList("vnSplitTunnelExcludeApps"), QStringList{"com.browser"});

    // A tap on the current mode writes nothing.
    writes.clear();
    page->chooseMode(u("exclude"));
    EXPECT_TRUE(writes.isEmpty());

    // A reload reads what was stored.
    auto again = openSplit();
    EXPECT_EQ(again->settings().excludedApps, QStringList{"com.browser"});
    EXPECT_EQ(again->settings().includedApps, QStringList{"org.telegram"});
}

TEST_F(SettingsPagesTest, AFailingWriteStopsTheSaveBeforeTheLaterKeysAndTheFlag) {
    auto page = openSplit();
    setRunning(7);
    failingKey = u("vnSplitTunnelExcludeApps");
    page->chooseMode(u("include"));
    EXPECT_EQ(writes, (QStringList{"vnSplitTunnelMode", "vnSplitTunnelExcludeApps"}));
    EXPECT_FALSE(page->changedSinceReconnect());
    EXPECT_FALSE(page->reconnectShown());
    failingKey.clear();
    page->toggleApp(u("org.telegram"));
    EXPECT_TRUE(page->reconnectShown());
}

TEST_F(SettingsPagesTest, ReconnectLineShowsOnlyWithARunningEntryAndClearsOnlyAfterARestart) {
    auto page = openSplit();
    page->chooseMode(u("exclude"));
    EXPECT_TRUE(page->changedSinceReconnect());
    EXPECT_FALSE(page->reconnectShown()) << "no tunnel runs: the next start applies it";
    setRunning(3);
    EXPECT_TRUE(page->reconnectShown());

    // A failing restart keeps the line.
    restartThrows = true;
    bool threw = false;
    auto failing = [&page, &threw]() -> QCoro::Task<> {
        try {
            co_await page->reconnect();
        } catch (const std::runtime_error&) {
            threw = true;
        }
    }();
    settle(5);
    EXPECT_TRUE(page->reconnecting());
    restartDone.set();
    settle(10);
    EXPECT_TRUE(threw) << "the failure goes on to the caller";
    EXPECT_FALSE(page->reconnecting());
    EXPECT_TRUE(page->reconnectShown());

    restartThrows = false;
    QCoro::waitFor(page->reconnect());
    EXPECT_FALSE(page->changedSinceReconnect());
    EXPECT_FALSE(page->reconnectShown());
    EXPECT_EQ(restarts, (QStringList{kSplitTunnelReconnectReason, kSplitTunnelReconnectReason}));
}

TEST_F(SettingsPagesTest, AThrowingAppQueryShowsItsCaptionAndTheModesStillWork) {
    AppPaths::setInstalledAppsFailure(u("no program list"));
    auto page = openSplit();
    EXPECT_FALSE(page->loading());
    EXPECT_TRUE(page->loadFailed());
    EXPECT_TRUE(page->apps().isEmpty());
    page->chooseMode(u("include"));
    EXPECT_EQ(store.readText(u("vnSplitTunnelMode")).value(), std::optional(u("include")));

    AppPaths::setInstalledAppsFailure(std::nullopt);
    auto fine = openSplit();
    EXPECT_FALSE(fine->loadFailed());
    EXPECT_TRUE(fine->shownApps().isEmpty()) << "this platform lists no programs";
}

namespace {

class DiagnosticsSendTest : public AccountFixture {
protected:
    fake::FakeInbox desk{backend, account};
};

}  // namespace

TEST_F(DiagnosticsSendTest, ARefusedPartGivesTheFailureToast) {
    ASSERT_TRUE(signIn());
    setLanguageProvider([] { return std::optional(LanguageCode::en); });
    GeoRouting routing(&prefs, [](const QString&) {});
    GeoPacks packs(&prefs, [](const QString&) {});
    QStringList toasts;
    bool collected = false;
    AdvancedScreenServices services;
    services.prefs = &prefs;
    services.routing = &routing;
    services.packs = &packs;
    services.announce = [] {};
    services.log = [](const QString&) {};
    services.toast = [&toasts](const QString& text) { toasts << text; };
    services.sendDiagnostics = [this, &collected]() {
        auto collect = []() -> QCoro::Task<QStringList> { co_return QStringList{u("part 1"), u("part 2")}; };
        return sendDiagnosticsToSupport([&collected] { collected = true; }, {collect, api.get()});
    };
    AdvancedScreenModel page(services);
    page.open();

    desk.postAnswers = {fake::FakeResponse::json(200, Json::object()),
                        fake::FakeResponse::json(403, Json{{"error", "forbidden"}})};
    QCoro::waitFor(page.sendLogs());
    EXPECT_TRUE(collected);
    EXPECT_EQ(desk.posted, (QStringList{"part 1", "part 2"}));
    EXPECT_EQ(toasts, QStringList{u("Message not sent — check your connection")});

    desk.postAnswers = {fake::FakeResponse::json(201, Json::object()), fake::FakeResponse::json(200, Json::object())};
    QCoro::waitFor(page.sendLogs());
    EXPECT_EQ(toasts.last(), u("📋 Diagnostics sent to support"));
    setLanguageProvider({});
}
