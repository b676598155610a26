// The update dialog's and the mandatory update page's models over fakes (no window): the notes
// box, skip and later, the check that an unknown update runs, the install with its progress,
// error and browser way.
#include "UpdateTestSupport.h"
#include "common/Async.h"
#include "connect/AppStateStore.h"
#include "i18n/Locales.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "support/TestSupport.h"
#include "ui/screens/update/MandatoryUpdateModel.h"
#include "ui/screens/update/UpdateDialogModel.h"
#include "ui/shell/RouteParams.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace vornak;
using namespace vornak::test;

namespace {

// The release the gate's check finds: one that must be installed, so the gate stays shut.
AppUpdateInfo mandatoryRelease() {
    AppUpdateInfo info = sampleRelease();
    info.mandatory = true;
    return info;
}

// The check and the install are coroutines that stop at an event, so a test can look at the models
// midway and then let them finish by setting it. Both test suites share this fixture.
struct Fixture : ::testing::Test {
    Fixture() {
        // The expected button labels and messages are in English, so the language may not depend
        // on the machine.
        setLanguageProvider([] { return std::optional(LanguageCode::en); });
    }
    ~Fixture() override { setLanguageProvider({}); }

    // Called from the initialiser of `gate`, before the constructor's body runs, so it may only
    // use members declared above `gate`.
    UpdateGate::Parts gateParts() {
        UpdateGate::Parts parts;
        parts.prefs = &prefs;
        parts.check = [this]() -> QCoro::Task<UpdateCheckResult> {
            // Counted before the wait, so a check that has started but not ended is seen too.
            ++checks;
            co_await checkDone.wait();
            co_return checkResult;
        };
        parts.writeMarker = [](const QString&) { return true; };
        parts.removeMarker = [] {};
        parts.log = [](const QString&) {};
        return parts;
    }
    MandatoryUpdateServices gateServices() {
        MandatoryUpdateServices s;
        s.gate = &gate;
        s.install = [this](AppUpdateInfo info, UpdateProgress progress) -> QCoro::Task<AppUpdateInstallResult> {
            installs << info.version;
            // All progress is reported before the wait, so a test finds the install at its last
            // step, still running.
            for (qint64 received : progressCalls) progress(received, 1000);
            co_await installDone.wait();
            // Looked at only after the event, so the failure arrives from a resumed coroutine, as
            // does the result below.
            if (installThrows) throw std::runtime_error("no temporary folder");
            co_return installResult;
        };
        s.openUpdate = [this](const QUrl& url) {
            opened << url.toString();
            return true;
        };
        s.openSite = [this](const QString& address) {
            // The prefix tells an opened site from an opened release page in the one list.
            opened << QStringLiteral("site ") + address;
            return true;
        };
        s.siteUrl = QStringLiteral("https://vornak.example");
        s.log = [this](const QString& line) { logLines << line; };
        return s;
    }

    // The order matters: each of these is built on the one before, and the folder, declared first,
    // is removed last.
    TempAppDir dir;
    KeyValueStore store{dir.file("prefs.json")};
    Preferences prefs{store};
    AppStateStore state{&prefs, [](const QString&) {}};
    int checks = 0;
    AsyncEvent checkDone;
    UpdateCheckResult checkResult{AppUpdateCheckStatus::available, mandatoryRelease()};
    UpdateGate gate{gateParts()};
    QStringList installs;
    QList<qint64> progressCalls;
    // Once set it stays set, so a test that sets it beforehand has install() run to its end within
    // the call, however often it is called.
    AsyncEvent installDone;
    bool installThrows = false;
    AppUpdateInstallResult installResult = AppUpdateInstallResult::started;
    QStringList opened;
    QStringList logLines;
};

using UpdateDialogTest = Fixture;
using MandatoryUpdateTest = Fixture;

}  // namespace

