// The routing page's state and actions on the real routing settings and pack service (a temporary
// preference file, the fake clock), with only the tunnel restart, the clipboard and the dialog
// played by the test.
#include "common/Text.h"
#include "connect/AppStateStore.h"
#include "i18n/Locales.h"
#include "routing/GeoReconnect.h"
#include "routing/GeoServiceFixture.h"
#include "routing/RoutingConnectionRelay.h"
#include "ui/screens/routing/RoutingScreenModel.h"
#include "ui/screens/routing/RoutingShareClipboard.h"
#include "ui/screens/routing/RoutingSharePreview.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

#include <deque>

using namespace vornak;
using namespace vornak::test;

namespace {

// A failing copy throws before it stores anything, so the earlier text stays.
struct FakeClipboard final : RoutingShareClipboard {
    void copy(const QString& value) override {
        if (failCopy) throw std::runtime_error("the clipboard is held by another program");
        text = value;
    }
    QString read() override { return text; }
    QString text;
    bool failCopy = false;
};

// Says yes at once by default. With later set it waits for the event and reads the answer after
// that, so a test can leave the page while the question is open.
struct ScriptedDialog final : ConfirmDialogPort {
    QCoro::Task<bool> confirm(ConfirmQuestion question) override {
        asked << question;
        if (later) co_await answered.wait();
        co_return answer;
    }
    QList<ConfirmQuestion> asked;
    bool answer = true;
    bool later = false;
    AsyncEvent answered;
};

// A key fetch that answers when the test says so.
struct PendingKey {
    AsyncEvent done;
    QString key;
};

// Encodes the JSON as it is given, without checking it, so tests can also make lines with an
// unknown version or mode.
QString shareLine(const char* json) { return u("vnroute1:") + QString::fromLatin1(encodeBase64Url(QByteArray(json))); }

struct RoutingScreenModelTest : GeoServiceFixture, ::testing::Test {
    RoutingScreenModelTest() {
        setLanguageProvider([] { return std::optional(LanguageCode::en); });
        load();
        auto loading = routing().load();
        EXPECT_TRUE(drain(loading));
        log.clear();
    }
    ~RoutingScreenModelTest() override {
        // Whatever a test left waiting ends now, before the services it refers to go.
        for (const auto& pending : keys) pending->done.set();
        titlesLoaded.set();
        restartDone.set();
        dialog.answered.set();
        setLanguageProvider({});
    }

    // Builds a fresh set of services over the same fakes, so a second page with another hook can
    // share them. The key fetch is added just when scriptedKeys is set, so a test sets that before
    // it opens a page.
    RoutingScreenServices services() {
        RoutingScreenServices s;
        s.routing = &routing();
        s.packs = &packs();
        s.connection = &relay;
        if (scriptedKeys)
            s.currentKey = [this]() -> QCoro::Task<QString> {
                // Shared by the waiting fetch and the queue. Fetches are queued in the order they
                // start, so an index names the n-th fetch and a test can answer them out of order.
                auto pending = std::make_shared<PendingKey>();
                keys.push_back(pending);
                co_await pending->done.wait();
                co_return QString(pending->key);
            };
        s.loadTitles = [this]() -> QCoro::Task<> {
            if (holdTitles) co_await titlesLoaded.wait();
        };
        // The reason is recorded before the wait, so a test can see that a restart began while it
        // is still running. The failure comes after the wait.
        s.restart = [this](QString reason) -> QCoro::Task<> {
            restarts << reason;
            co_await restartDone.wait();
            if (restartFails) throw std::runtime_error("VPN: restart failed");
        };
        s.clipboard = &clipboard;
        s.dialog = &dialog;
        s.toast = [this](const QString& text) { toasts << text; };
        return s;
    }
    // The short wait after opening lets the page start its first fetches before the test looks at
    // it.
    std::unique_ptr<RoutingScreenModel> openPage() {
        auto page = std::make_unique<RoutingScreenModel>(services());
        page->open();
        settle(20);
        return page;
    }
    // The key is stored before the event is set, because the fetch reads it as soon as it wakes.
    // An index of a fetch that has not started throws.
    void answerKey(std::size_t index, const QString& key) {
        keys.at(index)->key = key;
        keys.at(index)->done.set();
        settle(10);
    }
    void setConnected(bool on) {
        AppStateChange c;
        c.vpnActionState = on ? VpnActionState::connected : VpnActionState::idle;
        state.update(state.state().copyWith(c));
    }
    // One recorded file makes the pack count as installed, and the version is what a test varies
    // to change it.
    GeoPackState installed(const char* version) {
        GeoPackState s;
        s.files[u("site")] = GeoStoredFile{u("vn-x-site.dat"), QString(64, QLatin1Char('a')), 10, u("jsdelivr"), 0};
        s.version = u(version);
        s.builtAt = clock.epochMicros();
        return s;
    }

