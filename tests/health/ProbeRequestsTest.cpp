// The load probe and the generate_204 checks against the fake backend on loopback, the app clock
// fake and moved in small steps while the sockets run, so limits, stalls and rates are exact.
#include "backend/BackendTestSupport.h"
#include "health/watch/ConnectivityChecker.h"

#include <gtest/gtest.h>

using namespace vornak;
using fake::FakeRequest;
using fake::FakeResponse;
using fake::FakeStream;

namespace {

class ProbeRequestsTest : public ::testing::Test {
protected:
    ProbeRequestsTest() : scope(clock), backend(test::sharedPki()) { EXPECT_TRUE(backend.start()); }

    QString url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const {
        return QStringLiteral("https://%1:%2%3").arg(host).arg(backend.port()).arg(path);
    }

    ConnectivityChecker checker(QStringList loadTargets, std::optional<QString> policy = std::nullopt) {
        ConnectivityChecker::Parts parts;
        parts.checkUrls = QStringList{url(QStringLiteral("/a/generate_204")),
                                      url(QStringLiteral("/b/generate_204"), QStringLiteral("localhost"))};
        parts.loadTargets = std::move(loadTargets);
        parts.policyTemplate = [policy]() { return policy; };
        parts.log = [this](const QString& line) { logs << line; };
        return ConnectivityChecker(parts);
    }

    void serve(const QString& path, FakeStream stream) {
        backend.routeStream("GET", path, [stream](const FakeRequest&) { return stream; });
    }

    template <typename T>
    T run(QCoro::Task<T>&& task) {
        EXPECT_TRUE(test::pumpWithClock(task, clock, 10));
        return test::resultOf(task);
    }

    FakeClock clock;
    FakeClock::Scope scope;
    fake::FakeBackend backend;
    QStringList logs;
};

FakeStream paced(qint64 size, qint64 bytesPerSecond) {
    FakeStream s;
    s.body = FakeStream::filler(size);
    s.bytesPerSecond = bytesPerSecond;
    s.pieceBytes = 8 * 1024;
    return s;
}

}  // namespace

