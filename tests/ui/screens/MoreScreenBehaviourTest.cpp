// The more tab's model over fakes of its services (no window): the first load, the hidden
// diagnostics switch, the update check with its install and messages, the sign-out, the residence
// page's round trip, the tour, the theme choice and the language sheet's system row.
#include "UpdateTestSupport.h"
#include "common/Async.h"
#include "connect/AppStateStore.h"
#include "i18n/Locales.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "support/TestSupport.h"
#include "ui/screens/onboarding/FirstRunPageModels.h"
#include "ui/screens/onboarding/LanguageSheetRules.h"
#include "ui/screens/settings/MoreScreenModel.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace vornak;
using namespace vornak::test;

namespace {

// Runs the model over real preferences and a real app state in a temporary folder, with the other
// services replaced by recorders. The fakes read the result fields when they are called, so a test
// may change an answer after the page is open.
class MoreScreenTest : public ::testing::Test {
protected:
    MoreScreenTest() {
        // The provider reads the live state, so a language set there changes the interface texts
        // from then on. It also captures the fixture, which is why the destructor must remove it.
        setLanguageProvider([this] { return std::optional(state.state().languageCode); });
        state.setLanguageCode(LanguageCode::en);
    }
    // The language provider, device locale and first-run models are shared by the process and
    // would leak into the next test. They are reset in the destructor's body, which runs before
    // the members they may refer to are destroyed.
    ~MoreScreenTest() override {
        setLanguageProvider({});
        setDeviceLocaleForTesting(std::nullopt);
        FirstRunPageModels::instance() = FirstRunPageModels{};
    }

    MoreScreenServices services() {
        MoreScreenServices s;
        s.prefs = &prefs;
        s.state = &state;
        s.packageInfo = [] { return std::optional(PackageInfo{QStringLiteral("26.11.10"), QStringLiteral("144")}); };
        // The check is counted before it waits, so a test can see that it has started. The result
        // is read after the gate, at the moment the check ends.
        s.checkUpdate = [this]() -> QCoro::Task<UpdateCheckResult> {
            ++checks;
            // Without a gate the fake has nothing to wait for, which lets tests look at the
            // outcome straight after installUpdate().
            if (checkGate) co_await checkGate->wait();
            co_return checkResult;
        };
        // The progress calls are made against a total of 100, so the amounts in progressCalls are
        // percentages at the same time.
        s.install.install = [this](AppUpdateInfo info, UpdateProgress progress) -> QCoro::Task<AppUpdateInstallResult> {
            installed << info.version;
            for (qint64 received : progressCalls) progress(received, 100);
            // Thrown inside the coroutine, the exception reaches the model where it awaits the
            // install, after the progress calls have been made.
            if (installThrows) throw std::runtime_error("no temporary folder");
            co_return installResult;
        };
        s.install.open = [this](const QUrl& url) {
            opened << url.toString();
            return true;
        };
        // The text and its duration in milliseconds go into one entry, so a test checks both.
        // Hiding is written to the same list, which keeps the order of showing and hiding visible.
        s.messageBar.show = [this](const QString& text, int ms) { bar << QStringLiteral("%1 (%2)").arg(text).arg(ms); };
        s.messageBar.hide = [this] { bar << QStringLiteral("hide"); };
        s.toast = [this](const QString& text) { toasts << text; };
        s.pageToast = [this](const QString& text) { pageToasts << text; };
        // The question's body text is ignored; the title and the button label are what the tests
        // compare.
        s.confirm = [this](QString title, QString, QString label) -> QCoro::Task<bool> {
            questions << title + QStringLiteral(" / ") + label;
            co_return confirmAnswer;
        };
        // The returned value tells whether the clean-up succeeded, not whether the session ended:
        // the call is counted either way.
        s.endSession = [this]() -> QCoro::Task<bool> {
            ++sessionsEnded;
            co_return cleanupSucceeds;
        };
        s.go = [this](const QString& path) { nav << QStringLiteral("go ") + path; };
        s.push = [this](const QString& path) { nav << QStringLiteral("push ") + path; };
        // Stays suspended until the test sets pagePopped, so a preference can be changed while the
        // pushed page counts as open.
        s.pushUntilPopped = [this](QString path) -> QCoro::Task<> {
            nav << QStringLiteral("push ") + path;
            co_await pagePopped.wait();
        };
        // The work is stored and not run. The test calls it itself, which stands for the arrival
        // of the next frame.
        s.afterFrame = [this](std::function<void()> fn) { frameWork.push_back(std::move(fn)); };
        s.showTour = [this] { ++toursShown; };
        s.log = [this](const QString& line) { logLines << line; };
        return s;
    }
    // The model's services capture the fixture, so the page must not outlive it. Preferences that
    // the first load should see have to be written before this call.
    std::unique_ptr<MoreScreenModel> openPage() {
        auto page = std::make_unique<MoreScreenModel>(services());
        page->open();
        return page;
    }