    // The relay holds on to the state and the reconnect object, so the order of these three
    // matters.
    AppStateStore state{&prefs, [](const QString&) {}};
    GeoReconnect reconnect;
    RoutingConnectionRelay relay{state, reconnect.restarting()};
    FakeClipboard clipboard;
    ScriptedDialog dialog;
    bool scriptedKeys = false;
    std::deque<std::shared_ptr<PendingKey>> keys;
    bool holdTitles = false;
    AsyncEvent titlesLoaded;
    AsyncEvent restartDone;
    bool restartFails = false;
    QStringList restarts;
    QStringList toasts;
};

}  // namespace

// The page's key adds the address of the direct resolver to the routing key, so a change of
// resolver alone makes the key differ.
TEST_F(RoutingScreenModelTest, TheConfigKeyEndsWithTheDirectDnsInUse) {
    auto page = openPage();
    const QString before = page->configKey();
    EXPECT_EQ(before, routing().configKey() + u(";doh=") + routing().directDnsUrl(routing().mode(), packs().catalog()));
    // Switches to whichever of the two is not in use, so the test does not depend on the default.
    routing().setDirectDns(routing().directDns() == GeoDirectDns::google ? GeoDirectDns::yandex : GeoDirectDns::google);
    EXPECT_NE(page->configKey(), before);
    EXPECT_TRUE(page->configKey().endsWith(u(";doh=") + page->directDnsUrl()));
}

// There are two ways to tell a change. With a known running key the freshly fetched key is
// compared with it. Without one, the settings and packs are compared with what they were when the
// page opened.
TEST_F(RoutingScreenModelTest, TheChangeTestWithAndWithoutARunningKey) {
    scriptedKeys = true;
    auto page = openPage();
    // Opening the page starts the first fetch.
    ASSERT_EQ(keys.size(), 1u);

    // A known running key: compared with the fetched key, not known before the fetch answers.
    packs().storeRunningKey(u("K1"));
    EXPECT_FALSE(page->needsReconnect()) << "the current key is not known yet";
    answerKey(0, u("K1"));
    EXPECT_FALSE(page->needsReconnect());
    // Any change of a setting starts a new fetch. The running key stays K1, so K2 as the answer
    // means a reconnect is needed.
    routing().setAdBlock(!routing().adBlock());
    answerKey(1, u("K2"));
    EXPECT_TRUE(page->needsReconnect());
    routing().setAdBlock(!routing().adBlock());
    // The setting is back, but the last known key is still K2. The page holds to it until the
    // fetch answers K1, so the notice does not flicker on a guess.
    EXPECT_TRUE(page->needsReconnect()) << "until the new key came";
    answerKey(2, u("K1"));
    EXPECT_FALSE(page->needsReconnect());

    // No running key: what changed since the page opened.
    packs().clearRunningKey();
    // Ad blocking was switched twice and so is back at its opening value, which leaves nothing
    // changed.
    EXPECT_FALSE(page->needsReconnect());
    routing().setBlockQuic(!routing().blockQuic());
    // No fetch is answered from here on, so the result comes from the comparison with the opening
    // state alone.
    EXPECT_TRUE(page->needsReconnect()) << "a setting changed";
    routing().setBlockQuic(!routing().blockQuic());
    EXPECT_FALSE(page->needsReconnect()) << "changed back";
    // A pack that was not installed at the opening and now has version 3 counts as a change,
    // though no setting differs.
    packs().setPackState(GeoPackId::ads, installed("3"));
    EXPECT_TRUE(page->needsReconnect()) << "a pack changed";
}