TEST_F(UpdateDialogTest, BlankNotesGiveNoNotesBox) {
    UpdateDialogModel dialog(UpdateDialogServices{});
    // Only white space differs between the cases, so the notes must be trimmed before they are
    // judged empty.
    for (const char* notes : {"", "   ", "\n\t\n"}) {
        AppUpdateInfo info = sampleRelease();
        info.notes = QString::fromUtf8(notes);
        dialog.setParams(QVariant::fromValue(AppUpdateDialogParams{info}));
        EXPECT_FALSE(dialog.hasNotes()) << '"' << notes << '"';
    }
    dialog.setParams(QVariant::fromValue(AppUpdateDialogParams{sampleRelease()}));
    EXPECT_TRUE(dialog.hasNotes());
    EXPECT_EQ(dialog.currentVersion(), QStringLiteral("26.11.10"));
    EXPECT_EQ(dialog.version(), QStringLiteral("26.12.0"));
    // Anything but the route's parameter object leaves the dialog as it was.
    dialog.setParams(QVariant(QStringLiteral("26.13.0")));
    EXPECT_EQ(dialog.version(), QStringLiteral("26.12.0"));
}

TEST_F(UpdateDialogTest, SkipStoresTheVersionExactlyAndClearsTheUpdateWhileLaterKeepsIt) {
    // The real service, given only the preferences, which is all that skipping a version needs
    // here.
    UpdateService::Parts parts;
    parts.prefs = &prefs;
    UpdateService service(parts);
    UpdateDialogServices s;
    s.skipVersion = [&](const AppUpdateInfo& info) { service.skipVersion(info); };
    s.setAvailableUpdate = [this](const std::optional<AppUpdateInfo>& update) { state.setAvailableUpdate(update); };
    // The pre-release and build suffixes are there to show a stored version that was shortened or
    // normalised on the way.
    const AppUpdateInfo info = sampleRelease(QStringLiteral("26.12.0-rc.1+build.7"));
    state.setAvailableUpdate(info);
    UpdateDialogModel dialog(s);
    dialog.setUpdate(info);

    // Runs before the skip, as the skip clears the very state that must be seen to survive here.
    dialog.later(nullptr);
    EXPECT_EQ(state.state().availableUpdate, info);
    // The read gives an optional inside an Expected; valueOr folds a failed read and a missing
    // value into the same nullopt.
    EXPECT_EQ(prefs.read(prefkeys::appUpdateSkippedVersion).valueOr(std::nullopt), std::nullopt);

    dialog.skip(nullptr);
    EXPECT_EQ(prefs.read(prefkeys::appUpdateSkippedVersion).valueOr(std::nullopt),
              QStringLiteral("26.12.0-rc.1+build.7"));
    EXPECT_EQ(state.state().availableUpdate, std::nullopt);
    EXPECT_FALSE(service.isNotSkipped(info));
}

TEST_F(UpdateDialogTest, NoteLinksOpenOnlyAsHttps) {
    QStringList links;
    UpdateDialogServices s;
    s.openLink = [&](const QUrl& url) {
        links << url.toString();
        return true;
    };
    UpdateDialogModel dialog(s);
    // One link that passes and three that must not: a local file, plain http and text that is no
    // address. The callback runs only for the first, so the list ends with one entry.
    for (const char* link : {"https://vornak.example/notes", "file:///C:/x.exe", "http://vornak.example/", "%%%"})
        dialog.openLink(QString::fromLatin1(link));
    EXPECT_EQ(links, QStringList{QStringLiteral("https://vornak.example/notes")});
}

TEST_F(MandatoryUpdateTest, ABlockedGateWithoutAnUpdateRunsOneCheck) {
    // Shut with no release known, which is the state where the button has nothing to install yet.
    gate.status.set(ApkGateVerdict::blockedMandatory());
    MandatoryUpdateModel page(gateServices());
    EXPECT_TRUE(page.blocked());
    EXPECT_FALSE(page.updateKnown());
    EXPECT_EQ(page.versionLine(), QString());
    // The first tap starts a check that stops at checkDone; the second finds it running and must
    // not start another.
    page.install();
    page.install();
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(installs.isEmpty());
    // Setting the event resumes the waiting check at once, so the page can be examined right after
    // it without an event loop.
    checkDone.set();
    // The check found the release: the page shows it and the next tap installs it.
    EXPECT_TRUE(page.updateKnown());
    EXPECT_EQ(page.versionLine(), QStringLiteral("Version 26.12.0 is available"));
    EXPECT_TRUE(page.blocked());
    installDone.set();
    page.install();
    EXPECT_EQ(installs, QStringList{QStringLiteral("26.12.0")});
    // The release is known by now, so the last tap went to the install without a new check.
    EXPECT_EQ(checks, 1);
}