    // The order of these four matters: the store needs the folder, the preferences the store and
    // the state the preferences. They are destroyed in reverse.
    TempAppDir dir;
    KeyValueStore store{dir.file("prefs.json")};
    Preferences prefs{store};
    AppStateStore state{&prefs, [](const QString&) {}};

    int checks = 0;
    // Not owned: it points to an event in the test's own body, declared there before the page so
    // that it outlives the page.
    AsyncEvent* checkGate = nullptr;
    UpdateCheckResult checkResult{AppUpdateCheckStatus::upToDate, std::nullopt};
    QStringList installed;
    QList<qint64> progressCalls;
    bool installThrows = false;
    AppUpdateInstallResult installResult = AppUpdateInstallResult::started;
    QStringList opened;
    QStringList bar;
    QStringList toasts;
    QStringList pageToasts;
    QStringList questions;
    bool confirmAnswer = true;
    int sessionsEnded = 0;
    bool cleanupSucceeds = true;
    QStringList nav;
    AsyncEvent pagePopped;
    std::vector<std::function<void()>> frameWork;
    int toursShown = 0;
    QStringList logLines;
};

}  // namespace

TEST_F(MoreScreenTest, TheFirstLoadReadsTheQuickSettingsAndTheVersion) {
    (void)prefs.write(prefkeys::connectOnAppLaunch, true);
    (void)prefs.write(prefkeys::vnResidenceLocked, true);
    (void)prefs.setResidenceCountry(QStringLiteral("DE"));
    auto page = openPage();
    // The first load is complete when open() returns, since the package information comes without
    // waiting.
    EXPECT_FALSE(page->loading());
    EXPECT_TRUE(page->connectOnLaunch());
    EXPECT_TRUE(page->residenceLocked());
    EXPECT_EQ(page->residenceValue(), QStringLiteral("Germany"));
    EXPECT_EQ(page->versionText(), QStringLiteral("26.11.10 (144)"));
    EXPECT_EQ(page->versionFooter(), QStringLiteral("Version 26.11.10 (144)"));
    EXPECT_EQ(page->updateSubtitle(), QStringLiteral("Version 26.11.10 (144)"));

    // The tap writes the preference at once; nothing else is started.
    page->toggleConnectOnLaunch();
    EXPECT_FALSE(page->connectOnLaunch());
    // The fallback is the opposite of the expected value, so a failed read fails the test instead
    // of passing for a stored false.
    EXPECT_FALSE(prefs.read(prefkeys::connectOnAppLaunch).valueOr(true));
}

TEST_F(MoreScreenTest, AnUnknownVersionLeavesTheSubtitleOutAndTheFooterShowsTheProduct) {
    // The version source has to be replaced before the model is built from the services, so
    // openPage() cannot be used here.
    MoreScreenServices s = services();
    s.packageInfo = [] { return std::optional<PackageInfo>(); };
    MoreScreenModel page(s);
    page.open();
    EXPECT_EQ(page.updateSubtitle(), QString());
    EXPECT_EQ(page.versionFooter(), QStringLiteral("VORNAK"));
}

TEST_F(MoreScreenTest, TheSeventhTapOnTheVersionFlipsTheDiagnosticsAndTheFourteenthFlipsThemBack) {
    auto page = openPage();
    for (int tap = 1; tap <= 6; ++tap) page->versionTapped();
    EXPECT_TRUE(toasts.isEmpty());
    // Diagnostics start switched on, and six taps leave them so. The fallback false keeps a failed
    // read from looking like that state.
    EXPECT_TRUE(prefs.read(prefkeys::vnServiceDiagnostics).valueOr(false));
    page->versionTapped();
    EXPECT_FALSE(prefs.read(prefkeys::vnServiceDiagnostics).valueOr(true));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Service diagnostics off")});
    // The count begins again after the seventh tap, so the second flip needs seven more: taps 8 to
    // 13 are silent and 14 switches back on.
    for (int tap = 8; tap <= 14; ++tap) page->versionTapped();
    EXPECT_TRUE(prefs.read(prefkeys::vnServiceDiagnostics).valueOr(false));
    EXPECT_EQ(toasts, (QStringList{QStringLiteral("Service diagnostics off"),
                                   QStringLiteral("Service diagnostics on. Core error logs will attach to Support")}));
}

