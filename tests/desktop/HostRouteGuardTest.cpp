// The host route guard: which addresses get a route, the exact route commands, and the record
// through failed adds, failed deletes, the older record form and malformed records, against the
// emulated route table.
#include "GuardTestSupport.h"

#include "desktop/HostRouteGuard.h"
#include "desktop/InstanceLocks.h"

using namespace vornak;
using standin::EmulatedRoute;
using standin::ToolFault;

namespace {

const QString kRecordName = QStringLiteral("host-routes.json");

NetworkAdapter wifi(std::string gateway = "192.168.1.1") {
    NetworkAdapter a;
    a.ifIndex = 12;
    a.friendlyName = "Wi-Fi";
    a.operUp = true;
    a.ipv4 = "192.168.1.20";
    a.gateway = std::move(gateway);
    return a;
}

EmulatedRoute hostRoute(const QString& ip, const QString& gateway = "192.168.1.1", qint64 index = 12) {
    return {ip, QStringLiteral("255.255.255.255"), gateway, 1, index};
}

// A lookup over a fixed table that answers after `delayMs` of clock time and notes every name.
struct FakeLookup {
    QHash<QString, QStringList> table;
    qint64 delayMs = 0;
    QStringList asked;
    int pending = 0;
    int mostPending = 0;

    HostLookup function() {
        return [this](QString host) -> QCoro::Task<QStringList> {
            asked << host;
            mostPending = std::max(mostPending, ++pending);
            if (delayMs > 0) co_await sleepFor(delayMs);
            --pending;
            co_return table.value(host);
        };
    }
};

class RouteGuardTest : public test::GuardTest {
protected:
    RouteGuardTest() { guard.setLookup(lookup.function()); }

    void add(QList<NodeEndpoint> endpoints, const QString& dns = QStringLiteral("198.51.100.1"),
             std::optional<NetworkAdapter> adapter = wifi()) {
        run(guard.addForNodes(std::move(adapter), dns, std::move(endpoints)));
    }

    FakeLookup lookup;
    HostRouteGuard guard;
};

}  // namespace