// Each row sets the mode, the rule, the connection and the restart anew, so no row depends on the
// one before.
TEST_F(RoutingScreenModelTest, SectionsFollowTheModeTheRulesAndTheConnection) {
    scriptedKeys = true;
    auto page = openPage();
    using S = RoutingSection;
    // Programs and transfer close the list in all the rows, so they are kept out of the table.
    const QList<S> tail = {S::programs, S::transfer};
    struct Case {
        const char* name;
        GeoMode mode;
        bool directRule;
        bool connected;
        bool restarting;
        QList<S> sections;
    };
    // The resolver section is shown when something goes direct: in the modes other than all, and
    // in all when a direct rule exists. A pending reconnect is shown just while connected, which
    // is why the plain row for all has no notice although its mode also differs from the opening
    // one. A running restart is shown even while disconnected.
    const std::vector<Case> cases{
        {"ruDirect", GeoMode::ruDirect, false, false, false,
         {S::mode, S::categories, S::quic, S::ads, S::userRules, S::directDns}},
        {"cnDirect", GeoMode::cnDirect, false, false, false,
         {S::mode, S::categories, S::quic, S::ads, S::userRules, S::directDns}},
        {"servicesOnly", GeoMode::servicesOnly, false, false, false,
         {S::mode, S::services, S::quic, S::ads, S::userRules, S::directDns}},
        {"ruBlockedOnly", GeoMode::ruBlockedOnly, false, false, false,
         {S::mode, S::quic, S::ads, S::userRules, S::directDns}},
        {"all", GeoMode::all, false, false, false, {S::mode, S::quic, S::ads, S::userRules}},
        {"all with a direct rule", GeoMode::all, true, false, false,
         {S::mode, S::quic, S::ads, S::userRules, S::directDns}},
        {"changed, connected", GeoMode::all, false, true, false,
         {S::reconnectPending, S::mode, S::quic, S::ads, S::userRules}},
        {"restarting, disconnected", GeoMode::all, false, false, true,
         {S::reconnectApplying, S::mode, S::quic, S::ads, S::userRules}},
    };
    // Without a running key the change is measured against the opening state, where the mode was
    // ruDirect.
    packs().clearRunningKey();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        routing().setMode(c.mode);
        // Takes away the rule an earlier row may have added.
        routing().removeUserRule(u("shop.example"));
        if (c.directRule) {
            // The call gives the reason for a refusal, so an empty result means the rule was
            // added.
            ASSERT_FALSE(routing().addUserRule(u("shop.example"), GeoDirection::direct));
        }
        setConnected(c.connected);
        reconnect.restarting().set(c.restarting);
        EXPECT_EQ(page->sectionList(), c.sections + tail);
    }
    // A proxy rule in mode all needs no direct resolver.
    setConnected(false);
    reconnect.restarting().set(false);
    ASSERT_FALSE(routing().addUserRule(u("shop.example"), GeoDirection::proxy));
    EXPECT_FALSE(page->sectionList().contains(S::directDns));
    // The names are what the page lists the sections by, and they have to keep the order of
    // sectionList().
    EXPECT_EQ(page->sectionNames().last(), u("transfer"));
}

// Answers can arrive in another order than their fetches were started, and they can arrive after
// the page has gone.
TEST_F(RoutingScreenModelTest, TheNewestKeyFetchWinsAndAClosedPageTakesNoAnswer) {
    scriptedKeys = true;
    holdTitles = true;
    auto page = openPage();
    QSignalSpy rebuilds(page.get(), &RoutingScreenModel::changed);
    // Starts a second fetch while the first is still open.
    routing().setAdBlock(!routing().adBlock());
    ASSERT_EQ(keys.size(), 2u);
    answerKey(1, u("newer"));
    // The older answer comes last and must not replace the newer key, or the page would show the
    // state before the latest change.
    answerKey(0, u("older"));
    EXPECT_EQ(page->currentGeoKey(), u("newer"));

    // Closed while the titles load and a fetch runs: neither answer rebuilds anything.
    routing().setAdBlock(!routing().adBlock());
    ASSERT_EQ(keys.size(), 3u);
    page->close();
    // Counted after closing, so that a rebuild caused by the closing itself would not be blamed on
    // the late answers.
    const int before = int(rebuilds.count());
    answerKey(2, u("late"));
    titlesLoaded.set();
    settle(20);
    EXPECT_EQ(rebuilds.count(), before);
    EXPECT_EQ(page->currentGeoKey(), u("newer"));
    // A closed page no longer follows the settings, so this change starts no fourth fetch.
    routing().setAdBlock(!routing().adBlock());
    EXPECT_EQ(keys.size(), 3u) << "no longer listening";
}

