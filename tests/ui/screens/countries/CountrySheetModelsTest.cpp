// The details sheet and the server list without a window: the copy for support on the clipboard
// and then the notice, the time that ticks each second only while connected, the sheet height it
// asks for; a server tap that picks exactly that server, remembers its country and closes the
// sheets; a locked server that only opens the paywall; and clearing the marks.
#include "CountryListFakes.h"
#include "common/FakeClock.h"
#include "i18n/UiStrings.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "support/TestSupport.h"
#include "ui/screens/countries/CountryDetailsModel.h"
#include "ui/screens/countries/ServerListModel.h"
#include "ui/screens/routing/RoutingShareClipboard.h"

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

namespace {

// Throws before it stores anything, so after a failed copy the text of the last good one is still
// there.
class FakeClipboard : public RoutingShareClipboard {
public:
    void copy(const QString& value) override {
        if (fail) throw std::runtime_error("no clipboard");
        text = value;
    }
    QString read() override { return text; }
    QString text;
    bool fail = false;
};

// The links capture this rig's address, so it must stay where it was built. The model is the last
// member and goes first, while all that its links read still exists.
struct DetailsRig {
    FakeClock clock;
    FakeClock::Scope scope{clock};
    FakeListController controller;
    FakeSources sources;
    FakeClipboard clipboard;
    DetailsConnection connection;
    // Empty until open() has handed the model's callback over.
    std::function<void()> connectionChanged;
    std::optional<qint64> start;
    std::unique_ptr<CountryDetailsModel> model;

    DetailsRig() {
        sources.entries.set({countryEntry(1, "de", QStringLiteral("Germany"), 400),
                             countryEntry(2, "fr", QStringLiteral("France"), 800)});
        HomeViewState v;
        v.selectedEntryId = 1;
        // The running choice is entry 1, in Germany, so details opened for "iso:de" match the
        // connection and those for "iso:fr" do not.
        v.selectedEntryName = QStringLiteral("Berlin 1");
        controller.publish(v);
    }
    void open(std::optional<QString> key) {
        CountryDetailsModel::Links links;
        links.connection = [this] { return connection; };
        // Keeps the callback so that the rig can play the connection's part. The null handle means
        // there is no subscription to end.
        links.watchConnection = [this](std::function<void()> changed) -> std::shared_ptr<void> {
            connectionChanged = std::move(changed);
            return {};
        };
        links.connectionStart = [this] { return start; };
        links.appVersion = [] { return std::optional<QString>(QStringLiteral("1.4.0+77")); };
        links.linkKindName = [] { return QStringLiteral("wifi"); };
        links.clipboard = &clipboard;
        // Drops the error; the clipboard test looks only at whether the notice appears.
        links.reportError = [](std::exception_ptr) {};
        model = std::make_unique<CountryDetailsModel>(controller, std::move(key), sources.sources(), std::move(links));
    }
    void connect(qint64 runningId) {
        // The state is set before the callback runs, because the model reads it back through the
        // connection link.
        connection = {VpnActionState::connected, runningId, QStringLiteral("203.0.113.9"), 400, 1};
        if (connectionChanged) connectionChanged();
    }
    void disconnect() {
        connection = {};
        if (connectionChanged) connectionChanged();
    }
    QString shown(const char* field) const { return model->details().value(QString::fromLatin1(field)).toString(); }
};

}  // namespace

TEST(CountrySheets, TheCopyForSupportGoesToTheClipboardThenTheNoticeShows) {
    DetailsRig rig;
    // 65 seconds before the fake present, which must come out as 00:01:05 in the copied text.
    rig.start = rig.clock.epochMs() - 65'000;
    rig.open(QStringLiteral("iso:de"));
    rig.connect(1);
    rig.model->copyForSupport();
    const QStringList lines = rig.clipboard.text.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 8);
    EXPECT_FALSE(rig.clipboard.text.contains(QStringLiteral("203.0.113.9"))) << "the address stays out";
    EXPECT_TRUE(rig.clipboard.text.contains(QStringLiteral("00:01:05")));
    EXPECT_EQ(rig.controller.notices, QStringList{currentStrings()->copiedSendToSupport()});

    // The throwing clipboard must not let its exception out of copyForSupport(), and the count
    // stays at the one earlier notice.
    rig.clipboard.fail = true;
    rig.model->copyForSupport();
    EXPECT_EQ(rig.controller.notices.size(), 1) << "no notice when nothing was copied";
}

