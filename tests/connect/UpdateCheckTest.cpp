// The release check: version precedence, the release answer's fields and file names, the answers
// that give available, up to date or failed, and the automatic check on the fake clock.
#include "backend/AppBuildConfig.h"
#include "connect/ReleaseVersion.h"
#include "connect/UpdateRelease.h"
#include "connect/UpdateService.h"
#include "storage/KeyValueStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

namespace {

// Checks the release logic from the bottom up: parsing and ordering of versions, decoding of the
// server's answer, then the manual and the automatic check on a real UpdateService. The lower
// tests are tables of input and expected result for plain functions. In the service tests running
// and answer are read afresh at each request, and paths grows by one per request, so its size
// tells whether a check asked the server at all. The automatic check also depends on stored
// preferences and the fake clock, so the steps of its test build on each other and must keep their
// order.
int cmp(const char* a, const char* b) {
    const auto x = parseReleaseVersion(QString::fromUtf8(a));
    const auto y = parseReleaseVersion(QString::fromUtf8(b));
    EXPECT_TRUE(x && y) << a << " " << b;
    // A text that does not parse has already failed the expectation above; the 99 only avoids
    // reading an empty optional.
    return x && y ? compareReleaseVersions(*x, *y) : 99;
}

}  // namespace

TEST(ReleaseVersionTest, ParsesOnlySemanticVersions) {
    struct Case {
        const char* text;
        const char* parsed;  // nullptr: none
    };
    // Outer spaces and a single "v" or "V" are dropped, then exactly three numbers are required.
    // Numbers in the core and in the pre-release part may not have leading zeros, and a "-" or "+"
    // must be followed by parts that are not empty and hold only letters, digits and hyphens.
    const Case cases[] = {
        {"1.2.3", "1.2.3"},
        {"  v1.2.4 ", "1.2.4"},
        {"V2.0.0-rc.1+b.7", "2.0.0-rc.1+b.7"},
        {"1.0.0+0017", "1.0.0+0017"},  // leading zeros are fine in build parts
        {"vv1.2.3", nullptr},
        {"1.2", nullptr},
        {"1.2.3.4", nullptr},
        {"01.2.3", nullptr},
        {"1.2.3-01", nullptr},
        {"1.2.3-", nullptr},
        {"1.2.3+", nullptr},
        {"1.2.3-a..b", nullptr},
        {"1.2.3-a_b", nullptr},
        {"", nullptr},
        {"1.2.x", nullptr},
    };
    for (const Case& c : cases) {
        const auto v = parseReleaseVersion(QString::fromUtf8(c.text));
        if (!c.parsed) {
            EXPECT_FALSE(v) << c.text;
        } else {
            // ASSERT and not EXPECT, because the next line reads the value.
            ASSERT_TRUE(v) << c.text;
            EXPECT_EQ(v->text(), QString::fromUtf8(c.parsed)) << c.text;
        }
    }
}

// SemVer itself gives build metadata no weight in ordering. Here it counts, so that 1.2.3+7 can be
// offered to someone running 1.2.3. Numeric parts compare as numbers, which puts beta.2 below
// beta.11 and +2 below +10, and a number is below a word, as in +10 and +a.
TEST(ReleaseVersionTest, OrdersByPrecedenceWithBuildMetadataAboveNone) {
    // Each is below the next: SemVer's own example chain, then build metadata.
    const char* chain[] = {"1.0.0-alpha",
                           "1.0.0-alpha.1",
                           "1.0.0-alpha.beta",
                           "1.0.0-beta",
                           "1.0.0-beta.2",
                           "1.0.0-beta.11",
                           "1.0.0-rc.1",
                           "1.0.0",
                           "1.0.0+1",
                           "1.0.0+2",
                           "1.0.0+10",
                           "1.0.0+a",
                           "1.0.1",
                           "1.10.0",
                           "2.0.0",
                           "18446744073709551616.0.0"};
    // Compares each neighbouring pair in both directions, so an ordering that is not symmetric
    // fails too. The last entry starts with 2 to the power of 64, one more than an unsigned 64-bit
    // integer can hold, so version numbers must not be squeezed into one.
    for (size_t i = 0; i + 1 < std::size(chain); ++i) {
        EXPECT_LT(cmp(chain[i], chain[i + 1]), 0) << chain[i] << " < " << chain[i + 1];
        EXPECT_GT(cmp(chain[i + 1], chain[i]), 0) << chain[i + 1] << " > " << chain[i];
    }
    EXPECT_EQ(cmp("v1.2.3", "1.2.3"), 0);
    // Leading zeros are allowed in build parts but do not change the value.
    EXPECT_EQ(cmp("1.0.0+007", "1.0.0+7"), 0);
}

