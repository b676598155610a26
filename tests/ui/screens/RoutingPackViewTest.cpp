// The routing page's view of a rule pack: the variant a status becomes, the installed data other
// sections rely on, the card's texts, colours and buttons, the core-memory estimate and the key of
// the installed versions.
#include "routing/GeoServiceFixture.h"
#include "ui/screens/routing/RoutingPackView.h"

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

namespace {

using Kind = RoutingPackView::Kind;
using Action = RoutingPackAction;

// Installed data that shows as 5.0 MB. The build moment stays unset, which the texts show as
// 01.01.1970, and a null version leaves the version unset. Equal calls give equal values, so a
// test can compare a view's data with a fresh readyData().
GeoPackReady readyData(const char* version = "12") {
    GeoPackReady ready;
    if (version) ready.version = u(version);
    ready.bytes = 5 * 1048576;
    ready.source = u("jsdelivr");
    return ready;
}

// The error is filled in whatever the kind is, so a status that is no error carries sourceDown as
// well. The tests thereby also show that the kind decides what the card says.
GeoPackStatus status(GeoPackStatus::Kind kind, std::optional<GeoPackReady> ready = std::nullopt,
                     GeoErrorKind error = GeoErrorKind::sourceDown) {
    GeoPackStatus s;
    s.kind = kind;
    s.ready = std::move(ready);
    s.error = error;
    return s;
}

// A download on file 2 of 5, passed through packStatusOf() so that the tests see the view the card
// would get. An empty total stands for a server that told no size.
RoutingPackView downloading(qint64 received, std::optional<qint64> total) {
    GeoPackStatus s = status(GeoPackStatus::Kind::downloading);
    s.done = 2;
    s.total = 5;
    s.bytes = received;
    s.totalBytes = total;
    return packStatusOf(s);
}

}  // namespace

