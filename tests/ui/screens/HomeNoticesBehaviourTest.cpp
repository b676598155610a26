// The home notices at work on the fake clock with fake services: the update card's download (its
// progress, every result's snackbar, the soft gate's line, progress after the card is gone), the
// account note's retry and its 30-second refresh at the device limit, the access banner's parts,
// the used-up card's one tap target, the attempt line of the sign-in forms, and the keyboard.
#include "backend/ApiEndpointManager.h"
#include "common/FakeClock.h"
#include "i18n/Locales.h"
#include "support/QmlTestWindow.h"
#include "support/TestSupport.h"
#include "ui/screens/home/AccountNoteModel.h"
#include "ui/screens/home/UpdateCardModel.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"

#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace vornak;

namespace {

class FakeUpdatePort final : public UpdateCardPort {
public:
    std::optional<AppUpdateInfo> offered;
    AppUpdateInstallResult result = AppUpdateInstallResult::started;
    Progress progress;
    int installs = 0;
    QStringList opened;
    bool archiveOpens = true;
    bool throwOnInstall = false;

    std::optional<AppUpdateInfo> offeredUpdate() const override { return offered; }
    QCoro::Task<AppUpdateInstallResult> installUpdate(AppUpdateInfo, Progress onProgress) override {
        ++installs;
        progress = std::move(onProgress);
        co_await sleepFor(1000);
        if (throwOnInstall) throw std::runtime_error("disk full");
        co_return result;
    }
    bool openArchiveLink(const AppUpdateInfo& info) override {
        opened << info.releasePageUrl.toString();
        return archiveOpens;
    }
    bool openExternal(const QString& address) override {
        opened << address;
        return true;
    }
};

class FakeNotePort final : public AccountNotePort {
public:
    AccountStatusInput state;
    int refreshes = 0;
    std::function<void()> changed;

    AccountStatusInput status() const override { return state; }
    QCoro::Task<> refresh() override {
        ++refreshes;
        co_await sleepFor(500);
        throw std::runtime_error("backend down");  // a failing refresh is ignored by the note
    }
    Subscription watch(std::function<void()> fn) override {
        changed = std::move(fn);
        return Subscription([this] { changed = nullptr; });
    }
};

AppUpdateInfo offeredUpdate() {
    AppUpdateInfo info;
    info.version = QStringLiteral("2.4.0");
    info.releasePageUrl = QUrl(QStringLiteral("https://vornak.example/releases/2.4.0"));
    info.installerUrl = QUrl(QStringLiteral("https://vornak.example/download/setup.exe"));
    return info;
}

class HomeNotices : public ::testing::Test, public test::FakeClockFixture {
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void SetUp() override {
        Theme::instance().setAnimationsEnabled(false);
        setLanguageProvider([] { return std::optional(LanguageCode::en); });
        port.offered = offeredUpdate();
        UpdateCardPort::setInstance(&port);
        AccountNotePort::setInstance(&note);
        FocusHighlight::instance().setKeyboardMode(true);
    }
    void TearDown() override {
        page.close();
        UpdateCardPort::setInstance(nullptr);
        AccountNotePort::setInstance(nullptr);
        setLanguageProvider({});
    }
    void settle(qint64 ms) {
        clock.advance(ms);
        QCoreApplication::processEvents();
    }
    void show(const QString& body) {
        prepareUiEngine(engine);
        page.show(engine, ("import QtQuick\nimport Vornak.Ui\nimport Vornak.Screens\nItem {\n  id: page\n"
                           "  width: 460; height: 880\n" + body + "\n}\n")
                              .toUtf8());
    }

    FakeUpdatePort port;
    FakeNotePort note;
    QQmlEngine engine;
    test::QmlTestWindow page;
};

}  // namespace

TEST_F(HomeNotices, UpdateCardFollowsTheDownload) {
    UpdateCardModel card;
    card.setVersion(QStringLiteral("2.4.0"));
    card.setGateLevel(QStringLiteral("soft"));
    card.setGateDaysLeft(3);
    EXPECT_EQ(card.gateLine(), QStringLiteral("Days left to update: 3"));

    card.install();
    EXPECT_TRUE(card.downloading());
    EXPECT_TRUE(card.gateLine().isEmpty()) << "the soft gate's line hides while downloading";
    EXPECT_TRUE(card.installerLink().isEmpty());
    port.progress(500, 0);
    EXPECT_EQ(card.line(), QStringLiteral("Downloading…")) << "an unknown total keeps the progress at 0";
    port.progress(456, 1000);
    EXPECT_EQ(card.line(), QStringLiteral("Downloading 46%"));
    card.install();
    EXPECT_EQ(port.installs, 1) << "a second tap while downloading is ignored";

    settle(1000);
    EXPECT_FALSE(card.downloading());
    EXPECT_EQ(card.gateLine(), QStringLiteral("Days left to update: 3")) << "and comes back after";
    EXPECT_EQ(card.line(), QStringLiteral("Version 2.4.0 is available"));
}