TEST(UpdateReleaseTest, FileNamesThatCannotLeaveTheFolder) {
    struct Case {
        QString fileName;
        QString installerUrl;
        QString kept;
    };
    // Ends with a slash, so used alone it gives an address with no file name at its end.
    const QString site = QStringLiteral("https://api.vn.test/files/");
    // The name is looked for in three steps: the one the server gave, the last part of the
    // installer address, then a fixed name. A name is kept if, once trimmed, it has 1 to 128
    // characters, no slash, backslash or inner space, and is not "." or "..". So 128 letters pass,
    // and 129 fall through to the address.
    const Case cases[] = {
        {QStringLiteral("Vornak-Setup_1.2.4+x.exe"), site + QStringLiteral("a.exe"),
         QStringLiteral("Vornak-Setup_1.2.4+x.exe")},
        {QStringLiteral("  setup.exe  "), site + QStringLiteral("a.exe"), QStringLiteral("setup.exe")},
        {QStringLiteral(".."), site + QStringLiteral("from-url.exe"), QStringLiteral("from-url.exe")},
        {QStringLiteral("."), site + QStringLiteral("from-url.exe"), QStringLiteral("from-url.exe")},
        {QStringLiteral("a/b.exe"), site + QStringLiteral("from-url.exe"), QStringLiteral("from-url.exe")},
        {QStringLiteral("a\\b.exe"), site + QStringLiteral("from-url.exe"), QStringLiteral("from-url.exe")},
        {QStringLiteral("with space.exe"), site + QStringLiteral("from-url.exe"), QStringLiteral("from-url.exe")},
        {QString(128, QLatin1Char('a')), site, QString(128, QLatin1Char('a'))},
        {QString(129, QLatin1Char('a')), site + QStringLiteral("from-url.exe"), QStringLiteral("from-url.exe")},
        {QString(), site + QStringLiteral("from-url.exe"), QStringLiteral("from-url.exe")},
        // The fallback name meets the same rule, decoded or not.
        {QString(), site + QStringLiteral("%2e%2e"), QStringLiteral("vornak-setup.exe")},
        {QString(), site + QStringLiteral("a%2Fb.exe"), QStringLiteral("vornak-setup.exe")},
        {QString(), site + QStringLiteral("my%20setup.exe"), QStringLiteral("vornak-setup.exe")},
        {QString(), site + QString(129, QLatin1Char('b')), QStringLiteral("vornak-setup.exe")},
        {QString(), QStringLiteral("https://api.vn.test/"), QStringLiteral("vornak-setup.exe")},
        {QStringLiteral("   "), QString(), QStringLiteral("vornak-setup.exe")},
    };
    for (const Case& c : cases) {
        AppUpdateInfo info;
        // The given name goes through the rule while the info is filled in; installerFileName
        // later chooses between that result and the fallbacks. Both steps are needed to get the
        // names in the table.
        info.fileName = installerFileNameRule(c.fileName);
        info.installerUrl = QUrl(c.installerUrl);
        EXPECT_EQ(installerFileName(info), c.kept) << c.fileName.toStdString() << " " << c.installerUrl.toStdString();
    }
}