TEST_F(MandatoryUpdateTest, TheInstallShowsEveryProgressStepAndIgnoresASecondTap) {
    gate.release.set(sampleRelease());
    progressCalls = {0, 456, 457};
    MandatoryUpdateModel page(gateServices());
    QList<double> seen;
    // Changes are recorded only while installing, which leaves out the one that announces the end.
    QObject::connect(&page, &MandatoryUpdateModel::changed, [&] {
        if (page.installing()) seen << page.progress();
    });
    page.install();
    EXPECT_TRUE(page.installing());
    // The first 0 is the start of the install and the second is the progress call with 0 bytes;
    // the others are 456/1000 and 457/1000, with no small step dropped.
    EXPECT_EQ(seen, (QList<double>{0, 0, 0.456, 0.457}));
    // The label rounds: 0.457 is shown as 46, where cutting off would give 45.
    EXPECT_EQ(page.buttonLabel(), QStringLiteral("Downloading 46%"));
    page.install();
    EXPECT_EQ(installs.size(), 1);
    installDone.set();
    EXPECT_FALSE(page.installing());
    EXPECT_EQ(page.error(), QString());
    EXPECT_EQ(page.buttonLabel(), QStringLiteral("Download and install"));
}

TEST_F(MandatoryUpdateTest, FailuresShowTheirMessageAndAnErrorIsLoggedOnce) {
    gate.release.set(sampleRelease());
    installDone.set();
    MandatoryUpdateModel page(gateServices());
    // A rejected file has its own message and leaves no log line, as the single entry checked
    // below shows.
    installResult = AppUpdateInstallResult::integrityFailed;
    page.install();
    EXPECT_EQ(page.error(), currentStrings()->updateFileRejected());
    // The throw comes before the result is returned, so the integrityFailed still set above plays
    // no part in the second install.
    installThrows = true;
    page.install();
    EXPECT_EQ(page.error(), QStringLiteral("Could not download the update. Check your connection."));
    // The line names the exception's type and not its text, and comes from the second install
    // only.
    EXPECT_EQ(logLines, QStringList{QStringLiteral(
                            "обновление: установка с экрана обязательного обновления упала (std::runtime_error)")});
    // An exception must end the installing state as well, or the button would stay blocked.
    EXPECT_FALSE(page.installing());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(MandatoryUpdateTest, ABrowserReleaseShowsNoErrorAndOpensTheReleasePageOrTheSite) {
    installDone.set();
    installResult = AppUpdateInstallResult::useBrowser;
    gate.release.set(sampleRelease());
    MandatoryUpdateModel page(gateServices());
    page.install();
    EXPECT_EQ(page.error(), QString());
    EXPECT_FALSE(page.installing());
    // Handing over to the browser is not a failure: the page opens by itself and no error is left
    // behind.
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://vornak.example/releases/26.12.0")});

    AppUpdateInfo withoutPage = sampleRelease();
    // With no release page the site's address is opened instead, through its own callback.
    withoutPage.releasePageUrl = QUrl();
    gate.release.set(withoutPage);
    page.install();
    EXPECT_EQ(opened.last(), QStringLiteral("site https://vornak.example"));
}

TEST_F(MandatoryUpdateTest, AProgressAfterThePageIsGoneTouchesNothing) {
    gate.release.set(sampleRelease());
    UpdateProgress later;
    MandatoryUpdateServices s = gateServices();
    // Nothing captured is used after the wait, because the closure may have been destroyed
    // together with the page by then.
    s.install = [&](AppUpdateInfo, UpdateProgress progress) -> QCoro::Task<AppUpdateInstallResult> {
        later = progress;
        co_await installDone.wait();
        co_return AppUpdateInstallResult::downloadFailed;
    };
    // Held by pointer so that the page can be destroyed while its install is still waiting.
    auto page = std::make_unique<MandatoryUpdateModel>(s);
    page->install();
    page.reset();
    // Both ways back to the page are tried after its end: first the kept progress callback, then
    // the install's own completion.
    later(10, 100);
    installDone.set();
    // There is no value to compare; the test passes by getting here without a crash.
    SUCCEED();
}