TEST_F(HomeNotices, EachInstallResultGivesItsSnackbar) {
    const UiStrings s(VnLang::en);
    struct Case {
        AppUpdateInstallResult result;
        QString installer;
        QString snackbar;  // "" for none
    };
    const QString https = QStringLiteral("https://vornak.example/download/setup.exe");
    const Case cases[] = {
        {AppUpdateInstallResult::started, https, QString()},
        {AppUpdateInstallResult::integrityFailed, https, s.updateFileRejected()},
        {AppUpdateInstallResult::downloadFailed, https, s.updateDownloadFailed()},
        {AppUpdateInstallResult::needsInstallPermission, https, s.updateAllowInstallApps()},
        {AppUpdateInstallResult::signatureMismatch, https, s.updateSignatureInvalid()},
        {AppUpdateInstallResult::useBrowser, https, QString()},
        // The elevated program opens no plain-web or local address it was sent.
        {AppUpdateInstallResult::useBrowser, QStringLiteral("http://vornak.example/setup.exe"), s.updateDownloadFailed()},
        {AppUpdateInstallResult::useBrowser, QStringLiteral("file:///C:/setup.exe"), s.updateDownloadFailed()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installer.toStdString() + " " + std::to_string(static_cast<int>(c.result)));
        port.result = c.result;
        port.offered->installerUrl = QUrl(c.installer);
        port.opened.clear();
        UpdateCardModel card;
        QSignalSpy snackbars(&card, &UpdateCardModel::snackbar);
        card.install();
        settle(1000);
        EXPECT_FALSE(card.downloading());
        if (c.snackbar.isEmpty()) {
            EXPECT_EQ(snackbars.count(), 0);
        } else {
            ASSERT_EQ(snackbars.count(), 1);
            EXPECT_EQ(snackbars.at(0).at(0).toString(), c.snackbar);
        }
        const bool browserOpened = port.opened.contains(c.installer);
        EXPECT_EQ(browserOpened, c.result == AppUpdateInstallResult::useBrowser && c.snackbar.isEmpty());
    }
    EXPECT_TRUE(s.updateFileRejected().contains(QStringLiteral("authenticity")));
}

TEST_F(HomeNotices, UpdateCardFailuresAndAGoneCard) {
    port.throwOnInstall = true;
    {
        UpdateCardModel card;
        QSignalSpy snackbars(&card, &UpdateCardModel::snackbar);
        card.install();
        settle(1000);
        EXPECT_FALSE(card.downloading());
        ASSERT_EQ(snackbars.count(), 1) << "a throwing install is one download failure";
    }
    port.throwOnInstall = false;
    port.result = AppUpdateInstallResult::downloadFailed;
    auto* card = new UpdateCardModel;
    card->install();
    delete card;
    port.progress(10, 100);  // dropped: the card is gone
    settle(1000);            // the download finishes without a card to tell
    EXPECT_EQ(port.installs, 2);

    UpdateCardModel links;
    QSignalSpy snackbars(&links, &UpdateCardModel::snackbar);
    links.openReleasePage();
    EXPECT_EQ(port.opened.value(0), QStringLiteral("https://vornak.example/releases/2.4.0"));
    EXPECT_EQ(snackbars.count(), 0);
    port.archiveOpens = false;
    links.openReleasePage();
    EXPECT_EQ(snackbars.count(), 1);
}

TEST_F(HomeNotices, TheDefaultReleasePageOpensOnlyWebAddresses) {
    struct Launcher final : UpdateCardPort {
        QStringList opened;
        std::optional<AppUpdateInfo> offeredUpdate() const override { return std::nullopt; }
        QCoro::Task<AppUpdateInstallResult> installUpdate(AppUpdateInfo, Progress) override {
            co_return AppUpdateInstallResult::started;
        }
        bool openExternal(const QString& address) override {
            opened << address;
            return true;
        }
    } launcher;
    AppUpdateInfo info = offeredUpdate();
    EXPECT_TRUE(launcher.openArchiveLink(info));
    info.releasePageUrl = QUrl(QStringLiteral("http://vornak.example/releases"));
    EXPECT_FALSE(launcher.openArchiveLink(info));
    info.releasePageUrl = QUrl(QStringLiteral("ms-settings:windowsupdate"));
    EXPECT_FALSE(launcher.openArchiveLink(info));
    EXPECT_EQ(launcher.opened, QStringList{QStringLiteral("https://vornak.example/releases/2.4.0")});
}