TEST(UpdateReleaseTest, DecodesTheAnswerWithItsDefaults) {
    const QUrl site(QStringLiteral("https://vornak.example"));
    // Many values carry spaces around them or an odd form, so that the trimming and conversion of
    // each field shows in the result.
    const Json full = Json::parse(R"({
        "tag_name": " v1.5.0 ", "body": "Fixes", "html_url": "https://vornak.example/r/1.5.0",
        "installer_url": " https://api.vn.test/f/setup.exe ", "archive_url": "https://api.vn.test/f/all.zip",
        "channel": " store ", "sha256": "  ABCDEF ", "size_bytes": 1234.9, "installer_args": " /S /D=x ",
        "file_name": "setup.exe", "build": " 0x1F ", "min_build": 150, "grace_days": "abc",
        "published_at": " 2026-01-10T08:00:00Z ", "mandatory": true})");
    const auto r = decodeReleaseInfo(full, site);
    ASSERT_TRUE(r);
    // The tag keeps its spaces here; the version parser trims them later.
    EXPECT_EQ(r->tag, QStringLiteral(" v1.5.0 "));
    EXPECT_EQ(r->installerUrl, QUrl(QStringLiteral("https://api.vn.test/f/setup.exe")));
    EXPECT_TRUE(r->isStore);
    // Trimmed and put in lower case, but not checked for length: six characters pass.
    EXPECT_EQ(r->sha256, QStringLiteral("abcdef"));
    // A fraction is cut off, not rounded.
    EXPECT_EQ(r->sizeBytes, 1234);
    EXPECT_EQ(r->installerArgs, QStringLiteral("/S /D=x"));
    // A build number may come as text and in hex: 0x1F is 1*16 + 15 = 31. Text that is no number,
    // like the grace days below, gives 0.
    EXPECT_EQ(r->build, 31);
    EXPECT_EQ(r->minBuild, 150);
    EXPECT_EQ(r->graceDays, 0);
    EXPECT_EQ(r->publishedAt, QDateTime(QDate(2026, 1, 10), QTime(8, 0), Qt::UTC));
    EXPECT_TRUE(r->mandatory);

    // Fields of the wrong type or without a usable value fall back to a default and do not spoil
    // the whole answer.
    const auto bare = decodeReleaseInfo(Json::parse(R"({"tag_name": "1.5.0", "channel": "Store", "mandatory": "true",
        "size_bytes": "12", "installer_url": "  ", "body": 5, "published_at": "yesterday"})"),
                                        site);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->releasePageUrl, site);
    // A blank address counts as missing and becomes the site's own address.
    EXPECT_EQ(bare->installerUrl, site);
    EXPECT_EQ(bare->archiveUrl, site);
    // Spaces around the channel are forgiven, but upper case is not: " store " matched above and
    // "Store" does not.
    EXPECT_FALSE(bare->isStore);
    // Only a JSON true counts, not the text "true". The size given as text likewise reads as 0.
    EXPECT_FALSE(bare->mandatory);
    EXPECT_EQ(bare->sizeBytes, 0);
    EXPECT_EQ(bare->notes, QString());
    EXPECT_FALSE(bare->publishedAt);

    // Without a tag that is non-empty text there is no release at all.
    EXPECT_FALSE(decodeReleaseInfo(Json::parse(R"({"tag_name": ""})"), site));
    EXPECT_FALSE(decodeReleaseInfo(Json::parse(R"({"tag_name": 5})"), site));
    // A page address that is present but cannot be parsed rejects the whole answer, unlike a
    // missing one, which falls back to the site.
    EXPECT_FALSE(decodeReleaseInfo(Json::parse(R"({"tag_name": "1.0.0", "html_url": "http://[bad"})"), site));
}

// The clock fixture is a base class, so the fake clock is in place before any member is built. The
// members depend on each other in the order they are declared: the store lies in dir, prefs uses
// the store, and the service keeps a pointer to prefs.
class UpdateCheckTest : public ::testing::Test, protected FakeClockFixture {
protected:
    UpdateCheckTest() : store(dir.file(QStringLiteral("prefs.json"))), prefs(store) {
        UpdateService::Parts p;
        p.getPublic = [this](QString path) -> QCoro::Task<std::optional<Json>> {
            // Noted before the answer is given, so a request that gets no answer is counted as
            // well.
            paths << path;
            co_return std::optional<Json>(answer);  // a copy: the coroutine's return moves from what it is given
        };
        p.runningVersion = [this] { return running; };
        p.prefs = &prefs;
        service = std::make_unique<UpdateService>(std::move(p));
    }

    UpdateCheckResult check(bool ignoreBanner = false) { return awaitValue(service->check(ignoreBanner)); }

    TempAppDir dir;
    KeyValueStore store;
    Preferences prefs;
    std::optional<QString> running = QStringLiteral("1.2.3");
    // Empty stands for a request that brought no answer.
    std::optional<Json> answer;
    QStringList paths;
    std::unique_ptr<UpdateService> service;
};

TEST_F(UpdateCheckTest, AnswersGiveTheirStatus) {
    using S = AppUpdateCheckStatus;
    struct Case {
        const char* name;
        std::optional<QString> running;
        const char* answer;  // nullptr: no answer
        S manual;
        S automatic;
        const char* version;  // of an available update
    };
    // An explicit update_available overrules the comparison of versions in both directions: true
    // offers 1.0.0 to a running 1.2.3, and false hides 9.0.0. A banner switched off hides the
    // update from the automatic check only. Whatever cannot be compared, be it the tag or the
    // running version, is a failure and not "up to date".
    const Case cases[] = {
        {"newer tag", QStringLiteral("1.2.3"), R"({"tag_name": "v1.2.4"})", S::available, S::available, "1.2.4"},
        {"equal tag", QStringLiteral("1.2.3"), R"({"tag_name": "1.2.3"})", S::upToDate, S::upToDate, nullptr},
        {"older tag", QStringLiteral("1.2.3"), R"({"tag_name": "1.2.2"})", S::upToDate, S::upToDate, nullptr},
        {"rollback offered", QStringLiteral("1.2.3"), R"({"tag_name": "1.0.0", "update_available": true})",
         S::available, S::available, "1.0.0"},
        {"said none", QStringLiteral("1.2.3"), R"({"tag_name": "9.0.0", "update_available": false})", S::upToDate,
         S::upToDate, nullptr},
        {"banner off", QStringLiteral("1.2.3"), R"({"tag_name": "9.0.0", "banner_enabled": false})", S::available,
         S::upToDate, "9.0.0"},
        {"release build", QStringLiteral("1.2.3"), R"({"tag_name": "1.2.3+7"})", S::available, S::available, "1.2.3+7"},
        {"pre-release", QStringLiteral("1.2.3"), R"({"tag_name": "1.2.4-rc.1"})", S::available, S::available,
         "1.2.4-rc.1"},
        {"bad tag", QStringLiteral("1.2.3"), R"({"tag_name": "latest"})", S::failed, S::failed, nullptr},
        {"no tag", QStringLiteral("1.2.3"), R"({"name": "1.2.4"})", S::failed, S::failed, nullptr},
        {"not an object", QStringLiteral("1.2.3"), R"(["1.2.4"])", S::failed, S::failed, nullptr},
        {"no answer", QStringLiteral("1.2.3"), nullptr, S::failed, S::failed, nullptr},
        {"bad running version", QStringLiteral("1.2"), R"({"tag_name": "1.2.4"})", S::failed, S::failed, nullptr},
        {"no running version", std::nullopt, R"({"tag_name": "1.2.4"})", S::failed, S::failed, nullptr},
    };
    for (const Case& c : cases) {
        running = c.running;
        answer = c.answer ? std::optional<Json>(Json::parse(c.answer)) : std::nullopt;
        // Each row is checked twice with the same answer; true ignores the banner switch, as a
        // check started by the user does.
        const UpdateCheckResult manual = check(true);
        const UpdateCheckResult automatic = check(false);
        EXPECT_EQ(manual.status, c.manual) << c.name;
        EXPECT_EQ(automatic.status, c.automatic) << c.name;
        // Details come with an available update and with no other status.
        EXPECT_EQ(manual.info.has_value(), c.manual == S::available) << c.name;
        if (c.version && manual.info) {
            EXPECT_EQ(manual.info->version, QString::fromUtf8(c.version)) << c.name;
            // Each row that names a version also has a running version, so reading it here is
            // valid.
            EXPECT_EQ(manual.info->currentVersion, *c.running) << c.name;
        }
    }
    EXPECT_EQ(paths.value(0), QStringLiteral("/app/windows-latest"));
}

TEST_F(UpdateCheckTest, TheAutomaticCheck) {
    // Two levels are needed: the outer one is empty when the setter was never called, the inner
    // one when it was called to clear the offer.
    std::optional<std::optional<AppUpdateInfo>> published;
    bool shown = true;
    auto autoCheck = [&] {
        published.reset();
        AutoUpdateCheckParts p;
        p.service = service.get();
        p.prefs = &prefs;
        p.stillShown = [&] { return shown; };
        p.setAvailableUpdate = [&](const std::optional<AppUpdateInfo>& u) { published = u; };
        auto task = autoUpdateCheck(std::move(p));
        // Driving the task moves the clock through the 3 s wait at its start, so each autoCheck
        // costs 3000 ms of fake time.
        EXPECT_TRUE(driveOnFakeClock(task, clock));
    };
    const qint64 t0 = clock.epochMs();
    answer = Json::parse(R"({"tag_name": "1.3.0"})");

    // Without the privacy terms accepted nothing is asked, not even after 3 s.
    autoCheck();
    EXPECT_TRUE(paths.isEmpty());
    EXPECT_EQ(clock.epochMs() - t0, 3000);
    (void)prefs.write(prefkeys::privacyAccepted04, true);

    // The screen went away during the 3 s.
    shown = false;
    autoCheck();
    EXPECT_TRUE(paths.isEmpty());
    shown = true;

    // Marked before the request: a failed check also waits a day.
    answer.reset();
    autoCheck();
    EXPECT_EQ(paths.size(), 1);
    EXPECT_FALSE(published);
    // The answer takes no fake time, so the stored mark equals the clock's present second.
    EXPECT_EQ(prefs.read(prefkeys::appUpdateLastCheckTimestamp).valueOr(std::nullopt)->toSecsSinceEpoch(),
              clock.epochMs() / 1000 - 0);
    answer = Json::parse(R"({"tag_name": "1.3.0"})");
    // With the 3000 ms that autoCheck itself waits, 24 h - 3001 ms + 3000 ms have gone by since
    // the mark, 1 ms short of a day, so no request may be made.
    clock.advance(24LL * 3600 * 1000 - 3001);
    autoCheck();  // a day minus a moment since the mark
    EXPECT_EQ(paths.size(), 1);
    clock.advance(24LL * 3600 * 1000);
    autoCheck();
    ASSERT_TRUE(published && *published);
    EXPECT_EQ((*published)->version, QStringLiteral("1.3.0"));

    // A skipped version is cleared; a newer one is published.
    service->skipVersion(**published);
    clock.advance(24LL * 3600 * 1000);
    autoCheck();
    ASSERT_TRUE(published);
    EXPECT_FALSE(*published);
    answer = Json::parse(R"({"tag_name": "1.3.1"})");
    clock.advance(24LL * 3600 * 1000);
    autoCheck();
    ASSERT_TRUE(published && *published);

    // The banner switched off reads as up to date and clears the offer.
    answer = Json::parse(R"({"tag_name": "1.3.1", "banner_enabled": false})");
    clock.advance(24LL * 3600 * 1000);
    autoCheck();
    // The setter must have been called, with nothing in it; a failed check, by contrast, did not
    // call it at all.
    ASSERT_TRUE(published);
    EXPECT_FALSE(*published);

    // The screen went away while the request ran: nothing is published.
    answer = Json::parse(R"({"tag_name": "1.3.1"})");
    clock.advance(24LL * 3600 * 1000);
    // Lets the check below tell a request whose result was dropped from a request never made.
    const int before = paths.size();
    {
        published.reset();
        AutoUpdateCheckParts p;
        p.service = service.get();
        p.prefs = &prefs;
        int asked = 0;
        // Says yes the first time, after the 3 s wait, and no from the second time on, when the
        // answer has come. The shared shown flag cannot do this, as it keeps one value for the
        // whole run.
        p.stillShown = [&] { return ++asked < 2; };
        p.setAvailableUpdate = [&](const std::optional<AppUpdateInfo>& u) { published = u; };
        auto task = autoUpdateCheck(std::move(p));
        EXPECT_TRUE(driveOnFakeClock(task, clock));
    }
    EXPECT_EQ(paths.size(), before + 1);
    EXPECT_FALSE(published);
}