TEST(CountrySheets, TheDetailsTickOnlyWhileConnectedAndShowNoTimeWithoutAStart) {
    DetailsRig rig;
    rig.open(QStringLiteral("iso:de"));
    EXPECT_EQ(rig.shown("uptime"), "—");
    EXPECT_FALSE(rig.model->details().value("live").toBool());

    rig.connect(1);
    EXPECT_TRUE(rig.model->details().value("live").toBool());
    EXPECT_EQ(rig.shown("uptime"), "—") << "no start known: no time, not a made-up one";

    // The start is set between the two connections, so the new connection finds it when the model
    // looks again.
    rig.disconnect();
    rig.start = rig.clock.epochMs();
    rig.connect(1);
    EXPECT_EQ(rig.shown("uptime"), "00:00:00");
    // Time moves only by this call, so the three seconds pass without real waiting.
    rig.clock.advance(3000);
    EXPECT_EQ(rig.shown("uptime"), "00:00:03");
    rig.disconnect();
    EXPECT_EQ(rig.shown("uptime"), "—");
    // After the disconnect time moves on, but the dash must stay.
    rig.clock.advance(5000);
    EXPECT_EQ(rig.shown("uptime"), "—");

    // The connection runs through entry 1 in Germany while these details are for France, so
    // neither its address nor its tone may appear.
    DetailsRig other;
    other.start = other.clock.epochMs();
    other.open(QStringLiteral("iso:fr"));
    other.connect(1);
    EXPECT_FALSE(other.model->details().value("live").toBool()) << "another country than the connection's";
    EXPECT_EQ(other.shown("ip"), "—");
    EXPECT_EQ(other.shown("chipTone"), "neutral");
}

TEST(CountrySheets, TheDetailsAskForTheirHeightUnlessCovered) {
    DetailsRig rig;
    rig.open(QStringLiteral("iso:de"));
    // The first report asks the controller for 463. The second comes while another sheet covers
    // this one and is ignored, so the smaller content does not change the height.
    rig.model->reportHeight(400, 34);
    EXPECT_EQ(rig.controller.height, 463);
    rig.model->setCovered(true);
    rig.model->reportHeight(300, 34);
    EXPECT_EQ(rig.controller.height, 463);
}

TEST(CountrySheets, AServerTapPicksThatServerRemembersTheCountryAndClosesTheSheets) {
    KeyValueStore store = KeyValueStore::inMemory();
    Preferences prefs(store);
    FakeListController controller;
    FakeSources sources;
    sources.entries.set({countryEntry(1, "de", QStringLiteral("Germany"), 400),
                         countryEntry(2, "de", QStringLiteral("Germany"), 150)});
    sources.lockedServers.set({locked("l1", "de", QStringLiteral("Germany"), "max")});
    // Entry 2 is the quicker one at 150, but its tag is marked, so it starts in the last place.
    sources.marks.throttledTags = {QStringLiteral("t2")};
    int closes = 0;
    int paywalls = 0;
    int resets = 0;
    CountryServerListModel::Links links;
    links.closeAllSheets = [&closes] { ++closes; };
    links.openPaywall = [&paywalls] { ++paywalls; };
    // Clears the marks only at their source; the model has to read them again to notice.
    links.resetMarks = [&resets, &sources] {
        ++resets;
        sources.marks = {};
    };
    links.prefs = &prefs;
    CountryServerListModel model(controller, QStringLiteral("iso:de"), sources.sources(), links);
    EXPECT_EQ(model.title(), "Germany");
    ASSERT_EQ(model.view().rows.size(), 2);
    EXPECT_EQ(model.view().rows[0].entry.id, 1) << "the throttled one goes last";
    EXPECT_TRUE(model.throttledNote());
    EXPECT_EQ(model.rows().count(), 3) << "two servers and the locked one";

    // The argument is a row and not an id: row 1 holds entry 2, because the throttled server was
    // sorted last.
    model.pick(1);
    // Lets queued work finish before the calls, the stored country and the closing are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.calls, QStringList{"pick 2 country off single on"});
    EXPECT_EQ(prefs.read(prefkeys::vnRecentCountries).valueOr({}), QStringList{"iso:de"});
    EXPECT_EQ(closes, 1);

    model.openLocked();
    EXPECT_EQ(paywalls, 1);
    EXPECT_EQ(controller.calls.size(), 1) << "a locked server picks nothing";

    // Taken just before clearing, so the reads made while building the model do not count.
    const int reads = sources.markReads;
    model.clearMarks();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(sources.markReads, reads + 1);
    EXPECT_FALSE(model.throttledNote());
    // With the mark gone only the delay decides, and 150 comes before 400.
    EXPECT_EQ(model.view().rows[0].entry.id, 2) << "unmarked, the quicker one comes first";

    // No entry or locked server belongs to "iso:jp". The model must still be usable: no rows, and
    // a general title in place of the country's name.
    CountryServerListModel missing(controller, QStringLiteral("iso:jp"), sources.sources(), links);
    EXPECT_FALSE(missing.hasCountry());
    EXPECT_EQ(missing.title(), currentStrings()->anotherServerSameCountry());
    EXPECT_EQ(missing.rows().count(), 0);
}