// A mode that needs a pack is refused while the pack is not installed. The page then asks for the
// pack's card to be revealed instead of saving the mode.
TEST_F(RoutingScreenModelTest, AModeWithoutItsPackRevealsThePackAndAReadyOneIsSaved) {
    auto page = openPage();
    QSignalSpy reveals(page.get(), &RoutingScreenModel::revealRequested);
    ASSERT_TRUE(packs().readyPack(GeoPackId::ru)) << "the built-in pack";
    ASSERT_FALSE(packs().readyPack(GeoPackId::svc));

    page->selectMode(GeoMode::servicesOnly);
    EXPECT_EQ(routing().mode(), GeoMode::ruDirect);
    ASSERT_EQ(reveals.count(), 1);
    // Taking the signal out of the spy empties it, so the count of 0 at the end stands for the
    // later taps alone.
    EXPECT_EQ(reveals.takeFirst().at(0).toString(), u("svc"));

    // The preselected mode is recorded on a tap, though nothing changes.
    ASSERT_TRUE(routing().modeIsDefault());
    // The mode is the same as before, but tapping it turns a default into a choice, and the choice
    // is written to the preferences.
    page->selectMode(GeoMode::ruDirect);
    EXPECT_FALSE(routing().modeIsDefault());
    EXPECT_EQ(stored("vnGeoMode"), u("ruDirect"));
    // The mode all needs no pack, so it is saved without a reveal.
    page->selectMode(GeoMode::all);
    EXPECT_EQ(routing().mode(), GeoMode::all);
    EXPECT_EQ(reveals.count(), 0);
}

// Rules and programs go through the same steps: a refused entry stays in its field with an error,
// typing clears the error, and an accepted entry empties the field.
TEST_F(RoutingScreenModelTest, TheAdders) {
    auto page = openPage();
    EXPECT_EQ(page->newRuleDirection(), GeoDirection::direct);
    routing().setMode(GeoMode::all);
    page->setUserRuleInput(u("   "));
    page->addUserRule();
    EXPECT_FALSE(page->userRuleError()) << "blank input does nothing";
    EXPECT_TRUE(routing().userRules().isEmpty());

    page->setUserRuleInput(u("1.2.3.4"));
    page->addUserRule();
    EXPECT_EQ(page->userRuleError(), GeoUserRuleError::ip);
    EXPECT_EQ(page->userRuleInput(), u("1.2.3.4")) << "the input stays for a correction";
    // The new text is still an address, but it is not checked again until it is added.
    page->setUserRuleInput(u("1.2.3.4 "));
    EXPECT_FALSE(page->userRuleError()) << "typing clears the error";

    page->setNewRuleDirection(GeoDirection::proxy);
    // A pasted link is cut down to its host in lower case, so this one is stored as shop.example.
    page->setUserRuleInput(u("https://Shop.Example/cart"));
    page->addUserRule();
    EXPECT_FALSE(page->userRuleError());
    EXPECT_EQ(page->userRuleInput(), QString());
    ASSERT_EQ(routing().userRules().size(), 1);
    EXPECT_EQ(routing().userRules()[0], (GeoUserRule{u("shop.example"), GeoDirection::proxy, false}));
    // The prefix does not make it another rule: the host is already listed, so it is refused as a
    // duplicate.
    page->setUserRuleInput(u("full:shop.example"));
    page->addUserRule();
    EXPECT_EQ(page->userRuleError(), GeoUserRuleError::duplicate);

    // A path that ends in a backslash names a folder and has no program name to match.
    page->setProgramInput(u("C:\\Games\\"));
    page->addProgram();
    EXPECT_EQ(page->programError(), GeoProcessError::folder);
    // Just the file name is kept and its extension is put in lower case, so C:\Games\Steam.EXE is
    // stored as Steam.exe, with the capital in the name unchanged.
    page->setProgramInput(u("C:\\Games\\Steam.EXE"));
    EXPECT_FALSE(page->programError());
    page->addProgram();
    EXPECT_FALSE(page->programError());
    EXPECT_EQ(page->programInput(), QString());
    EXPECT_EQ(routing().programsDirect(), QStringList{u("Steam.exe")});
}

