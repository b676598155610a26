// The home update card's actions: one install at a time, each result's snack bar, a store release
// opened in the browser, and the addresses an elevated app refuses to hand to the system.
#include "common/Async.h"
#include "connect/UpdateBanner.h"
#include "i18n/UiStrings.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

// Runs UpdateBanner over a real UpdateService whose download, launch and log are stubs. The
// download waits on gate, so a test can hold an install halfway, and launchOutcome then decides
// how it ends. Opened addresses and snack texts are collected in lists for comparison. The banner
// keeps a raw pointer to the service, so service is declared before banner and outlives it.
class UpdateBannerTest : public ::testing::Test {
protected:
    UpdateBannerTest() {
        UpdateService::Parts p;
        p.download = [this](QUrl, QString path, UpdateProgress) -> QCoro::Task<bool> {
            // Counted before the wait, so a test sees a started download while the gate is still
            // closed.
            ++downloads;
            co_await gate.wait();
            QFile f(path);
            // Success needs the file to open and take its one byte, so a path that cannot be
            // written reports a failed download.
            co_return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
        };
        p.launch = [this](const InstallerLaunchRequest&) { return launchOutcome; };
        p.log = [](const QString&) {};
        service = std::make_unique<UpdateService>(std::move(p));
        UpdateBanner::Parts b;
        b.service = service.get();
        b.open = [this](const QUrl& url) {
            opened << url.toString();
            return opens;
        };
        b.snack = [this](const QString& text) { snacks << text; };
        b.shown = [this] { return shown; };
        banner = std::make_unique<UpdateBanner>(std::move(b));
        info.version = QStringLiteral("2.0.0");
        info.installerUrl = QUrl(QStringLiteral("https://api.vornak.example/f/setup.exe"));
        info.archiveUrl = QUrl(QStringLiteral("https://vornak.example/archive"));
        // Has the length of a SHA-256 digest in hex. The launch stub does not look at it; a
        // mismatch in these tests comes from launchOutcome.
        info.sha256 = QString(64, QLatin1Char('a'));
    }

    // Opens the gate first, so the download does not wait, and clears the snacks, so the returned
    // list belongs to this install alone. The opened list is not cleared and grows from call to
    // call.
    QStringList run(const AppUpdateInfo& i) {
        snacks.clear();
        gate.set();
        auto task = banner->install(i);
        EXPECT_TRUE(drain(task));
        return snacks;
    }

    TempAppDir dir;
    AsyncEvent gate;
    int downloads = 0;
    InstallerLaunchOutcome launchOutcome = InstallerLaunchOutcome::started;
    QStringList opened;
    bool opens = true;
    QStringList snacks;
    bool shown = true;
    std::unique_ptr<UpdateService> service;
    std::unique_ptr<UpdateBanner> banner;
    AppUpdateInfo info;
};

TEST_F(UpdateBannerTest, PressesWhileInstallingAreIgnored) {
    auto first = banner->install(info);
    auto second = banner->install(info);
    // Gives both tasks time to run up to the gate; a second download would have been counted by
    // now.
    settle(20);
    EXPECT_TRUE(banner->busy());
    EXPECT_EQ(downloads, 1);
    gate.set();
    ASSERT_TRUE(drain(first));
    // The ignored press must also finish, or its caller would wait for ever.
    ASSERT_TRUE(drain(second));
    EXPECT_FALSE(banner->busy());
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(UpdateBannerTest, EachResultTellsTheUser) {
    const auto strings = currentStrings();
    launchOutcome = InstallerLaunchOutcome::mismatch;
    EXPECT_EQ(run(info), QStringList{strings->updateFileRejected()});
    launchOutcome = InstallerLaunchOutcome::failed;
    EXPECT_EQ(run(info), QStringList{strings->updateDownloadFailed()});

    // A store release opens its installer address; a refused or failed opening says so.
    AppUpdateInfo store = info;
    store.isStore = true;
    EXPECT_TRUE(run(store).isEmpty());
    EXPECT_EQ(opened, QStringList{info.installerUrl.toString()});
    // From here the opener reports failure, which must reach the user as the same text as a failed
    // download.
    opens = false;
    EXPECT_EQ(run(store), QStringList{strings->updateDownloadFailed()});
    opens = true;
    // Emptied so that the check after the loop proves none of the refused addresses got as far as
    // the opener.
    opened.clear();
    // Each breaks the rule in its own way: plain http, a local file, and https without a host.
    for (const char* address : {"http://api.vornak.example/setup.exe", "file:///C:/setup.exe", "https:///nohost"}) {
        store.installerUrl = QUrl(QString::fromUtf8(address));
        EXPECT_EQ(run(store), QStringList{strings->updateDownloadFailed()}) << address;
    }
    EXPECT_TRUE(opened.isEmpty());

    // The card went away meanwhile: nothing is shown.
    shown = false;
    // This outcome showed a snack bar above, so an empty list now can only come from shown being
    // false.
    launchOutcome = InstallerLaunchOutcome::mismatch;
    EXPECT_TRUE(run(info).isEmpty());
}

TEST_F(UpdateBannerTest, TheArchiveLinkOpensOnlyAsHttps) {
    banner->openArchiveLink(info);
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://vornak.example/archive")});
    AppUpdateInfo other = info;
    other.archiveUrl = QUrl(QStringLiteral("ms-settings:windowsupdate"));
    banner->openArchiveLink(other);
    // Still the one link from before: the settings address was not passed on, and the user gets a
    // snack bar instead.
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(snacks, QStringList{currentStrings()->updateDownloadFailed()});

    QStringList links;
    const auto open = [&](const QUrl& url) {
        links << url.toString();
        return true;
    };
    // Spaces around the address are trimmed before it is opened. The three calls after it, with
    // empty text, a script address and plain words, must leave no trace in links.
    openUpdateLink(QStringLiteral(" https://vornak.example/notes "), open);
    openUpdateLink(QString(), open);
    openUpdateLink(QStringLiteral("javascript:alert(1)"), open);
    openUpdateLink(QStringLiteral("not an address at all"), open);
    EXPECT_EQ(links, QStringList{QStringLiteral("https://vornak.example/notes")});
}
