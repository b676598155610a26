// One source of a category fetched from the mirrors of the fake backend.
#include "backend/BackendTestSupport.h"
#include "fake-backend/FakeBackend.h"
#include "routing/GeoSourceFetch.h"
#include "routing/GeoSourceUrls.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace vornak;
using namespace vornak::test;
using fake::FakeResponse;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

struct SourceFetchTest : ::testing::Test {
    SourceFetchTest() : mirrors(sharedPki()) {
        EXPECT_TRUE(mirrors.start());
        GeoMirrors m;
        m.cdnHost = mirrors.origin();
        m.rawHost = u("https://localhost:%1").arg(mirrors.port());
        m.ruleSets = {u("rs"), u("rules")};
        m.community = {u("cm"), u("lists")};
        installGeoMirrors(m);
        downloader = std::make_unique<GeoDownloader>(cache.path());
    }
    ~SourceFetchTest() override { installGeoMirrors(std::nullopt); }

    void publish(const QString& path, const QString& text) {
        mirrors.route("GET", path,
                      [b = text.toUtf8()](const fake::FakeRequest&) { return FakeResponse::text(200, b); });
    }
    void community(const char* name, const char* text) { publish(u("/cm/lists/master/data/") + u(name), u(text)); }
    GeoSourceFetch fetch(const GeoSource& source, std::optional<GeoPanelText> panel = std::nullopt) {
        GeoCategory category;
        category.name = u("cat");
        return awaitValue(fetchSource(*downloader, category, source, panel, {}, nullptr));
    }
    static GeoSource source(GeoSourceKind kind, QStringList lists, GeoTextRepo repo = GeoTextRepo::defaultRepo) {
        GeoSource s;
        s.kind = kind;
        s.lists = std::move(lists);
        s.repo = repo;
        return s;
    }

    QTemporaryDir cache;
    fake::FakeBackend mirrors;
    std::unique_ptr<GeoDownloader> downloader;
};

TEST_F(SourceFetchTest, FailuresCarryTheirLabelReasonAndKind) {
    community("main", "include:gone\na.example");
    community("self", "include:self");
    community("loop", "include:loop2");
    community("loop2", "include:loop");
    struct Case {
        const char* name;
        GeoSource source;
        std::optional<GeoPanelText> panel;
        std::optional<const char*> label;
        const char* reason;
        std::optional<GeoErrorKind> kind;
    };
    const std::vector<Case> cases{
        {"both meta mirrors fail",
         source(GeoSourceKind::metaList, {u("x")}),
         {},
         "jsdelivr",
         "http 404",
         GeoErrorKind::sourceDown},
        {"included list fails",
         source(GeoSourceKind::v2flyData, {u("main")}),
         {},
         "github-raw",
         "http 404",
         GeoErrorKind::sourceDown},
        {"include cycle", source(GeoSourceKind::v2flyData, {u("loop")}), {}, "github-raw", "parse", std::nullopt},
        {"self include", source(GeoSourceKind::v2flyData, {u("self")}), {}, "github-raw", "parse", std::nullopt},
        {"runetfreedom address text",
         source(GeoSourceKind::cidrText, {u("x")}, GeoTextRepo::runetfreedom),
         {},
         "panel",
         "нет источников",
         GeoErrorKind::sourceDown},
        {"panel without entry", source(GeoSourceKind::panelText, {}), {}, std::nullopt, "missing", std::nullopt},
        {"vendor file absent", source(GeoSourceKind::vendorCode, {}), {}, std::nullopt, "missing", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = fetch(c.source, c.panel);
        EXPECT_FALSE(r.raw);
        EXPECT_EQ(r.label, c.label ? std::optional<QString>(u(*c.label)) : std::nullopt);
        EXPECT_EQ(r.reason, u(c.reason));
        EXPECT_EQ(r.kind, c.kind);
    }
}

TEST_F(SourceFetchTest, FetchedTextsGoToTheCompiler) {
    // The list tool reads list names in any case; a file named in lower case is found too.
    community("main", "include:inc @cn\nown.example");
    community("inc", "a.example @cn\ninclude:DEEPER");
    community("deeper", "b.example");
    auto r = fetch(source(GeoSourceKind::v2flyData, {u("main")}));
    ASSERT_TRUE(r.raw);
    EXPECT_EQ(r.label, u("github-raw"));
    EXPECT_EQ(r.raw->texts.size(), 1u);
    EXPECT_EQ(r.raw->includeTexts.size(), 2u);
    EXPECT_EQ(r.raw->includeTexts.at(u("DEEPER")), u("b.example"));

    // The raw-file mirror of a rule-set list is the second; its label is kept.
    publish(u("/rs/rules/meta/geo/geosite/x.list"), u("+.shop.example"));
    r = fetch(source(GeoSourceKind::metaList, {u("x")}));
    ASSERT_TRUE(r.raw);
    EXPECT_EQ(r.label, u("github-raw"));
    EXPECT_EQ(r.raw->texts.at(u("x")), u("+.shop.example"));

    // A flat list comes with the data set's list of top-level domains it names.
    publish(u("/rs/rules/meta/geo/geosite/tld-x.list"), u("+.x\n+.xn--fiqs8s"));
    GeoSource flat = source(GeoSourceKind::metaList, {u("x")});
    flat.topLevelLists = {u("tld-x")};
    r = fetch(flat);
    ASSERT_TRUE(r.raw);
    EXPECT_EQ(r.raw->includeTexts.at(u("tld-x")), u("+.x\n+.xn--fiqs8s"));
    flat.topLevelLists = {u("tld-gone")};
    r = fetch(flat);
    EXPECT_FALSE(r.raw);
    EXPECT_EQ(r.reason, u("http 404"));

    // A panel text checked against its digest.
    publish(u("/panel/cat.txt"), u("domain:p.example"));
    const QString url = mirrors.origin() + u("/panel/cat.txt");
    r = fetch(source(GeoSourceKind::panelText, {}), GeoPanelText{url, QString(64, QLatin1Char('0'))});
    EXPECT_FALSE(r.raw);
    EXPECT_EQ(r.reason, u("sha256"));
    EXPECT_EQ(r.label, u("panel"));
    r = fetch(source(GeoSourceKind::panelText, {}), GeoPanelText{url, std::nullopt});
    ASSERT_TRUE(r.raw);
    EXPECT_EQ(r.raw->texts.at(u("cat")), u("domain:p.example"));
}

}  // namespace