// Until the user picks a direction the suggestion follows the mode. Where little goes through the
// tunnel, a rule is more likely wanted to send something there.
TEST_F(RoutingScreenModelTest, ANewRuleGoesThroughTheTunnelInTheModesThatSendLittleThere) {
    auto page = openPage();
    routing().setMode(GeoMode::servicesOnly);
    EXPECT_EQ(page->newRuleDirection(), GeoDirection::proxy);
    routing().setMode(GeoMode::ruBlockedOnly);
    EXPECT_EQ(page->newRuleDirection(), GeoDirection::proxy);
    // After this choice the mode no longer changes the direction, though servicesOnly alone would
    // suggest the tunnel.
    page->setNewRuleDirection(GeoDirection::direct);
    routing().setMode(GeoMode::servicesOnly);
    EXPECT_EQ(page->newRuleDirection(), GeoDirection::direct) << "a choice stays for the life of the page";
}

// A caller that awaits reconnect() gets the failure itself. A tap has nobody waiting for it, so
// its failure goes to the error hook.
TEST_F(RoutingScreenModelTest, AFailedReconnectClearsItsFlagAndPassesTheFailureOn) {
    auto page = openPage();
    restartFails = true;
    // Runs as far as the wait inside the restart, so the flag can be seen while it is set.
    auto reconnecting = page->reconnect();
    EXPECT_TRUE(page->reconnecting());
    EXPECT_EQ(restarts, QStringList{u("настройки: маршрутизация")});
    restartDone.set();
    EXPECT_TRUE(taskThrows(reconnecting));
    EXPECT_FALSE(page->reconnecting());

    // The page's own tap hands the failure to the error hook and takes no second tap meanwhile.
    std::vector<std::exception_ptr> reported;
    RoutingScreenServices s = services();
    s.reportError = [&reported](std::exception_ptr e) { reported.push_back(e); };
    // A second page over the same services, because the hook is handed over when the page is
    // built.
    RoutingScreenModel tapped(s);
    tapped.open();
    // The event was set by the first part. Without a fresh one the restart would end at once and
    // the second tap would not meet a running one.
    restartDone = {};
    tapped.tapReconnect();
    tapped.tapReconnect();
    restartDone.set();
    settle(20);
    // One restart from the first part and one from the two taps.
    EXPECT_EQ(restarts.size(), 2);
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_FALSE(tapped.reconnecting());
}

// A rule for one of the service's own addresses is not put into the shared line, and the toast
// tells how many were left out.
TEST_F(RoutingScreenModelTest, ExportNamesTheRulesLeftOutAndAFailedCopyIsSilent) {
    auto page = openPage();
    ASSERT_FALSE(routing().addUserRule(u("shop.example"), GeoDirection::direct));
    ASSERT_FALSE(routing().addUserRule(u("vornak.example"), GeoDirection::direct));
    page->exportSettings();
    EXPECT_TRUE(clipboard.text.startsWith(u("vnroute1:")));
    EXPECT_EQ(toasts, QStringList{u("Settings copied — paste them on another device. Rules with service addresses "
                                    "not transferred: 1")});
    EXPECT_FALSE(page->busy());
    // The copied line is read back with a check that accepts all modes, so the test looks at the
    // rules alone.
    const auto [error, import] = parseRoutingShareCode(clipboard.text, [](GeoMode) { return true; });
    ASSERT_TRUE(import && import->rules);
    // Two rules were added and one was left out.
    EXPECT_EQ(import->rules->size(), 1);

    routing().removeUserRule(u("vornak.example"));
    toasts.clear();
    page->exportSettings();
    // With nothing left out the toast ends without a count.
    EXPECT_EQ(toasts, QStringList{u("Settings copied — paste them on another device")});

    toasts.clear();
    // The copy throws. The page must swallow that, show no success, and be ready for the next
    // action.
    clipboard.failCopy = true;
    page->exportSettings();
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_FALSE(page->busy());
}

