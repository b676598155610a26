// The desktop start-up page's model over the start-up state holder, with the recording stand-in
// for start at login: what the rows allow, the toast of a failed change, and that nothing is
// published after the page closed.
#include "entry/RecordingStandIns.h"
#include "entry/ui/DesktopStartupPage.h"
#include "i18n/Locales.h"
#include "storage/KeyValueStore.h"
#include "support/TestSupport.h"
#include "ui/screens/settings/DesktopSettingsModel.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

// The recording stand-in behind a gate: each call waits until the test opens it, and can throw.
class GatedLaunchAtLogin final : public LaunchAtLoginControl {
public:
    explicit GatedLaunchAtLogin(LaunchAtLoginResult answer) : inner(std::move(answer)) { gate.set(); }
    QCoro::Task<LaunchAtLoginResult> readLaunchAtLogin() override {
        co_await gate.wait();
        if (throwRead) throw std::runtime_error("registry read failed");
        co_return co_await inner.readLaunchAtLogin();
    }
    QCoro::Task<LaunchAtLoginResult> setLaunchAtLogin(bool enabled) override {
        co_await gate.wait();
        if (throwChange) throw std::runtime_error("registry write failed");
        co_return co_await inner.setLaunchAtLogin(enabled);
    }
    RecordingLaunchAtLogin inner;
    AsyncEvent gate;
    bool throwRead = false;
    bool throwChange = false;
};

class DesktopSettingsPageTest : public ::testing::Test {
protected:
    void SetUp() override { setLanguageProvider([] { return std::optional(LanguageCode::en); }); }
    void TearDown() override {
        control.gate.set();
        setLanguageProvider({});
    }

    std::unique_ptr<DesktopSettingsModel> openPage() {
        auto holder = std::make_unique<DesktopStartupHolder>(control, store);
        holder_ = holder.get();
        auto page = std::make_unique<DesktopSettingsModel>();
        page->usePort(std::move(holder));
        page->setToast([this](const QString& text) { toasts << text; });
        page->open();
        test::settle(5);
        return page;
    }
    QStringList changes() const { return control.inner.calls->filter(QStringLiteral("setLaunchAtLogin")); }

    test::TempAppDir dir;
    KeyValueStore store{dir.file(QStringLiteral("prefs.json"))};
    GatedLaunchAtLogin control{LaunchAtLoginResult{LaunchAtLoginState::disabled, std::nullopt}};
    DesktopStartupHolder* holder_ = nullptr;
    QStringList toasts;
};

}  // namespace

TEST_F(DesktopSettingsPageTest, RowsWaitForTheFirstReadThenSwitch) {
    control.gate = AsyncEvent{};
    auto page = openPage();
    EXPECT_TRUE(page->loading());
    EXPECT_FALSE(page->launchAtLoginEnabled());
    EXPECT_FALSE(page->startHiddenEnabled());
    EXPECT_EQ(page->launchAtLoginSubtitle(), QStringLiteral("Launch at login is unavailable"));
    control.gate.set();
    test::settle(5);
    EXPECT_FALSE(page->loading());
    EXPECT_TRUE(page->launchAtLoginEnabled());
    EXPECT_EQ(page->launchAtLoginSubtitle(), QStringLiteral("Start VORNAK when you sign in"));

    // Start hidden is stored for the next start only.
    page->tapStartHidden();
    test::settle(5);
    EXPECT_TRUE(page->startHidden());
    EXPECT_EQ(store.readBool(QStringLiteral("desktopStartHidden")).value(), std::optional(true));

    // Becoming active again reads again.
    control.inner = RecordingLaunchAtLogin(LaunchAtLoginResult{LaunchAtLoginState::enabled, std::nullopt});
    holder_->controller().onApplicationStateChanged(Qt::ApplicationActive);
    test::settle(5);
    EXPECT_TRUE(page->launchAtLoginOn());
}

TEST_F(DesktopSettingsPageTest, TwoQuickTapsRunOneChange) {
    auto page = openPage();
    control.gate = AsyncEvent{};
    page->tapLaunchAtLogin();
    test::settle(5);
    EXPECT_FALSE(page->launchAtLoginEnabled()) << "inactive while the change runs";
    page->tapLaunchAtLogin();
    QCoro::waitFor(page->changeLaunchAtLogin(true));
    control.inner = RecordingLaunchAtLogin(LaunchAtLoginResult{LaunchAtLoginState::enabled, std::nullopt});
    control.gate.set();
    test::settle(5);
    EXPECT_EQ(changes(), QStringList{QStringLiteral("setLaunchAtLogin(true)")});
    EXPECT_TRUE(page->launchAtLoginOn());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(DesktopSettingsPageTest, FailedChangesToastAndLeaveTheSwitchUsableOrInactive) {
    auto page = openPage();
    // An error answer: toast, and the switch shows the error state, inactive until the next read.
    control.inner = RecordingLaunchAtLogin(LaunchAtLoginResult{LaunchAtLoginState::error, QStringLiteral("denied")});
    QCoro::waitFor(page->changeLaunchAtLogin(true));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Unable to update launch at login")});
    EXPECT_FALSE(page->launchAtLoginOn());
    EXPECT_FALSE(page->launchAtLoginEnabled());
    EXPECT_FALSE(page->view().updating);

    // A throwing change clears the flag and keeps the state it had.
    control.inner = RecordingLaunchAtLogin(LaunchAtLoginResult{LaunchAtLoginState::disabled, std::nullopt});
    holder_->controller().onApplicationStateChanged(Qt::ApplicationActive);
    test::settle(5);
    ASSERT_TRUE(page->launchAtLoginEnabled());
    toasts.clear();
    control.throwChange = true;
    QCoro::waitFor(page->changeLaunchAtLogin(true));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Unable to update launch at login")});
    EXPECT_FALSE(page->view().updating);
    EXPECT_EQ(page->view().launchAtLogin, LaunchAtLoginShown::disabled);
    EXPECT_TRUE(page->launchAtLoginEnabled());

    // A throwing read shows the error instead of loading for good.
    control.throwRead = true;
    holder_->controller().onApplicationStateChanged(Qt::ApplicationActive);
    test::settle(5);
    EXPECT_FALSE(page->loading());
    EXPECT_EQ(page->view().launchAtLogin, LaunchAtLoginShown::error);
    EXPECT_EQ(holder_->controller().current().launchAtLogin.message, QStringLiteral("registry read failed"));
}

TEST_F(DesktopSettingsPageTest, ClosingDuringAChangePublishesNothingAndShowsNoToast) {
    auto page = openPage();
    int published = 0;
    Subscription counting = holder_->controller().state().subscribe([&published](const DesktopStartupState&) { ++published; });
    control.gate = AsyncEvent{};
    control.inner = RecordingLaunchAtLogin(LaunchAtLoginResult{LaunchAtLoginState::error, QStringLiteral("denied")});
    page->tapLaunchAtLogin();
    test::settle(5);
    EXPECT_EQ(published, 1) << "the updating flag";
    page->close();
    control.gate.set();
    test::settle(5);
    EXPECT_EQ(published, 1);
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(DesktopSettingsPageTest, AnEqualRecordIsNotPublished) {
    auto page = openPage();
    int published = 0;
    Subscription counting = holder_->controller().state().subscribe([&published](const DesktopStartupState&) { ++published; });
    QCoro::waitFor(holder_->controller().setStartHidden(false));
    EXPECT_EQ(published, 0) << "start hidden was already off";
    QCoro::waitFor(holder_->controller().load());
    EXPECT_EQ(published, 2) << "loading, then the same values read again";
}