// Each kind is tried with installed data and without: a failure has to keep what was installed and
// must not make up data where there was none.
TEST(RoutingPackViewTest, EveryFailureKindBecomesItsCardErrorAndKeepsTheData) {
    struct Case {
        GeoErrorKind kind;
        Kind view;
        // Compared just for rows whose view is failed. The value in the cancelled row is a filler
        // that nothing reads.
        RoutingPackError error;
    };
    const std::vector<Case> cases{
        {GeoErrorKind::noNetwork, Kind::failed, RoutingPackError::noNetwork},
        {GeoErrorKind::sourceDown, Kind::failed, RoutingPackError::sourceDown},
        {GeoErrorKind::tooBig, Kind::failed, RoutingPackError::tooBig},
        {GeoErrorKind::corrupt, Kind::failed, RoutingPackError::corrupt},
        {GeoErrorKind::suspicious, Kind::failed, RoutingPackError::suspicious},
        {GeoErrorKind::buildFailed, Kind::failed, RoutingPackError::buildFailed},
        // A stop by the user is an interruption, never a failure.
        {GeoErrorKind::cancelled, Kind::interrupted, RoutingPackError::corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(memberName(c.kind).toStdString());
        const RoutingPackView kept = packStatusOf(status(GeoPackStatus::Kind::error, readyData(), c.kind));
        EXPECT_EQ(kept.kind, c.view);
        if (c.view == Kind::failed) {
            EXPECT_EQ(kept.error, c.error);
        }
        EXPECT_EQ(kept.installed, readyData());
        EXPECT_FALSE(packStatusOf(status(GeoPackStatus::Kind::error, std::nullopt, c.kind)).installed);
    }
    // The remaining kinds keep their own variant, and a stale pack still hands out its installed
    // data, because it goes on working until it is updated.
    EXPECT_EQ(packStatusOf(status(GeoPackStatus::Kind::interrupted, readyData())).kind, Kind::interrupted);
    EXPECT_EQ(packStatusOf(status(GeoPackStatus::Kind::stale, readyData())).installed, readyData());
    EXPECT_EQ(packStatusOf(status(GeoPackStatus::Kind::compiling)).kind, Kind::compiling);
    EXPECT_EQ(packStatusOf(status(GeoPackStatus::Kind::none)).kind, Kind::none);
    const RoutingPackView loading = downloading(300, 1000);
    EXPECT_EQ(loading.kind, Kind::downloading);
    // The file counts and bytes must pass through unchanged: 2 of 5 files and 300 bytes.
    EXPECT_EQ(std::tie(loading.filesDone, loading.filesTotal, loading.bytesReceived), std::tuple(2, 5, qint64(300)));
}

// 300 of 1000 bytes gives 0.3. 1500 of 1000 is held at 1.0, so a server that sends more than it
// announced can't push the bar past its end. Without a total, or with a total of 0, there is no
// fraction at all, which also keeps a division by zero out.
TEST(RoutingPackViewTest, ProgressIsKnownOnlyWithATotal) {
    EXPECT_EQ(downloading(300, 1000).progress(), 0.3);
    EXPECT_EQ(downloading(1500, 1000).progress(), 1.0);
    EXPECT_FALSE(downloading(300, std::nullopt).progress());
    EXPECT_FALSE(downloading(300, 0).progress());
}

// Each row checks the text together with its colour, since both are derived from the same view and
// have to agree.
TEST(RoutingPackViewTest, StatusTextsAndColours) {
    const auto en = stringsForLocale(VnLang::en);
    const auto ru = stringsForLocale(VnLang::ru);
    GeoPackReady builtin = readyData();
    // The source decides the wording: a built-in pack reads as ready and shows no date in its
    // status, while one from another source reads as downloaded with its build date.
    builtin.source = u("builtin");
    GeoPackReady downloaded = readyData();
    downloaded.builtAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
    // Built without installed data, so the text can come from nothing but the error kind.
    auto failed = [](GeoErrorKind kind) { return packStatusOf(status(GeoPackStatus::Kind::error, std::nullopt, kind)); };
    struct Case {
        const char* name;
        RoutingPackView view;
        const char* text;
        RoutingTone tone;
    };
    // In the rounding row 1 of 200 bytes is 0.5 percent and shows as 1%. With an unknown total the
    // received bytes take the place of the percentage, so 3 * 1048576 reads 3.0 MB. The row for no
    // pack uses a default view, which has to mean the same as the status none.
    const std::vector<Case> cases{
        {"built in", packStatusOf(status(GeoPackStatus::Kind::ready, builtin)), "Ready · 5.0 MB", RoutingTone::success},
        {"downloaded", packStatusOf(status(GeoPackStatus::Kind::ready, downloaded)), "Downloaded 01.03.2026 · 5.0 MB",
         RoutingTone::success},
        {"without a build date", packStatusOf(status(GeoPackStatus::Kind::ready, readyData())),
         "Downloaded 01.01.1970 · 5.0 MB", RoutingTone::success},
        {"half a percent rounds up", downloading(1, 200), "Downloading 2 of 5… 1%", RoutingTone::muted},
        {"unknown total", downloading(3 * 1048576, std::nullopt), "Downloading 2 of 5… 3.0 MB", RoutingTone::muted},
        {"building", packStatusOf(status(GeoPackStatus::Kind::compiling)), "Building the list…", RoutingTone::muted},
        {"none", RoutingPackView{}, "Not downloaded", RoutingTone::muted},
        {"stale", packStatusOf(status(GeoPackStatus::Kind::stale, readyData())), "Update available",
         RoutingTone::warning},
        {"interrupted", packStatusOf(status(GeoPackStatus::Kind::interrupted)), "Interrupted — tap Retry",
         RoutingTone::warning},
        {"no network", failed(GeoErrorKind::noNetwork), "No network", RoutingTone::danger},
        {"source down", failed(GeoErrorKind::sourceDown), "Source unavailable", RoutingTone::danger},
        {"too big", failed(GeoErrorKind::tooBig), "File is too large", RoutingTone::danger},
        {"corrupt", failed(GeoErrorKind::corrupt), "File is corrupt or wrong", RoutingTone::danger},
        {"suspicious", failed(GeoErrorKind::suspicious), "The list changed suspiciously — rejected",
         RoutingTone::danger},
        {"build failed", failed(GeoErrorKind::buildFailed), "Couldn't build the list — tap Retry", RoutingTone::danger},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(packStatusText(c.view, *en), u(c.text)) << c.name;
        EXPECT_EQ(packStatusTone(c.view), c.tone) << c.name;
    }
    // The Russian text gets the same numbers, so the order of the counts and the rounding do not
    // depend on the language.
    EXPECT_EQ(packStatusText(downloading(1, 200), *ru), u("Загрузка 2 из 5… 1%"));

    // The origin line of a built-in pack does carry a date, and here it is the epoch because
    // builtAt is unset.
    EXPECT_EQ(packOriginLine(builtin, *en), u("Built-in list · 01.01.1970"));
    EXPECT_EQ(packOriginLine(downloaded, *ru), u("из публичного источника, без подписи"));
    GeoPackReady panel = readyData();
    // The origin has three wordings: built in, from the mirror for the source panel, and an
    // unsigned public source for jsdelivr.
    panel.source = u("panel");
    EXPECT_EQ(packOriginLine(panel, *en), u("from the mirror"));
    // The pack size keeps one decimal while the memory estimate, 31 * 1048576 bytes, is shown in
    // whole megabytes.
    EXPECT_EQ(packSizeLine(readyData(), 31 * 1048576, *en), u("5.0 MB · ≈ 31 MB of core memory"));
}

// Busy changes nothing but the second value of a button, which says whether it can be pressed. The
// set of buttons and their order stay, so the card does not jump when another pack starts to
// download. Cancel stays usable while busy, or a running download could not be stopped.
TEST(RoutingPackViewTest, ButtonsByStateAndWhilePacksAreBusy) {
    const RoutingPackButton remove{Action::remove, true, true, false};
    const RoutingPackButton removeOff{Action::remove, false, true, false};
    struct Case {
        const char* name;
        RoutingPackView view;
        QList<RoutingPackButton> idle;
        QList<RoutingPackButton> busy;
    };
    // Delete is there when data is installed, also after a failure that kept it. An interrupted
    // pack without data offers nothing but a retry.
    const std::vector<Case> cases{
        {"ready", packStatusOf(status(GeoPackStatus::Kind::ready, readyData())),
         {remove, {Action::update, true, false, true}},
         {removeOff, {Action::update, false, false, true}}},
        {"stale", packStatusOf(status(GeoPackStatus::Kind::stale, readyData())),
         {remove, {Action::update, true, false, true}},
         {removeOff, {Action::update, false, false, true}}},
        {"failed keeping its data", packStatusOf(status(GeoPackStatus::Kind::error, readyData())),
         {remove, {Action::retry, true, false, true}},
         {removeOff, {Action::retry, false, false, true}}},
        {"interrupted without data", packStatusOf(status(GeoPackStatus::Kind::interrupted)),
         {{Action::retry, true, false, true}},
         {{Action::retry, false, false, true}}},
        {"downloading", downloading(1, 2), {{Action::cancel, true, false, true}}, {{Action::cancel, true, false, true}}},
        {"building", packStatusOf(status(GeoPackStatus::Kind::compiling)),
         {{Action::cancel, true, false, true}},
         {{Action::cancel, true, false, true}}},
        {"none", RoutingPackView{}, {{Action::download, true, false, true}}, {{Action::download, false, false, true}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(packButtons(c.view, false), c.idle) << c.name;
        EXPECT_EQ(packButtons(c.view, true), c.busy) << c.name;
    }
}

// The expected sizes come from the same budget object, so the test fixes which lists are counted
// and not how many bytes a list takes.
TEST(RoutingPackViewTest, CoreMemoryLeavesOutUnreadListsAndOffersTheRussianV4Part) {
    const GeoCatalog catalog = GeoCatalog::build(std::nullopt, std::nullopt);
    const GeoBudget budget = GeoBudget::forPlatform();
    // Counts by rule kind: domains, IPv4 ranges and IPv6 ranges. Leaving the last one out gives a
    // list without IPv6.
    auto stats = [](qint64 domains, qint64 v4, qint64 v6 = 0) {
        GeoCodeStats s;
        s.domain = domains;
        s.cidr4 = v4;
        s.cidr6 = v6;
        return s;
    };
    GeoPackReady ready;
    ready.counts = {{u("YANDEX"), stats(100, 0)}};
    const qint64 base = estimatedBytes(ready, catalog, budget);
    EXPECT_EQ(base, budget.estimateResident({{u("YANDEX"), stats(100, 0)}}));

    // These lists are in the pack with real counts, yet the estimate must not move from the base
    // taken with YANDEX alone.
    ready.counts[u("WHITELIST")] = stats(5000, 0);
    ready.counts[u("PRIVATE")] = stats(0, 20);
    ready.counts[u("RU-GUARDS")] = stats(300, 0);
    EXPECT_EQ(estimatedBytes(ready, catalog, budget), base) << "three lists no rule reads";

    // RU's IPv4 part stands by as the budget's smaller choice; within the budget the full RU stays.
    ready.counts[u("RU")] = stats(0, 9000, 1000);
    // RU has 9000 IPv4 and 1000 IPv6 ranges. It is counted once, as a whole, and its IPv4 part is
    // not added on top.
    EXPECT_EQ(estimatedBytes(ready, catalog, budget),
              budget.estimateResident({{u("YANDEX"), stats(100, 0)}, {u("RU"), stats(0, 9000, 1000)}}));
    GeoBudget tight = budget;
    // The limit is set to exactly what YANDEX and the 9000 IPv4 ranges take. The full RU with its
    // further 1000 IPv6 ranges does not fit, so the smaller choice is taken, and an estimate equal
    // to the limit counts as fitting.
    tight.residentBytes = budget.estimateResident({{u("YANDEX"), stats(100, 0)}, {u("RU-V4"), stats(0, 9000)}});
    EXPECT_EQ(estimatedBytes(ready, catalog, tight), tight.residentBytes) << "the cut falls back to RU-V4";
}

// These tests need the real pack service, because readiness and the key are worked out from the
// states it holds.
struct RoutingPackStatesTest : GeoServiceFixture, ::testing::Test {
    RoutingPackStatesTest() { load(); }

    // A pack state with one file recorded, which is what makes the pack count as installed. The
    // helper writes nothing to disk. Version and error are independent, so a state can have data
    // and an error at once.
    GeoPackState stored(std::optional<QString> version, std::optional<QString> error = std::nullopt) {
        GeoPackState state;
        state.files[u("site")] = GeoStoredFile{u("vn-x-site.dat"), QString(64, QLatin1Char('a')), 10, u("jsdelivr"), 0};
        state.version = std::move(version);
        state.builtAt = clock.epochMicros();
        state.error = std::move(error);
        return state;
    }
    GeoDownloadJob job(GeoPackId pack, bool compiling) {
        GeoDownloadJob j;
        j.pack = pack;
        j.compiling = compiling;
        return j;
    }
};

TEST_F(RoutingPackStatesTest, TheKeyAndTheInstalledDataFollowWhatEachPackKeeps) {
    // Blank states first, so the pack that load() brings along does not show up in the key.
    for (GeoPackId pack : routingPacks()) packs().setPackState(pack, GeoPackState{});
    packs().setPackState(GeoPackId::ru, stored(u("12")));
    packs().setPackState(GeoPackId::svc, stored(u("7"), u("sourceDown")));
    packs().setPackState(GeoPackId::ads, stored(std::nullopt));
    GeoPackState failedEmpty;
    failedEmpty.error = u("corrupt");
    packs().setPackState(GeoPackId::cn, failedEmpty);
    // The key names the packs in a fixed order. An installed pack without a version gives an empty
    // value, while a pack without data gives null, so the two stay distinct. The failed svc keeps
    // 7 because its file is recorded; the failed cn has no file and gives null.
    EXPECT_EQ(packStatesKey(packs()), u("ru=12;svc=7;ads=;cn=null;rublocked=null"));
    EXPECT_EQ(packs().readyPack(GeoPackId::svc)->version, u("7")) << "a failed pack keeps its data";
    EXPECT_FALSE(packs().readyPack(GeoPackId::cn));

    // While a pack downloads or builds, the card shows that and no installed data.
    for (bool compiling : {false, true}) {
        // Each call replaces the job. The stored state of ru is not touched: its 12 disappears
        // from the key just because a job for it is running, and the other packs keep their
        // values.
        packs().setDownload(job(GeoPackId::ru, compiling));
        EXPECT_FALSE(packs().readyPack(GeoPackId::ru)) << compiling;
        EXPECT_EQ(packStatesKey(packs()), u("ru=null;svc=7;ads=;cn=null;rublocked=null"));
        EXPECT_TRUE(packsBusy(packs()));
    }
    packs().setDownload(std::nullopt);
    EXPECT_FALSE(packsBusy(packs()));
}

// The result is compared as a list with routingPacks(), so the order of the cards is held as well
// as the presence of a category for each pack.
TEST(RoutingPackViewTest, TheBuiltInCatalogueGivesEveryPackACard) {
    EXPECT_EQ(packsWithCategories(GeoCatalog::build(std::nullopt, std::nullopt)), routingPacks());
}