// A line has to pass the parser before the question is asked, and nothing is written before the
// answer is yes.
TEST_F(RoutingScreenModelTest, ImportTellsWhyNothingCameAndAppliesOnlyAConfirmedLine) {
    auto page = openPage();
    struct Refused {
        QString clipboard;
        const char* toast;
    };
    // In turn: text without a line, a line that can't be decoded, a newer format version, and an
    // unknown mode. The newer version gets a message of its own, since updating the app helps
    // there.
    const std::vector<Refused> refused{
        {u("hello"), "The clipboard has no route settings"},
        {u("vnroute1:!!!"), "The clipboard has no route settings"},
        {shareLine(R"({"v":2,"mode":"all"})"), "Settings from a newer app version — update the app"},
        {shareLine(R"({"v":1,"mode":"nonsense"})"), "The clipboard has no route settings"},
    };
    for (const Refused& r : refused) {
        toasts.clear();
        clipboard.text = r.clipboard;
        auto importing = page->importSettings();
        ASSERT_TRUE(drain(importing));
        EXPECT_EQ(toasts, QStringList{u(r.toast)}) << r.clipboard.toStdString();
        EXPECT_FALSE(page->busy());
    }
    // None of the refused lines got as far as a question.
    EXPECT_TRUE(dialog.asked.isEmpty());

    // An empty rule list clears the rules, after the question told so.
    ASSERT_FALSE(routing().addUserRule(u("shop.example"), GeoDirection::direct));
    // The line is found between other words, as when a whole message was copied.
    clipboard.text = u("Here you go: ") + shareLine(R"({"v":1,"mode":"all","ads":true,"rules":[]})") + u(" bye");
    toasts.clear();
    dialog.answer = false;
    auto declined = page->importSettings();
    ASSERT_TRUE(drain(declined));
    ASSERT_EQ(dialog.asked.size(), 1);
    EXPECT_EQ(dialog.asked[0].title, u("Import settings?"));
    // The question tells 0 rules although one is set now, so the user can see that the present
    // rule will go.
    EXPECT_EQ(dialog.asked[0].text, u("Mode: Everything through the tunnel\nYour rules: 0\nAds: block\n"
                                      "Current route settings will be replaced; lists stay as they are"));
    EXPECT_EQ(dialog.asked[0].confirmLabel, u("Import"));
    EXPECT_FALSE(dialog.asked[0].destructive);
    EXPECT_EQ(routing().userRules().size(), 1) << "declined";
    EXPECT_TRUE(toasts.isEmpty());

    dialog.answer = true;
    // The same clipboard with the other answer. Now the rule is gone and the mode is the imported
    // one.
    auto confirmed = page->importSettings();
    ASSERT_TRUE(drain(confirmed));
    EXPECT_TRUE(routing().userRules().isEmpty());
    EXPECT_EQ(routing().mode(), GeoMode::all);
    EXPECT_EQ(toasts, QStringList{u("Settings imported")});
    EXPECT_FALSE(page->busy());

    // The page left while the question was open: nothing is applied.
    clipboard.text = shareLine(R"({"v":1,"mode":"ruDirect"})");
    dialog.later = true;
    // The scripted answer is still yes, so the closed page is the one thing that can stop this
    // import.
    auto gone = page->importSettings();
    settle(10);
    EXPECT_TRUE(page->busy());
    page->close();
    dialog.answered.set();
    ASSERT_TRUE(drain(gone));
    // The line asked for ruDirect, and the mode of the import before it stays.
    EXPECT_EQ(routing().mode(), GeoMode::all);
}