TEST_F(ProbeRequestsTest, LoadProbeJudgesHowTheDownloadEnded) {
    struct Case {
        const char* name;
        FakeStream stream;
        bool ok;
        bool broken;
        LoadVerdict first;
        QString textStart;
    };
    FakeStream burst = paced(1024 * 1024, 100 * 1000);
    burst.stallAfterBytes = 200 * 1000;
    burst.stallMs = -1;
    FakeStream breaks = paced(1024 * 1024, 128 * 1000);
    breaks.closeAfterBytes = 100 * 1024;
    const Case cases[] = {
        {"fast mebibyte", paced(2 * 1024 * 1024, 1024 * 1024), true, false, LoadVerdict::works, "держит"},
        {"burst then silence", burst, false, true, LoadVerdict::dead, "всплеск и тишина"},
        {"slow for three seconds", paced(1024 * 1024, 83 * 1000), false, false, LoadVerdict::slowButAlive,
         "медленно, но идёт"},
        {"breaks off early", breaks, false, true, LoadVerdict::dead, "поток оборвался"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve(QStringLiteral("/load"), c.stream);
        auto probe = checker({url(QStringLiteral("/load"))});
        const LoadProbe p = run(probe.runLoadProbe(LoadProbe::kOneMiB));
        EXPECT_EQ(p.ok, c.ok);
        EXPECT_EQ(p.broken, c.broken);
        const LoadVerdict v = LoadProbe::verdict(p, true, false);
        EXPECT_EQ(v, c.first);
        EXPECT_TRUE(loadVerdictText(v, p)->startsWith(c.textStart)) << loadVerdictText(v, p)->toStdString();
    }
}

TEST_F(ProbeRequestsTest, BurstThenSilenceEndsOnTheSilenceLimit) {
    FakeStream s = paced(1024 * 1024, 100 * 1000);
    s.stallAfterBytes = 200 * 1000;
    s.stallMs = -1;
    serve(QStringLiteral("/load"), s);
    auto probe = checker({url(QStringLiteral("/load"))});
    const LoadProbe p = run(probe.runLoadProbe(LoadProbe::kOneMiB));
    EXPECT_GE(p.bytes, 200 * 1000);
    EXPECT_NEAR(static_cast<double>(p.elapsedMs), 5000.0, 300.0);
    ASSERT_TRUE(p.lastByteMs);
    EXPECT_GE(p.elapsedMs - *p.lastByteMs, 3000);
    ASSERT_FALSE(logs.isEmpty());
    EXPECT_TRUE(logs.last().startsWith(QStringLiteral("туннель: нагрузка не прошла (")));
    EXPECT_TRUE(logs.last().contains(QStringLiteral(", тишина "))) << logs.last().toStdString();
}

// A whole small file is a complete download: the tunnel that delivered it fast holds.
TEST_F(ProbeRequestsTest, SmallWholeFileAtSpeedIsOkButAnUnannouncedEndIsNot) {
    FakeStream announced = paced(1'000'000, 2'000'000);
    serve(QStringLiteral("/1Mb.dat"), announced);
    auto probe = checker({url(QStringLiteral("/1Mb.dat"))});
    const LoadProbe whole = run(probe.runLoadProbe(LoadProbe::kOneMiB));
    EXPECT_TRUE(whole.ok);
    EXPECT_FALSE(whole.broken);
    EXPECT_EQ(whole.bytes, 1'000'000);

    FakeStream unannounced = announced;
    unannounced.length = FakeStream::Length::none;
    serve(QStringLiteral("/1Mb.dat"), unannounced);
    const LoadProbe open = run(probe.runLoadProbe(LoadProbe::kOneMiB));
    EXPECT_FALSE(open.ok) << "without a length nothing says the file was whole";
    EXPECT_TRUE(open.broken);
}

TEST_F(ProbeRequestsTest, TargetsThatNeverAnswerAreSilentOnlyWithThePolicysOwn) {
    FakeStream hang;
    hang.stallBeforeHeadMs = -1;
    serve(QStringLiteral("/hang"), hang);
    const QStringList fixed{url(QStringLiteral("/hang")), url(QStringLiteral("/hang"), QStringLiteral("localhost"))};

    auto withOurs = checker(fixed, url(QStringLiteral("/hang?bytes={bytes}")));
    const LoadProbe silent = run(withOurs.runLoadProbe(LoadProbe::kOneMiB));
    EXPECT_EQ(silent.bytes, 0);
    EXPECT_TRUE(silent.silent);
    EXPECT_EQ(LoadProbe::verdict(silent, true, true), LoadVerdict::dead);
    EXPECT_EQ(*loadVerdictText(LoadVerdict::dead, silent),
              QStringLiteral("ни байта ни с одной цели, наша молчит до таймаута — душат"));

    auto fixedOnly = checker(fixed);
    const LoadProbe quiet = run(fixedOnly.runLoadProbe(LoadProbe::kOneMiB));
    EXPECT_FALSE(quiet.silent);
    EXPECT_EQ(LoadProbe::verdict(quiet, true, true), LoadVerdict::worksByProbe);
}

TEST_F(ProbeRequestsTest, RefusedTargetsAreListedByHostAndStartOneAfterAnother) {
    FakeStream refused;
    refused.status = 403;
    refused.body = "no";
    serve(QStringLiteral("/deny"), refused);
    auto probe = checker({url(QStringLiteral("/deny")), url(QStringLiteral("/deny"), QStringLiteral("localhost"))});
    const LoadProbe p = run(probe.runLoadProbe(LoadProbe::kOneMiB));
    EXPECT_EQ(p.error, QStringLiteral("127.0.0.1: HTTP 403; localhost: HTTP 403"));
    EXPECT_EQ(LoadProbe::verdict(p, true, false), LoadVerdict::retry);
    EXPECT_EQ(LoadProbe::verdict(p, true, true), LoadVerdict::worksByProbe);
    EXPECT_EQ(backend.requestCount(QStringLiteral("/deny")), 2);
}

TEST_F(ProbeRequestsTest, WinnerClosesTheSlowerTargetsAndSlowTargetsGetCompany) {
    FakeStream hang;
    hang.stallBeforeHeadMs = -1;
    serve(QStringLiteral("/hang"), hang);
    serve(QStringLiteral("/load"), paced(2 * 1024 * 1024, 1024 * 1024));
    auto probe = checker({url(QStringLiteral("/hang")), url(QStringLiteral("/load"))});
    const qint64 start = clock.monotonicMs();
    const LoadProbe p = run(probe.runLoadProbe(LoadProbe::kOneMiB));
    EXPECT_TRUE(p.ok);
    // The second target started 1.5 s in, while the first still hung.
    EXPECT_GE(clock.monotonicMs() - start, 1500 + 900);
    EXPECT_LT(clock.monotonicMs() - start, 3500);
    const int timersLeft = clock.pendingTimers();
    clock.advance(10'000);
    EXPECT_LE(clock.pendingTimers(), timersLeft) << "the hanging download was closed, not left to its limit";
}

TEST_F(ProbeRequestsTest, ConnectivityCheckTakesTheFirstPass) {
    backend.routeAsync("GET", QStringLiteral("/a/generate_204"), [this](const FakeRequest&, auto reply) {
        clock.schedule(300, [reply]() { reply(FakeResponse::text(204, {})); });
    });
    backend.serveGenerate204(fake::FakeBackend::Generate204::hang, QStringLiteral("/b/generate_204"));
    auto c = checker({});
    const qint64 start = clock.monotonicMs();
    const ConnectivityCheckResult r = run(c.check(6000));
    EXPECT_TRUE(r.ok);
    // The clock moves on while loopback answers travel, so a loaded machine adds some fake time.
    EXPECT_GE(r.ms, 300);
    EXPECT_LT(r.ms, 500);
    EXPECT_LT(clock.monotonicMs() - start, 500) << "the hanging request is closed, not awaited";
    clock.advance(20'000);
    EXPECT_TRUE(logs.isEmpty());
}

TEST_F(ProbeRequestsTest, ConnectivityCheckCountsStatusesInUrlOrder) {
    using G = fake::FakeBackend::Generate204;
    struct Case {
        G a;
        G b;
        bool ok;
    };
    for (const Case c : {Case{G::redirect, G::redirect, false}, Case{G::ok, G::redirect, true},
                         Case{G::redirect, G::noContent, true}}) {
        SCOPED_TRACE(static_cast<int>(c.a) * 10 + static_cast<int>(c.b));
        logs.clear();
        backend.serveGenerate204(c.a, QStringLiteral("/a/generate_204"));
        backend.serveGenerate204(c.b, QStringLiteral("/b/generate_204"));
        auto checking = checker({});
        EXPECT_EQ(run(checking.check(3000)).ok, c.ok);
        if (!c.ok) {
            EXPECT_EQ(logs, QStringList{QStringLiteral(
                                "туннель: generate_204 не прошёл (127.0.0.1: HTTP 302; localhost: HTTP 302)")});
        }
    }
}

TEST_F(ProbeRequestsTest, QuietChecksLogNothingAndHangsEndAtTheLimit) {
    backend.serveGenerate204(fake::FakeBackend::Generate204::hang, QStringLiteral("/a/generate_204"));
    backend.serveGenerate204(fake::FakeBackend::Generate204::hang, QStringLiteral("/b/generate_204"));
    auto c = checker({});
    const qint64 start = clock.monotonicMs();
    EXPECT_FALSE(run(c.check(stretchProbeTimeout(3000, false), [] { return true; })).ok);
    // Fake time moves on in steps while the sockets are set up and torn down, and a loaded machine
    // needs more steps for that; the limit itself never ends a check early, and both hanging
    // addresses wait out one limit together, not one after the other.
    const qint64 elapsed = clock.monotonicMs() - start;
    EXPECT_GE(elapsed, 3000);
    EXPECT_LT(elapsed, 4500);
    EXPECT_TRUE(logs.isEmpty());
}