TEST(HostRouteAddressTest, PublicIpv4Table) {
    const std::pair<const char*, bool> cases[] = {
        {"8.8.8.8", true},           {"1.0.0.1", true},          {"223.255.255.255", true},
        {"0.1.2.3", false},          {"10.1.2.3", false},        {"127.0.0.1", false},
        {"172.15.255.255", true},    {"172.16.0.1", false},      {"172.31.255.255", false},
        {"172.32.0.1", true},        {"192.168.0.1", false},     {"192.169.0.1", true},
        {"169.254.10.1", false},     {"169.253.0.1", true},      {"198.18.0.1", false},
        {"198.19.255.255", false},   {"198.20.0.1", true},       {"100.63.255.255", true},
        {"100.64.0.1", false},       {"100.127.255.255", false}, {"100.128.0.1", true},
        {"224.0.0.1", false},        {"255.255.255.255", false}, {"2001:db8::1", false},
        {"::ffff:8.8.8.8", false},   {"example.com", false},     {"8.8.8", false},
        {"8.8.8.8.8", false},        {"08.8.8.8", false},        {"256.1.1.1", false},
        {"-8.8.8.8", false},         {" 8.8.8.8", false},        {"8.8.8.8\n", false},
        {"+8.8.8.8", false},         {"", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(isPublicIpv4(QString::fromUtf8(text)), expected) << text;
}

TEST(HostRouteAddressTest, RouteArgumentsNarrowTheDeleteOnlyWhenKnown) {
    EXPECT_EQ(routeAddArguments({"8.8.8.8", "192.168.1.1", 12}),
              (QStringList{"add", "8.8.8.8", "mask", "255.255.255.255", "192.168.1.1", "metric", "1", "if", "12"}));
    EXPECT_EQ(routeDeleteArguments({"8.8.8.8", "192.168.1.1", 12}),
              (QStringList{"delete", "8.8.8.8", "mask", "255.255.255.255", "192.168.1.1", "if", "12"}));
    EXPECT_EQ(routeDeleteArguments({"8.8.8.8", "192.168.1.1", 0}),
              (QStringList{"delete", "8.8.8.8", "mask", "255.255.255.255", "192.168.1.1"}));
    EXPECT_EQ(routeDeleteArguments({"8.8.8.8", "", 12}), (QStringList{"delete", "8.8.8.8", "mask", "255.255.255.255"}));
}

TEST(HostRouteAddressTest, NodeAddressesArePublicFirstFourPerNameAndEachPairOnce) {
    FakeLookup lookup;
    lookup.table = {
        {"a.example", {"93.184.216.34"}},
        {"b.example", {"93.184.216.34"}},
        {"six.example", {"10.0.0.1", "1.1.1.1", "1.1.1.2", "1.1.1.3", "1.1.1.4", "1.1.1.5"}},
    };
    const QList<NodeEndpoint> endpoints{
        {"10.0.0.5", 443},   {"2001:db8::7", 443}, {"9.9.9.9", 443},   {" a.example ", 443}, {"b.example", 443},
        {"a.example", 8443}, {"", 443},            {"six.example", 80}, {"dead.example", 443}, {"9.9.9.9", 443},
    };
    const QList<NodeAddress> resolved = test::runTask(resolveNodeAddresses(endpoints, lookup.function()));
    EXPECT_EQ(resolved, (QList<NodeAddress>{{"9.9.9.9", 443},
                                            {"93.184.216.34", 443},
                                            {"93.184.216.34", 8443},
                                            {"1.1.1.1", 80},
                                            {"1.1.1.2", 80},
                                            {"1.1.1.3", 80}}));
    EXPECT_EQ(lookup.asked, (QStringList{"a.example", "b.example", "six.example", "dead.example"}))
        << "each name once, in order of first appearance";
}

TEST(HostRouteAddressTest, NamesAreLookedUpAtTheSameTime) {
    test::FakeClockFixture clockFixture;
    FakeLookup lookup;
    lookup.delayMs = 2000;
    lookup.table = {{"a.example", {"8.8.8.8"}}, {"b.example", {"8.8.4.4"}}, {"c.example", {"1.1.1.1"}}};
    auto resolving =
        resolveNodeAddresses({{"a.example", 443}, {"b.example", 443}, {"c.example", 443}}, lookup.function());
    clockFixture.clock.advance(2000);
    ASSERT_TRUE(resolving.isReady()) << "three lookups of 2 s end together";
    EXPECT_EQ(lookup.mostPending, 3);
}

TEST(HostRouteAddressTest, TheDefaultLookupAsksTheSystemForIpv4Only) {
    EXPECT_EQ(test::runTask(resolveHostQuick(QStringLiteral("127.0.0.1"))), QStringList{"127.0.0.1"});
    EXPECT_TRUE(test::runTask(resolveHostQuick(QStringLiteral("::1"))).isEmpty());
    EXPECT_TRUE(test::runTask(resolveHostQuick(QStringLiteral("no-such-host.invalid"))).isEmpty());
}

TEST_F(RouteGuardTest, AddRecordsFirstThenDeletesAndAddsEachRoute) {
    lookup.table = {{"node.example", {"93.184.216.34"}}};
    std::optional<QByteArray> recordAtFirstCall;
    runner.setAsyncFallback([this, &recordAtFirstCall](ProcessRequest request) {
        if (!recordAtFirstCall) recordAtFirstCall = record(kRecordName);
        return windows.run(std::move(request));
    });
    add({{"node.example", 443}}, "8.8.8.8");
    EXPECT_EQ(recordAtFirstCall,
              R"({"routes":[],"pending":[{"ip":"93.184.216.34","gw":"192.168.1.1","if":12},{"ip":"8.8.8.8","gw":"192.168.1.1","if":12}]})")
        << "every planned route is recorded before the first command";
    EXPECT_EQ(runner.commandLines(),
              (QStringList{test::kRoute + " delete 93.184.216.34 mask 255.255.255.255 192.168.1.1 if 12",
                           test::kRoute + " add 93.184.216.34 mask 255.255.255.255 192.168.1.1 metric 1 if 12",
                           test::kRoute + " delete 8.8.8.8 mask 255.255.255.255 192.168.1.1 if 12",
                           test::kRoute + " add 8.8.8.8 mask 255.255.255.255 192.168.1.1 metric 1 if 12"}));
    for (const ProcessRequest& call : runner.calls()) EXPECT_EQ(call.timeoutMs, 5000);
    EXPECT_EQ(record(kRecordName),
              R"({"routes":[{"ip":"93.184.216.34","gw":"192.168.1.1","if":12},{"ip":"8.8.8.8","gw":"192.168.1.1","if":12}]})");
    EXPECT_EQ(windows.state.routes, (std::vector<EmulatedRoute>{hostRoute("93.184.216.34"), hostRoute("8.8.8.8")}));
    EXPECT_EQ(guard.nodeEndpoints(), (QList<NodeAddress>{{"93.184.216.34", 443}}));
    EXPECT_EQ(log(), QStringList{"Windows: /32-маршруты через 192.168.1.1 на «Wi-Fi»#12: 2 из 2 (нод 1, DNS 8.8.8.8)"});

    run(guard.removeAll());
    EXPECT_TRUE(windows.state.routes.empty());
    EXPECT_FALSE(hasRecord(kRecordName));
    EXPECT_EQ(log().last(), "Windows: сняты /32-маршруты: 2 из 2");
}

TEST_F(RouteGuardTest, TheDnsAddressGetsARouteOnlyWhenPublic) {
    struct Case {
        QString node;
        QString dns;
        QStringList routed;
        QString line;
    };
    const Case cases[] = {
        {"10.0.0.5", "8.8.8.8", {"8.8.8.8"}, "Windows: /32-маршруты через 192.168.1.1 на «Wi-Fi»#12: 1 из 1 (нод 0, DNS 8.8.8.8)"},
        {"9.9.9.9", "10.10.0.1", {"9.9.9.9"}, "Windows: /32-маршруты через 192.168.1.1 на «Wi-Fi»#12: 1 из 1 (нод 1, DNS 10.10.0.1)"},
        {"9.9.9.9", "9.9.9.9", {"9.9.9.9"}, "Windows: /32-маршруты через 192.168.1.1 на «Wi-Fi»#12: 1 из 1 (нод 1, DNS 9.9.9.9)"},
        {"10.0.0.5", "10.10.0.1", {}, "Windows: /32-маршруты к нодам не ставим — адресов нет"},
    };
    for (const auto& c : cases) {
        clearLog();
        add({{c.node, 443}}, c.dns);
        QStringList routed;
        for (const EmulatedRoute& r : windows.state.routes) routed << r.ip;
        EXPECT_EQ(routed, c.routed) << c.node.toStdString() << " " << c.dns.toStdString();
        EXPECT_EQ(log().last(), c.line);
        run(guard.removeAll());
    }
}

TEST_F(RouteGuardTest, TwoPortsToOneAddressGetOneRouteButCountAsTwoNodes) {
    lookup.table = {{"a.example", {"93.184.216.34"}}, {"b.example", {"93.184.216.34"}}};
    add({{"a.example", 443}, {"b.example", 443}, {"a.example", 8443}});
    EXPECT_EQ(windows.state.routes, (std::vector<EmulatedRoute>{hostRoute("93.184.216.34"), hostRoute("198.51.100.1")}));
    EXPECT_EQ(guard.nodeEndpoints(), (QList<NodeAddress>{{"93.184.216.34", 443}, {"93.184.216.34", 8443}}));
    EXPECT_EQ(log().last(),
              "Windows: /32-маршруты через 192.168.1.1 на «Wi-Fi»#12: 2 из 2 (нод 2, DNS 198.51.100.1)");
}

TEST_F(RouteGuardTest, WithoutAGatewayNothingIsAddedButTheEndpointsAreKept) {
    for (const std::optional<NetworkAdapter>& adapter : {std::optional<NetworkAdapter>(), std::optional(wifi(""))}) {
        clearLog();
        add({{"9.9.9.9", 443}, {"1.1.1.1", 53}, {"8.8.8.8", 443}}, "8.8.8.8", adapter);
        EXPECT_TRUE(runner.calls().empty());
        EXPECT_FALSE(hasRecord(kRecordName));
        EXPECT_EQ(guard.nodeEndpoints(), (QList<NodeAddress>{{"9.9.9.9", 443}, {"1.1.1.1", 53}}));
        EXPECT_EQ(log(), QStringList{"Windows: /32-маршруты к нодам не ставим — шлюз адаптера не известен"});
    }
}

TEST_F(RouteGuardTest, RoutesThatDidNotGoInAreNamedAndLeftOutOfTheRecord) {
    struct Case {
        QSet<QString> refused;
        ToolFault fault;
        QString record;
        QString line;
    };
    const QString prefix = QStringLiteral("Windows: /32-маршруты через 192.168.1.1 на «Wi-Fi»#12: ");
    const Case cases[] = {
        {{"9.9.9.9"}, ToolFault::none, R"({"routes":[{"ip":"1.1.1.1","gw":"192.168.1.1","if":12}]})",
         prefix + "1 из 2 (нод 2, DNS 10.0.0.1) — не встали: 9.9.9.9"},
        {{}, ToolFault::hang, QString(), prefix + "0 из 2 (нод 2, DNS 10.0.0.1) — не встали: 9.9.9.9, 1.1.1.1"},
        {{}, ToolFault::fail, QString(), prefix + "0 из 2 (нод 2, DNS 10.0.0.1) — не встали: 9.9.9.9, 1.1.1.1"},
    };
    for (const auto& c : cases) {
        clearLog();
        QFile::remove(recordPath(kRecordName));
        windows.state = {};
        windows.state.refusedAdds = c.refused;
        windows.state.routeFault = c.fault;
        add({{"9.9.9.9", 443}, {"1.1.1.1", 443}}, "10.0.0.1");
        EXPECT_EQ(QString::fromUtf8(record(kRecordName)), c.record);
        EXPECT_EQ(log().last(), c.line);
    }
}

TEST_F(RouteGuardTest, WithoutTheToolsNothingChangesAndTheFailureIsLogged) {
    setSystemToolFolder(QString());  // Linux has no system folder
    add({{"9.9.9.9", 443}}, "10.0.0.1");
    EXPECT_TRUE(runner.calls().empty());
    EXPECT_FALSE(hasRecord(kRecordName));
    EXPECT_EQ(log(), QStringList{"Windows: /32-маршруты через 192.168.1.1 на «Wi-Fi»#12: 0 из 1 (нод 1, DNS "
                                 "10.0.0.1) — не встали: 9.9.9.9"});
}

// A route whose delete failed may still be in force: it stays recorded next to the new routes
// until a delete succeeds, and a removal keeps only its failures.
TEST_F(RouteGuardTest, LeftoverRoutesStayRecordedUntilTheirDeleteSucceeds) {
    add({{"9.9.9.9", 443}}, "10.0.0.1");
    windows.state.refusedDeletes = {"9.9.9.9"};
    add({{"1.1.1.1", 443}}, "10.0.0.1", wifi("10.1.1.1"));
    EXPECT_EQ(record(kRecordName),
              R"({"routes":[{"ip":"9.9.9.9","gw":"192.168.1.1","if":12},{"ip":"1.1.1.1","gw":"10.1.1.1","if":12}]})");
    EXPECT_EQ(log()[1], "Windows: сняты /32-маршруты: 0 из 1");

    // A new route equal to a leftover one is recorded once.
    add({{"9.9.9.9", 443}, {"1.1.1.1", 443}}, "10.0.0.1");
    EXPECT_EQ(log()[3], "Windows: сняты /32-маршруты: 1 из 2");
    EXPECT_EQ(record(kRecordName),
              R"({"routes":[{"ip":"9.9.9.9","gw":"192.168.1.1","if":12},{"ip":"1.1.1.1","gw":"192.168.1.1","if":12}]})");

    run(guard.removeAll());
    EXPECT_EQ(record(kRecordName), R"({"routes":[{"ip":"9.9.9.9","gw":"192.168.1.1","if":12}]})");
    windows.state.refusedDeletes.clear();
    run(guard.removeAll());
    EXPECT_FALSE(hasRecord(kRecordName));
    EXPECT_TRUE(windows.state.routes.empty());
}

// The run ended between the record and the last add: the planned routes are removed, and one
// whose add never ran (its delete fails) is not kept, or no removal could ever clear the record.
TEST_F(RouteGuardTest, ACrashBetweenTheRecordAndTheAddsLeavesNoRecordBehind) {
    writeRecord(kRecordName, R"({"routes":[{"ip":"8.8.4.4","gw":"192.168.1.1","if":12}],)"
                             R"("pending":[{"ip":"9.9.9.9","gw":"192.168.1.1","if":12},{"ip":"1.1.1.1","gw":"192.168.1.1","if":12}]})");
    windows.state.routes = {hostRoute("8.8.4.4"), hostRoute("9.9.9.9")};  // the second add never ran
    windows.state.refusedDeletes = {"8.8.4.4"};  // an added route whose delete fails stays recorded
    run(guard.removeAll());
    EXPECT_EQ(windows.state.routes, std::vector<EmulatedRoute>{hostRoute("8.8.4.4")});
    EXPECT_EQ(record(kRecordName), R"({"routes":[{"ip":"8.8.4.4","gw":"192.168.1.1","if":12}]})");
    EXPECT_EQ(log(), QStringList{"Windows: сняты /32-маршруты: 2 из 3"});
}

// A failed delete forgets a route only when the route table shows it absent: a time limit or a
// refused access leaves it in force, whether the record lists it as added or only as planned (a
// run that ended between its add and the record's update).
TEST_F(RouteGuardTest, AFailedDeleteKeepsTheRouteUnlessTheTableShowsItAbsent) {
    struct Case {
        const char* what;
        const char* section;
        bool inTable;
        ToolFault fault;
        bool refused;
        QString record;
    };
    const QString kept = R"({"routes":[{"ip":"9.9.9.9","gw":"192.168.1.1","if":12}]})";
    const QString keptPlanned = R"({"routes":[],"pending":[{"ip":"9.9.9.9","gw":"192.168.1.1","if":12}]})";
    const Case cases[] = {
        {"added, access denied", "routes", true, ToolFault::none, true, kept},
        {"added, time limit", "routes", true, ToolFault::hang, false, kept},
        {"added, tool fails", "routes", true, ToolFault::fail, false, kept},
        {"added, already gone", "routes", false, ToolFault::none, false, QString()},
        {"planned, in force, access denied", "pending", true, ToolFault::none, true, kept},
        {"planned, table unreadable", "pending", true, ToolFault::fail, false, keptPlanned},
        {"planned, never added", "pending", false, ToolFault::none, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray route = R"({"ip":"9.9.9.9","gw":"192.168.1.1","if":12})";
        const bool added = QByteArray(c.section) == "routes";
        writeRecord(kRecordName, added ? R"({"routes":[)" + route + "]}" : R"({"routes":[],"pending":[)" + route + "]}");
        windows.state = {};
        if (c.inTable) windows.state.routes = {hostRoute("9.9.9.9")};
        windows.state.routeFault = c.fault;
        if (c.refused) windows.state.refusedDeletes = {"9.9.9.9"};
        run(guard.removeAll());
        EXPECT_EQ(QString::fromUtf8(record(kRecordName)), c.record);
        EXPECT_EQ(windows.state.routes.size(), c.inTable ? 1u : 0u);
    }
}

// While the deletes run the record still says which routes are in force: a run that ends there
// leaves nothing that a later removal would take for a never-added route.
TEST_F(RouteGuardTest, TheRecordKeepsTheRoutesInForceWhileTheirDeletesRun) {
    add({{"9.9.9.9", 443}}, "10.0.0.1");
    const QByteArray before = record(kRecordName);
    std::optional<QByteArray> recordDuringDelete;
    runner.setAsyncFallback([this, &recordDuringDelete](ProcessRequest request) {
        if (!recordDuringDelete) recordDuringDelete = record(kRecordName);
        return windows.run(std::move(request));
    });
    run(guard.removeAll());
    EXPECT_EQ(recordDuringDelete, before);
    EXPECT_FALSE(hasRecord(kRecordName));
}

TEST_F(RouteGuardTest, TheOlderRecordFormIsDeletedWithoutGatewayAndIndex) {
    writeRecord(kRecordName, R"({"ips":[" 8.8.4.4 ","9.9.9.9"]})");
    windows.state.routes = {hostRoute("8.8.4.4"), hostRoute("9.9.9.9", "10.1.1.1", 7)};
    run(guard.removeAll());
    EXPECT_EQ(runner.commandLines(), (QStringList{test::kRoute + " delete 8.8.4.4 mask 255.255.255.255",
                                                  test::kRoute + " delete 9.9.9.9 mask 255.255.255.255"}));
    EXPECT_TRUE(windows.state.routes.empty());
    EXPECT_FALSE(hasRecord(kRecordName));
}

// The record ends up on an elevated command line: only well-formed entries are used.
TEST_F(RouteGuardTest, MalformedRecordEntriesAreSkippedWithALineAndNeverRun) {
    writeRecord(kRecordName, R"({"routes":[)"
                             R"({"ip":"-p 8.8.8.8"},)"
                             R"({"ip":"8.8.8.8","gw":"192.168.1.1 delete"},)"
                             R"({"ip":"8.8.8.8","gw":"192.168.1.1","if":-1},)"
                             R"({"ip":"8.8.8.8","gw":"192.168.1.1","if":1.5},)"
                             R"({"ip":"10.0.0.1","gw":"192.168.1.1","if":3},)"
                             R"("1.1.1.1",)"
                             R"({"ip":" 9.9.9.9 ","gw":" 192.168.1.1 ","if":12}]})");
    windows.state.routes = {hostRoute("9.9.9.9")};
    run(guard.removeAll());
    EXPECT_EQ(runner.commandLines(),
              QStringList{test::kRoute + " delete 9.9.9.9 mask 255.255.255.255 192.168.1.1 if 12"});
    const QStringList lines = log();
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], R"(Windows: host-routes.json — запись пропущена (not a public IPv4 address): {"ip":"-p 8.8.8.8"})");
    EXPECT_EQ(lines[2],
              R"(Windows: host-routes.json — запись пропущена (interface index is not a non-negative integer): )"
              R"({"ip":"8.8.8.8","gw":"192.168.1.1","if":-1})");
    EXPECT_EQ(lines[6], "Windows: сняты /32-маршруты: 1 из 1");

    writeRecord(kRecordName, R"({"ips":["-f","8.8.8.8"]})");
    EXPECT_EQ(HostRouteGuard::readSaved(), (QList<HostRoute>{{"8.8.8.8", "", 0}}));
}

TEST_F(RouteGuardTest, RemovalsThatComeWhileOneRunsShareIt) {
    add({{"9.9.9.9", 443}}, "10.0.0.1");
    windows.state.delayMs = 1000;
    windows.state.calls.clear();
    auto first = guard.removeAll();
    auto second = guard.removeAll();
    run(std::move(first));
    ASSERT_TRUE(second.isReady());
    EXPECT_EQ(windows.state.calls, QStringList{"route.exe delete 9.9.9.9 mask 255.255.255.255 192.168.1.1 if 12"});
}

TEST_F(RouteGuardTest, AddWaitsWhileACleanupRunHoldsItsLock) {
    locks::AcquireResult result = locks::AcquireResult::Failed;
    auto cleanupRun = locks::tryAcquire(locks::kNetworkCleanupName, &result);
    ASSERT_TRUE(cleanupRun);
    auto adding = guard.addForNodes(wifi(), QStringLiteral("8.8.8.8"), {});
    test::settle(150);
    EXPECT_FALSE(adding.isReady());
    EXPECT_TRUE(runner.calls().empty()) << "nothing recorded or changed while the clean-up runs";
    cleanupRun.reset();
    ASSERT_TRUE(test::spinUntil([&] { return adding.isReady(); }));
    EXPECT_EQ(windows.state.routes, std::vector<EmulatedRoute>{hostRoute("8.8.8.8")});
}