// A check that is running takes no second tap. Its outcome is told even after the page is left,
// because the user asked for it and would otherwise hear nothing.
TEST_F(RoutingScreenModelTest, TwoQuickUpdateChecksRunOneAndTheToastComesAlsoAfterClosing) {
    int checks = 0;
    AsyncEvent answered;
    std::optional<int> found = 2;
    packs().setUpdateCheck([&]() -> QCoro::Task<std::optional<int>> {
        ++checks;
        co_await answered.wait();
        // Read after the wait, so each part of the test can set its own outcome: a number of
        // updates, or empty for a check that failed.
        co_return found;
    });
    auto page = openPage();
    page->tapUpdateCheck();
    page->tapUpdateCheck();
    EXPECT_TRUE(page->checkingUpdates());
    answered.set();
    settle(20);
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(page->checkingUpdates());
    EXPECT_EQ(toasts, QStringList{u("Updates available: 2")});

    // A fresh event, since the old one is set already and would let the next check end before the
    // page is closed.
    answered = {};
    found.reset();
    toasts.clear();
    page->tapUpdateCheck();
    page->close();
    answered.set();
    settle(20);
    EXPECT_EQ(toasts, QStringList{u("Couldn't check for updates")});

    // The first page is closed, so the last outcome is tried on a new one. A count of 0 is a
    // success and has its own wording, unlike the empty result above.
    auto again = openPage();
    answered = {};
    found = 0;
    toasts.clear();
    auto checking = again->checkPackUpdates();
    answered.set();
    ASSERT_TRUE(drain(checking));
    EXPECT_EQ(toasts, QStringList{u("Lists are up to date")});
}

// Stopping a download throws work away, so it is asked as a destructive question, and a no leaves
// the job running.
TEST_F(RoutingScreenModelTest, ADeclinedStopCancelsNothing) {
    auto page = openPage();
    GeoDownloadJob job;
    job.pack = GeoPackId::svc;
    // The service and this test share the job's cancel event, so the test can see through its own
    // copy whether a stop was asked for.
    packs().setDownload(job);
    dialog.answer = false;
    auto declined = page->confirmStopDownload();
    ASSERT_TRUE(drain(declined));
    EXPECT_FALSE(job.cancel->isSet());
    ASSERT_EQ(dialog.asked.size(), 1);
    EXPECT_TRUE(dialog.asked[0].destructive);

    dialog.answer = true;
    // A tap on the card's cancel button goes through the same question, this time answered with
    // yes.
    page->tapPackButton(u("svc"), u("cancel"));
    settle(10);
    EXPECT_TRUE(job.cancel->isSet());
    packs().setDownload(std::nullopt);
}

// One pack is installed while another downloads, so the cards show both states and how the
// download limits the buttons of the others.
TEST_F(RoutingScreenModelTest, TheCardsTellEachPackAndOnlyWhatTheyOfferActs) {
    packs().setPackState(GeoPackId::svc, installed("7"));
    GeoDownloadJob job;
    job.pack = GeoPackId::ads;
    job.bytes = 45;
    job.totalBytes = 100;
    packs().setDownload(job);
    auto page = openPage();
    const QVariantList cards = page->packCards();
    ASSERT_EQ(cards.size(), 5);
    // The cards stand in the order ru, svc, ads, cn, rublocked, so ads is the third and svc the
    // second.
    const QVariantMap ads = cards[2].toMap();
    EXPECT_EQ(ads["key"].toString(), u("routing-pack-ads"));
    // The job sets no file counts, so its defaults show as 0 of 1. 45 of 100 bytes gives both the
    // 45% in the text and the 0.45 of the bar.
    EXPECT_EQ(ads["status"].toString(), u("Downloading 0 of 1… 45%"));
    EXPECT_DOUBLE_EQ(ads["progress"].toDouble(), 0.45);
    EXPECT_TRUE(ads["progressShown"].toBool());
    const QVariantMap svc = cards[1].toMap();
    EXPECT_EQ(svc["tone"].toString(), u("success"));
    EXPECT_FALSE(svc["sizeLine"].toString().isEmpty());
    EXPECT_EQ(svc["buttons"].toList()[0].toMap()["enabled"].toBool(), false) << "another pack downloads";
    EXPECT_TRUE(page->updateCheckShown());

    // A tap on a button the card no longer offers does nothing.
    page->tapPackButton(u("svc"), u("remove"));
    settle(10);
    EXPECT_TRUE(dialog.asked.isEmpty());
    packs().setDownload(std::nullopt);
}