TEST_F(MoreScreenTest, ASecondUpdateTapWhileTheCheckRunsDoesNothing) {
    AsyncEvent gate;
    checkGate = &gate;
    auto page = openPage();
    // The first call stops at the gate and leaves the page busy. The second finds it busy and
    // returns without starting another check.
    page->installUpdate();
    page->installUpdate();
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(page->installingUpdate());
    // Setting the gate resumes the waiting check within this call, so the busy flag can be tested
    // without running the event loop.
    gate.set();
    EXPECT_FALSE(page->installingUpdate());
    page->installUpdate();
    EXPECT_EQ(checks, 2);
}

TEST_F(MoreScreenTest, WithoutAReleaseTheBarSaysUpToDateOrThatTheCheckFailed) {
    auto page = openPage();
    // The answer is changed between the two taps on the same page, since the fake reads it anew on
    // each check.
    checkResult = {AppUpdateCheckStatus::upToDate, std::nullopt};
    page->installUpdate();
    checkResult = {AppUpdateCheckStatus::failed, std::nullopt};
    page->installUpdate();
    // No "hide" appears here: with no release to install, no download message was put up that
    // would have to be taken down.
    EXPECT_EQ(bar, (QStringList{QStringLiteral("You have the latest version (4000)"),
                                QStringLiteral("Could not check for updates — try again later (4000)")}));
    EXPECT_TRUE(installed.isEmpty());
}

