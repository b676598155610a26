// The reporter's own two reports over TLS to the fake backend: the API endpoints' events drained
// from the endpoint manager, and the entries of a latency sweep with their measured delays.
#include "backend/AccountFixture.h"
#include "common/FakeClock.h"
#include "connect/BackendProbeReporter.h"
#include "connect/NetworkContext.h"
#include "servers/EntryLabels.h"
#include "servers/ThrottledEntriesStore.h"
#include "support/StoredOutbound.h"

using namespace vornak;

namespace {

class BackendProbeReporterTest : public test::AccountFixture {
protected:
    BackendProbeReporterTest() {
        backend.routeApi("POST", QStringLiteral("/me/probes"), [this](const fake::FakeRequest&) {
            return fake::FakeResponse::json(probeStatus, Json{{"ok", probeStatus == 200}});
        });
        context.kind = NetworkKind::wired;
        context.mode = NetworkMode::open;
    }

    qint64 add(const char* tag, qint64 delay, const QString& label = QString()) {
        const QString name = QString::fromLatin1(tag);
        return test::finish(db->coreConfigDao().insert(test::outboundEntry(
                                name, test::vlessOutbound(tag, "1.1.1.1", 443), subId, delay, label)))
            .valueOr(0);
    }
    QList<Json> bodies() const {
        QList<Json> out;
        for (const auto& r : requestsTo(QStringLiteral("/me/probes"))) out << *r.json();
        return out;
    }
    void run(QCoro::Task<>&& task) { EXPECT_TRUE(test::spinUntil([&task] { return task.isReady(); }, 10000)); }

    FakeClock clock;
    FakeClock::Scope clockScope{clock};
    NetworkContext context;
    ThrottledEntriesStore throttled{&prefs};
    const qint64 subId = 7;
    int probeStatus = 200;
    BackendProbeReporter probes{{.context = &context,
                                 .interfaceNames = {},
                                 .post = [this](Json body) -> QCoro::Task<> {
                                     auto posting = api->postWithRetry(QStringLiteral("/me/probes"), std::move(body));
                                     co_await posting;
                                 },
                                 .signedIn = [this] { return api->isSignedIn(); },
                                 .entryReport = {},
                                 .endpoints = manager.get(),
                                 .database = db.get(),
                                 .throttled = &throttled,
                                 .locked = &lockedServers,
                                 .prefs = &prefs}};
};

}  // namespace

TEST_F(BackendProbeReporterTest, EndpointEventsAreDrainedOnlyWhileSignedIn) {
    manager->queueReport(Json{{"endpoint", "https://a.test"}, {"kind", "direct"}, {"ok", true}});
    manager->queueReport(Json{{"endpoint", "https://b.test"}, {"kind", "cdn"}, {"ok", false}});
    manager->queueReport(Json{{"endpoint", "https://c.test"}, {"kind", "mirror"}, {"ok", false}, {"error", "tls"}});
    run(probes.reportEndpointEvents());
    EXPECT_TRUE(bodies().isEmpty());

    ASSERT_TRUE(signIn());
    run(probes.reportEndpointEvents());
    ASSERT_EQ(bodies().size(), 1) << "the events stayed queued while signed out";
    EXPECT_EQ(bodies()[0].dump(),
              R"({"net_type":"ethernet","net_mode":"open","results":[)"
              R"({"tag":"api:https://a.test","kind":"direct","event":"probe","ok":true,"method":"GET"},)"
              R"({"tag":"api:https://b.test","kind":"cdn","event":"probe","ok":false,"method":"GET","err":"error"},)"
              R"({"tag":"api:https://c.test","kind":"mirror","event":"probe","ok":false,"method":"GET","err":"tls"}]})");

    // An empty queue sends nothing; events of a failed post are not put back.
    run(probes.reportEndpointEvents());
    EXPECT_EQ(bodies().size(), 1);
    probeStatus = 503;
    manager->queueReport(Json{{"endpoint", "https://d.test"}, {"kind", "direct"}, {"ok", true}});
    run(probes.reportEndpointEvents());
    EXPECT_EQ(bodies().size(), 2);
    EXPECT_TRUE(manager->drainReports().isEmpty());
}

TEST_F(BackendProbeReporterTest, EntryReportTakesMeasuredAndFailedEntriesAtMostEveryFiveMinutes) {
    ASSERT_TRUE(signIn());
    add("fast", 350);
    add("slow-ok", 8999);
    add("nine-five", 9500);     // no longer counted as working, not yet as failing
    add("no-answer", 9000);
    add("unmeasured", 0);
    add("error", 10500);
    add("timeout", 12000);
    add("limited", 350, QStringLiteral("DE ") + limitMarker());
    add("unlocked", 12000);
    add("throttled-ok", 400);
    add("throttled-bad", 11000);
    lockedServers.markRecentlyUnlocked({LockedServer{.tag = QStringLiteral("unlocked")}});
    lockedServers.markRecentlyUnlocked({});
    throttled.markThrottled(QStringLiteral("throttled-ok"));
    throttled.markThrottled(QStringLiteral("throttled-bad"));
    ASSERT_TRUE(prefs.write(prefkeys::vnLastPingSweepAt, clock.nowUtc()));

    // Signed in with a subscription id of 0 nothing is read.
    run(probes.reportEntryProbes(0));
    EXPECT_TRUE(bodies().isEmpty());

    probeStatus = 500;
    run(probes.reportEntryProbes(subId));
    ASSERT_EQ(bodies().size(), 1);
    EXPECT_EQ(bodies()[0].dump(),
              R"({"net_type":"ethernet","net_mode":"open","results":[)"
              R"({"tag":"fast","transport":"raw","event":"probe","ok":true,"latency_ms":350,"method":"GET"},)"
              R"({"tag":"slow-ok","transport":"raw","event":"probe","ok":true,"latency_ms":8999,"method":"GET"},)"
              R"({"tag":"error","transport":"raw","event":"probe","ok":false,"method":"GET","err":"error"},)"
              R"({"tag":"timeout","transport":"raw","event":"probe","ok":false,"method":"GET","err":"timeout"},)"
              R"({"tag":"throttled-ok","transport":"raw","event":"probe","ok":true,"latency_ms":400,"method":"GET","throttled":true},)"
              R"({"tag":"throttled-bad","transport":"raw","event":"probe","ok":false,"method":"GET","err":"timeout"}]})");

    // The failed post still counts: four minutes on nothing goes, six minutes on it does.
    clock.advance(4 * 60'000);
    run(probes.reportEntryProbes(subId));
    EXPECT_EQ(bodies().size(), 1);
    clock.advance(60'000);
    run(probes.reportEntryProbes(subId));
    EXPECT_EQ(bodies().size(), 2) << "five minutes after the last one";

    // Nothing to say: no post, and the limit is not restarted.
    ASSERT_TRUE(test::finish(db->execute(QStringLiteral(R"(DELETE FROM "core_config";)"))));
    add("quiet", 0);
    clock.advance(6 * 60'000);
    run(probes.reportEntryProbes(subId));
    EXPECT_EQ(bodies().size(), 2);
    add("back", 120);
    run(probes.reportEntryProbes(subId));
    EXPECT_EQ(bodies().size(), 3);

    // Signed out, nothing is sent.
    clock.advance(6 * 60'000);
    test::runTask(api->resetSession());
    run(probes.reportEntryProbes(subId));
    EXPECT_EQ(bodies().size(), 3);
}