// Works on a routing of its own over a temporary preference file, since the preview needs just the
// current settings, the catalogue and the texts.
TEST(RoutingSharePreviewTest, TheLinesOfAnImport) {
    test::TempAppDir dir;
    KeyValueStore kv{dir.file(u("prefs.json"))};
    Preferences prefs{kv};
    GeoRouting current(&prefs, [](const QString&) {});
    auto loading = current.load();
    ASSERT_TRUE(drain(loading));
    const GeoCatalog catalog = GeoCatalog::build(std::nullopt, std::nullopt);
    const auto en = stringsForLocale(VnLang::en);
    const QString last = u("Current route settings will be replaced; lists stay as they are");
    const QString none = en->routingNothingSelectedAllDirect();

    // The services a user can choose from: the visible site categories of the svc pack. Names are
    // taken from the catalogue so that the test does not depend on which ones it holds.
    QStringList siteServices;
    for (const GeoCategory& c : catalog.categoriesOf(GeoPackId::svc))
        if (!c.hidden && c.kind == GeoKind::site) siteServices << c.name;
    // The table uses the first two names, so the test stops here when there are fewer.
    ASSERT_GE(siteServices.size(), 2);

    // Starts from an import with nothing set and lets the row fill in what it is about.
    auto with = [](auto change) {
        RoutingShareImport i;
        change(i);
        return i;
    };
    struct Case {
        const char* name;
        RoutingShareImport import;
        bool svcReady;
        QStringList lines;
    };
    // A value that the line did not carry gives no line in the preview, and the closing line is
    // there in each row. The hint that everything goes direct needs the services mode, no service
    // selected and the pack ready; without the pack it is left out.
    const std::vector<Case> cases{
        {"nothing but the last line", with([](RoutingShareImport& i) { i.blockQuic = false; }), true, {last}},
        {"services mode counts listed site services only",
         with([&](RoutingShareImport& i) {
             i.mode = GeoMode::servicesOnly;
             // Four names are given and 2 are counted: telegram-ip is not one of the listed site
             // services, and gone is not in the catalogue. In another mode the names are not
             // looked up, so three unknown ones count as 3.
             i.services = std::set<QString>{siteServices[0], siteServices[1], u("telegram-ip"), u("gone")};
         }),
         true,
         {u("Mode: Only selected services through the tunnel"), u("Services through the tunnel: 2"), last}},
        {"none selected with the pack ready",
         with([](RoutingShareImport& i) { i.mode = GeoMode::servicesOnly; }),
         true,
         {u("Mode: Only selected services through the tunnel"), u("Services through the tunnel: 0"), none, last}},
        {"none selected without the pack", with([](RoutingShareImport& i) { i.mode = GeoMode::servicesOnly; }), false,
         {u("Mode: Only selected services through the tunnel"), u("Services through the tunnel: 0"), last}},
        {"services in another mode count as given",
         with([](RoutingShareImport& i) { i.services = std::set<QString>{u("a"), u("b"), u("c")}; }),
         true,
         {u("Services through the tunnel: 3"), last}},
        {"choices, rules, ads and skipped values",
         with([](RoutingShareImport& i) {
             i.directions = std::map<QString, GeoDirection>{{u("netflix"), GeoDirection::proxy}};
             i.rules = QList<GeoUserRule>{{u("a.example"), GeoDirection::direct, false}};
             // Ad blocking switched off is worded as leaving ads as they are, unlike a line
             // without the value, which tells nothing about ads.
             i.adBlock = false;
             i.skipped = 2;
         }),
         true,
         {u("Categories with your choice: 1"), u("Your rules: 1"), u("Ads: leave as is"),
          u("Invalid values skipped: 2"), last}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(routingImportPreview(c.import, current, catalog, c.svcReady, *en), c.lines) << c.name;

    // A paused routing needs no hint that nothing is selected.
    current.pause(GeoPauseReason::windowsDirectDead);
    // The same import gave the hint while routing was running, so the pause alone takes it away.
    EXPECT_FALSE(routingImportPreview(cases[2].import, current, catalog, true, *en).contains(none));
}