TEST_F(MoreScreenTest, AReleaseInstallsAtOnceWithThrottledProgress) {
    checkResult = {AppUpdateCheckStatus::available, sampleRelease()};
    // The throttle lets 4, 9 and 100 through and holds back 3 and 8, so five calls give three
    // figures.
    progressCalls = {3, 4, 8, 9, 100};
    auto page = openPage();
    page->installUpdate();
    EXPECT_EQ(installed, QStringList{QStringLiteral("26.12.0")});
    // A download message is shown for 300000 ms, five minutes, and would outlast its news. Each
    // one is therefore hidden before the next appears, and the last when the install ends. The
    // outcome "started" adds no closing text.
    EXPECT_EQ(bar, (QStringList{QStringLiteral("Downloading… (300000)"), QStringLiteral("hide"),
                                QStringLiteral("Downloading 4% (300000)"), QStringLiteral("hide"),
                                QStringLiteral("Downloading 9% (300000)"), QStringLiteral("hide"),
                                QStringLiteral("Downloading 100% (300000)"), QStringLiteral("hide")}));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(MoreScreenTest, AnInstallThatThrowsIsLoggedAndToldAsAFailedDownload) {
    checkResult = {AppUpdateCheckStatus::available, sampleRelease()};
    installThrows = true;
    auto page = openPage();
    page->installUpdate();
    // The log names the type of the exception; its message "no temporary folder" does not appear
    // in the line.
    EXPECT_EQ(logLines, QStringList{QStringLiteral("обновление: установка из «Ещё» упала (std::runtime_error)")});
    // The download message is hidden on the failure path too, and the text is the one a failed
    // download gets.
    EXPECT_EQ(bar, (QStringList{QStringLiteral("Downloading… (300000)"), QStringLiteral("hide"),
                                QStringLiteral("Could not download the update. Check your connection. (4000)")}));
    // The exception must not leave the page busy, or further taps on the update row would be
    // ignored.
    EXPECT_FALSE(page->installingUpdate());
}

TEST_F(MoreScreenTest, AStoreReleaseOpensItsInstallerAddressAndSaysNothingMore) {
    checkResult = {AppUpdateCheckStatus::available, sampleRelease()};
    installResult = AppUpdateInstallResult::useBrowser;
    auto page = openPage();
    page->installUpdate();
    // The outcome useBrowser has an empty message, so after the download message is hidden the bar
    // stays silent and the opened address is the whole answer.
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://api.vornak.example/files/setup-26.12.0.exe")});
    EXPECT_EQ(bar, (QStringList{QStringLiteral("Downloading… (300000)"), QStringLiteral("hide")}));

    // An installer address that is not https is never handed to the system.
    AppUpdateInfo unsafe = sampleRelease();
    // Just the address changes; the install still answers useBrowser, so the refusal can come from
    // nothing but the scheme.
    unsafe.installerUrl = QUrl(QStringLiteral("file:///C:/Windows/System32/cmd.exe"));
    checkResult = {AppUpdateCheckStatus::available, unsafe};
    page->installUpdate();
    // The one entry is left over from the first part, so an unchanged size shows that the second
    // address was not opened.
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(MoreScreenTest, AnUpdateCheckThatEndsAfterThePageClosedShowsNothing) {
    AsyncEvent gate;
    checkGate = &gate;
    checkResult = {AppUpdateCheckStatus::available, sampleRelease()};
    auto page = openPage();
    page->installUpdate();
    // The page is closed but the object lives on, so the waiting check does resume. It must notice
    // the closing by itself, before it shows a message or starts the available install.
    page->close();
    gate.set();
    EXPECT_TRUE(bar.isEmpty());
    EXPECT_TRUE(installed.isEmpty());
}

TEST_F(MoreScreenTest, ACancelledSignOutChangesNothing) {
    confirmAnswer = false;
    auto page = openPage();
    page->signOut();
    // Pending work gets time to run, so that the empty lists below mean a stopped sign-out and not
    // one that has yet to begin.
    settle(20);
    EXPECT_EQ(questions, QStringList{QStringLiteral("Sign out? / Sign out")});
    EXPECT_EQ(sessionsEnded, 0);
    EXPECT_TRUE(nav.isEmpty());
    EXPECT_TRUE(pageToasts.isEmpty());
}

TEST_F(MoreScreenTest, AConfirmedSignOutEndsOnTheSignInPageEvenWhenTheCleanUpFails) {
    auto page = openPage();
    cleanupSucceeds = false;
    page->signOut();
    settle(20);
    EXPECT_EQ(sessionsEnded, 1);
    // A failed clean-up is told through the page toast, and the move to the sign-in page happens
    // all the same.
    EXPECT_EQ(pageToasts, QStringList{QStringLiteral("Could not wipe all data — sign out again or use “Clear data”")});
    EXPECT_EQ(nav, QStringList{QStringLiteral("go /login")});

    cleanupSucceeds = true;
    // The same page can sign out again. This time the clean-up succeeds: the toast count stays at
    // one while a second move is recorded.
    page->signOut();
    settle(20);
    EXPECT_EQ(pageToasts.size(), 1);
    EXPECT_EQ(nav.size(), 2);
}

TEST_F(MoreScreenTest, TheResidenceIsReadAgainWhenItsPageCloses) {
    (void)prefs.setResidenceCountry(QStringLiteral("DE"));
    auto page = openPage();
    // The call is suspended at the pushed page, so what follows it in the model has not run yet.
    page->openResidence();
    EXPECT_EQ(nav, QStringList{QStringLiteral("push /residence")});
    (void)prefs.setResidenceCountry(QStringLiteral("ZZ"));
    // The model shows the value it read earlier and does not watch this preference. It reads it
    // again when the pushed page closes.
    EXPECT_EQ(page->residenceValue(), QStringLiteral("Germany"));
    pagePopped.set();
    EXPECT_EQ(page->residenceValue(), QStringLiteral("Another country"));
}

TEST_F(MoreScreenTest, TheTourGoesHomeAndShowsTheTipOnlyAfterTheNextFrame) {
    auto page = openPage();
    page->startTutorial();
    EXPECT_EQ(nav, QStringList{QStringLiteral("go /home")});
    EXPECT_EQ(toursShown, 0);
    // The stored work is called through front() below, which must not be done on an empty list.
    ASSERT_EQ(frameWork.size(), 1u);
    frameWork.front()();
    EXPECT_EQ(toursShown, 1);
}

TEST_F(MoreScreenTest, TheRowsFollowTheAppState) {
    // Fixes the device's language, so that the texts under the system choice do not depend on the
    // machine running the test.
    setDeviceLocaleForTesting(LocaleId{QStringLiteral("en"), QString(), QStringLiteral("US")});
    auto page = openPage();
    int changes = 0;
    // Connected after the page is open, so signals from the first load are not counted.
    QObject::connect(page.get(), &MoreScreenModel::changed, [&] { ++changes; });
    EXPECT_EQ(page->unreadNotifications(), 0);
    state.setUnreadNotifications(1);
    state.setUnreadSupport(12);
    state.setAvailableUpdate(sampleRelease());
    // The lower bound asks for one signal or more per change and leaves the model free to send
    // extra ones.
    EXPECT_GE(changes, 3);
    EXPECT_EQ(page->unreadNotifications(), 1);
    EXPECT_EQ(page->unreadSupport(), 12);
    EXPECT_TRUE(page->updateAvailable());
    EXPECT_EQ(page->themeValue(), QStringLiteral("System"));
    state.setThemeCode(ThemeCode::dark);
    EXPECT_EQ(page->themeValue(), QStringLiteral("Dark"));
    state.setLanguageCode(LanguageCode::system);
    EXPECT_EQ(page->languageValue(), QStringLiteral("System"));
    // The theme was not touched, yet its name turns Ukrainian as well: the row texts are worked
    // out from the current language.
    state.setLanguageCode(LanguageCode::uk);
    EXPECT_EQ(page->languageValue(), QStringLiteral("Українська"));
    EXPECT_EQ(page->themeValue(), QStringLiteral("Темна"));
}

TEST_F(MoreScreenTest, ChoosingTheSavedThemeAgainStillWritesAndPublishes) {
    (void)prefs.writeThemeCode(ThemeCode::dark);
    state.setThemeCode(ThemeCode::dark);
    auto page = openPage();
    EXPECT_EQ(page->themeRows().at(2).toMap().value(QStringLiteral("ticked")).toBool(), true);
    (void)store.remove(QStringLiteral("themeCode"));
    int published = 0;
    // The subscription starts after dark was set above, so what it counts comes from applyTheme().
    // The stored entry was removed as well; finding dark there again proves a new write, though
    // the state already held that value.
    const Subscription watch = state.subscribe([&](const AppState& s) {
        if (s.themeCode == ThemeCode::dark) ++published;
    });
    page->applyTheme(QStringLiteral("dark"));
    EXPECT_EQ(published, 1);
    EXPECT_EQ(prefs.themeCode().valueOr(ThemeCode::system), ThemeCode::dark);
    page->applyTheme(QStringLiteral("light"));
    EXPECT_EQ(state.state().themeCode, ThemeCode::light);
}

TEST_F(MoreScreenTest, TheSystemRowStoresSystemAndTheInterfaceFollowsTheDevice) {
    // The sheet's rules get their preferences and state through this shared factory. It captures
    // the fixture, so the destructor replaces it.
    FirstRunPageModels::instance().env = [this] {
        FirstRunEnv env;
        env.prefs = &prefs;
        env.state = &state;
        return env;
    };
    // The device speaks Ukrainian while English is saved, so the switch to the system choice shows
    // in the interface language.
    setDeviceLocaleForTesting(LocaleId{QStringLiteral("uk"), QString(), QStringLiteral("UA")});
    LanguageSheetRules rules;
    EXPECT_FALSE(rules.systemRow(true).value(QStringLiteral("selected")).toBool());
    EXPECT_TRUE(rules.systemRow(false).isEmpty());
    rules.pickSystem();
    // The word "system" is stored, not the language it leads to now, so a later change of the
    // device's language is still followed.
    EXPECT_EQ(prefs.read(prefkeys::languageCode).valueOr(std::nullopt), QStringLiteral("system"));
    EXPECT_TRUE(prefs.read(prefkeys::languageChosen).valueOr(false));
    EXPECT_EQ(state.state().languageCode, LanguageCode::system);
    EXPECT_EQ(currentUiLocale(), VnLang::uk);
    EXPECT_EQ(currentStrings()->locale(), VnLang::uk);
    EXPECT_TRUE(rules.systemRow(true).value(QStringLiteral("selected")).toBool());
    // With the system choice saved, no language row may be selected, not even the Ukrainian one
    // now in use. The selection belongs to the system row alone.
    for (const QVariant& row : rules.rows(true)) EXPECT_FALSE(row.toMap().value(QStringLiteral("selected")).toBool());
}