TEST_F(HomeNotices, AccountNoteRetriesOnceAtATimeAndRefreshesAtTheDeviceLimit) {
    note.state = {std::nullopt, 503, 0, 0, true};
    AccountNoteModel model;
    EXPECT_EQ(model.text(), QStringLiteral("Could not reach the server.\nCheck your connection and tap «Retry»."));
    model.refresh();
    EXPECT_TRUE(model.busy());
    model.refresh();
    EXPECT_EQ(note.refreshes, 1) << "a retry while busy does nothing";
    settle(500);
    EXPECT_FALSE(model.busy()) << "a failed refresh is ignored";

    settle(30'000);
    EXPECT_EQ(note.refreshes, 1) << "away from the device limit the timer refreshes nothing";
    note.state = {std::nullopt, 409, 3, 3, true};
    if (note.changed) note.changed();
    EXPECT_EQ(model.text(), QStringLiteral("Devices in use: 3 of 3.\nRemove one in your account and tap «Retry» — the servers will show up."));
    settle(30'000);
    EXPECT_EQ(note.refreshes, 2);
    settle(30'000);
    EXPECT_EQ(note.refreshes, 3);

    model.setExplicitText(QStringLiteral("Nothing to show"));
    EXPECT_EQ(model.text(), QStringLiteral("Nothing to show"));
}

TEST_F(HomeNotices, AccountNoteElement) {
    note.state = {std::nullopt, 0, 0, 0, false};
    show(QStringLiteral(R"(
  PlanUpsellNote { objectName: "active"; y: 0; width: 360; subscriptionActive: true }
  PlanUpsellNote { objectName: "inactive"; y: 300; width: 360; subscriptionActive: false }
)"));
    auto* active = page.item("active");
    auto* text = active->findChild<QQuickItem*>(QStringLiteral("home-account-note-text"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("Loading servers from your account…\nTap «refresh» if the list stays empty."));
    auto* retry = active->findChild<QQuickItem*>(QStringLiteral("home-account-note-retry"));
    auto* noRetry = page.item("inactive")->findChild<QQuickItem*>(QStringLiteral("home-account-note-retry"));
    EXPECT_TRUE(retry->isVisible());
    EXPECT_FALSE(noRetry->isVisible()) << "an inactive plan offers no retry";

    retry->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Space);
    EXPECT_EQ(note.refreshes, 1);
    EXPECT_TRUE(active->findChild<QQuickItem*>(QStringLiteral("home-account-note-busy"))->isVisible());
    page.tap(Qt::Key_Return);
    EXPECT_EQ(note.refreshes, 1) << "busy: no second refresh";
    settle(500);
    EXPECT_FALSE(active->findChild<QQuickItem*>(QStringLiteral("home-account-note-busy"))->isVisible());
}

TEST_F(HomeNotices, AccessBannerShowsWhatTheRecordCarries) {
    show(QStringLiteral(R"(
  property int ctas: 0
  property int closes: 0
  property var banner: ({"title": "Access paused"})
  AccessBannerCard {
    anchors.fill: parent
    banner: page.banner
    ctaAction: function(cta) { page.ctas++ }
    closeAction: function() { page.closes++ }
  }
)"));
    EXPECT_FALSE(page.item("home-access-banner-text")->isVisible());
    EXPECT_FALSE(page.item("home-access-banner-cta")->isVisible()) << "title row only";

    page.root()->setProperty("banner", QVariantMap{{"title", "Access paused"},
                                                   {"text", "Renew to continue"},
                                                   {"cta", QVariantMap{{"text", "Renew"}, {"action", ""}}}});
    EXPECT_TRUE(page.item("home-access-banner-text")->isVisible());
    EXPECT_FALSE(page.item("home-access-banner-cta")->isVisible()) << "a call to action without an action: no button";

    page.root()->setProperty("banner", QVariantMap{{"title", "Access paused"},
                                                   {"cta", QVariantMap{{"text", "Renew"}, {"action", "renew"}}}});
    auto* cta = page.item("home-access-banner-cta");
    EXPECT_TRUE(cta->isVisible());
    cta->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Return);
    EXPECT_EQ(page.count("ctas"), 1);
    page.tap(Qt::Key_Tab);
    page.tap(Qt::Key_Space);
    EXPECT_EQ(page.count("closes"), 1) << "Tab reaches the close button and Space closes";
}

TEST_F(HomeNotices, HomePageClosingTheBannerAsksForTheFlag) {
    show(QStringLiteral(R"(
  property int closed: 0
  HomeScreen {
    anchors.fill: parent
    viewState: ({"accessVpnEnabled": false, "accessBanner": {"title": "Access paused"}})
    onAccessClosed: page.closed++
  }
)"));
    page.click(page.item("home-access-banner-close"));
    EXPECT_EQ(page.count("closed"), 1);
}

TEST_F(HomeNotices, UsedUpCardTakesTapsOnlyOnItsButton) {
    show(QStringLiteral(R"(
  property int topUps: 0
  HomeMeteredOutCard {
    y: 40; width: 360
    quota: ({"active": true, "tariffLimitBytes": 21474836480, "tariffUsedBytes": 21474836480})
    topUpLabel: "Top up"
    topUpAction: function() { page.topUps++ }
  }
)"));
    page.click(page.item("home-metered-out"), 0.15, 0.5);
    page.click(page.item("home-metered-out-title"));
    EXPECT_EQ(page.count("topUps"), 0);
    page.click(page.item("home-metered-out-button"));
    EXPECT_EQ(page.count("topUps"), 1);
    page.item("home-metered-out-button")->forceActiveFocus(Qt::TabFocusReason);
    page.tap(Qt::Key_Space);
    EXPECT_EQ(page.count("topUps"), 2);
}

TEST_F(HomeNotices, MeteredPanelsFromTheKeyboard) {
    show(QStringLiteral(R"(
  property var log: []
  Column {
    width: 360
    HomeMeteredUsageCard {
      quota: ({"active": true, "tariffLimitBytes": 21474836480, "tariffUsedBytes": 5368709120})
      tapAction: function() { page.log = page.log.concat(["leave"]) }
    }
    HomeMeteredPlaceCard { placeName: "Germany"; tapAction: function() { page.log = page.log.concat(["place"]) } }
    NetCheckPill { tapAction: function() { page.log = page.log.concat(["info"]) } }
    MeteredModeRow { title: "Mode"; tapAction: function() { page.log = page.log.concat(["row"]) } }
    MeteredSectionWhatIsLink { tapAction: function() { page.log = page.log.concat(["what"]) } }
    TopUpPlate { tapAction: function() { page.log = page.log.concat(["plate"]) } }
    TopUpPackageOption { pkg: ({"id": "p5", "gb": 5, "priceText": "99 ₽"}); tapAction: function() { page.log = page.log.concat(["package"]) } }
    SheetCloseButton { tapAction: function() { page.log = page.log.concat(["close"]) } }
    MeteredWhatIsLink { tapAction: function() { page.log = page.log.concat(["quota-what"]) } }
  }
)"));
    page.item("home-metered-usage-button")->forceActiveFocus(Qt::TabFocusReason);
    for (int i = 0; i < 9; ++i) {
        page.tap(i % 2 ? Qt::Key_Space : Qt::Key_Return);
        page.tap(Qt::Key_Tab);
    }
    EXPECT_EQ(page.root()->property("log").toStringList(),
              (QStringList{"leave", "place", "info", "row", "what", "plate", "package", "close", "quota-what"}));
}

TEST_F(HomeNotices, AttemptLineCountsTheRoutesOfOneRequest) {
    test::TempAppDir dir;
    show(QStringLiteral("  ConnectAttemptLine { y: 100; width: 360 }"));
    auto& stats = ApiEndpointManager::instance().searchStats();
    auto* line = page.item("connect-attempt-line");
    const auto shown = [&]() -> QString {
        QCoreApplication::processEvents();
        return line->isVisible() ? line->property("text").toString() : QString();
    };
    EXPECT_EQ(shown(), QString()) << "no request";
    stats.set(EndpointSearchStats{1, 4});
    EXPECT_EQ(shown(), QString()) << "the first try is never announced";
    const std::pair<int, int> tries[] = {{2, 4}, {3, 4}, {4, 4}, {5, 5}};
    for (auto [attempt, total] : tries) {
        stats.set(EndpointSearchStats{attempt, total});
        EXPECT_EQ(shown(), QStringLiteral("Connecting to the server… route %1 of %2").arg(attempt).arg(total));
    }
    stats.set(std::nullopt);
    EXPECT_EQ(shown(), QString()) << "gone as soon as the request ends, also on an error";
}
