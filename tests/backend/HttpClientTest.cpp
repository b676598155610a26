/*
 * Runs the HTTP client against a local TLS server and judges an exchange from both ends: the
 * outcome the caller gets and the connections, bytes and requests the server recorded. Tests set
 * the server's behaviour first, then send and wait for the task. Some build a client straight from
 * options. Others go through the endpoint factories, which take pins and timeouts from the
 * installed build configuration and the endpoint manager, so the configuration is installed before
 * the manager is created. Between them they cover certificate checks, timeouts, the sorting of
 * failures into kinds, and what may travel in a request.
 */
#include "backend/ApiEndpointManager.h"
#include "backend/CertificatePinning.h"
#include "backend/EndpointClients.h"
#include "backend/HttpClient.h"
#include "BackendTestSupport.h"

#include <gtest/gtest.h>

using namespace vornak;
using fake::FakeBackend;
using fake::FakeBehaviour;

namespace {

// Everything but the path keeps its default. The POST test changes the method on top of this, and
// the download test passes a whole URL as the path.
HttpRequest get(const QString& path) {
    HttpRequest r;
    r.path = path;
    return r;
}

}  // namespace

class HttpClientTest : public ::testing::Test {
protected:
    // Server and environment are new for each test, so the counts of connections and requests
    // start at zero.
    HttpClientTest() : backend(test::sharedPki()) { EXPECT_TRUE(backend.start()); }

    // The pins and the hosts they apply to are separate options: the server's pin is always given,
    // and a test decides through the host set whether it is checked. The timeouts are fixed values
    // here, with no hook.
    std::shared_ptr<HttpClient> client(QSet<QString> pinnedHosts, qint64 connectMs = 5000, qint64 receiveMs = 5000) {
        HttpClientOptions o;
        o.baseUrl = backend.origin() + QStringLiteral("/api/v1");
        o.pins = {backend.pin()};
        o.pinnedHosts = std::move(pinnedHosts);
        o.connectTimeoutMs = connectMs;
        o.receiveTimeoutMs = receiveMs;
        return std::make_shared<HttpClient>(std::move(o));
    }

    test::BackendEnv env;
    FakeBackend backend;
};

TEST_F(HttpClientTest, PinnedServerAnswers) {
    auto c = client({QStringLiteral("127.0.0.1")});
    const HttpOutcome out = test::finish(c->send(get(QStringLiteral("/health"))));
    ASSERT_TRUE(out) << out.error().description.toStdString();
    EXPECT_EQ(out->status, 200);
    EXPECT_EQ(out->body, QByteArray(R"({"ok":true})"));
    ASSERT_EQ(backend.requests().size(), 1);
    // The path is appended to the base URL's own path, so /api/v1 has to survive the joining.
    EXPECT_EQ(backend.requests()[0].target, QStringLiteral("/api/v1/health"));
    // The content type goes out even on a GET without a body.
    EXPECT_EQ(backend.requests()[0].header("Content-Type"), QByteArray("application/json"));
}

TEST_F(HttpClientTest, WrongPinIsRefusedBeforeAnyRequestByte) {
    // This certificate still passes chain verification, as the test with an unpinned host shows,
    // so the pin alone is what refuses it here.
    backend.setBehaviour(FakeBehaviour::wrongPin);
    auto c = client({QStringLiteral("127.0.0.1")});
    HttpRequest post = get(QStringLiteral("/session"));
    post.method = "POST";
    post.body = QByteArray(R"({"secret":"do not send"})");
    const HttpOutcome out = test::finish(c->send(post));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind, TransportErrorKind::badCertificate);
    EXPECT_EQ(out.error().description, QStringLiteral("VORNAK: SPKI-пин 127.0.0.1 не совпал — соединение разорвано"));
    // The exchange ended during the handshake, so there is no HTTP answer to hand on.
    EXPECT_FALSE(out.error().answer);
    test::spinUntil([] { return false; }, 300);  // give late bytes the chance to arrive
    // One connection means that the mismatch was not retried. The handshake did take place, but no
    // byte of the request, and so no secret, followed it.
    EXPECT_EQ(backend.tcpConnections(), 1);
    EXPECT_EQ(backend.applicationBytesReceived(), 0);
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(HttpClientTest, HostOutsideThePinnedSetPassesWithChainVerificationAlone) {
    backend.setBehaviour(FakeBehaviour::wrongPin);
    auto c = client({QStringLiteral("api.vornak.test")});
    const HttpOutcome out = test::finish(c->send(get(QStringLiteral("/health"))));
    ASSERT_TRUE(out) << out.error().description.toStdString();
    EXPECT_EQ(out->status, 200);
}

TEST_F(HttpClientTest, UntrustedChainFailsForPinnedAndUnpinnedHostsAlike) {
    backend.setBehaviour(FakeBehaviour::untrusted);
    // The first name is the host in use, the second is not. Both must fail, because a pin is
    // checked on top of the chain and leaving a host unpinned does not relax the chain check.
    for (const QString& pinned : {QStringLiteral("127.0.0.1"), QStringLiteral("api.vornak.test")}) {
        auto c = client({pinned});
        const HttpOutcome out = test::finish(c->send(get(QStringLiteral("/health"))));
        ASSERT_FALSE(out) << pinned.toStdString();
        EXPECT_EQ(out.error().kind, TransportErrorKind::badCertificate) << pinned.toStdString();
        EXPECT_FALSE(out.error().answer);
    }
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(HttpClientTest, ServerErrorsRefusalsAndClosing) {
    // A 503 is a failure that still carries its answer, so a caller can read status and body. The
    // 404 further down counts as a successful exchange, and the caller has to look at the status
    // itself.
    backend.setBehaviour(FakeBehaviour::serverError);
    auto c = client({QStringLiteral("127.0.0.1")});
    HttpOutcome out = test::finish(c->send(get(QStringLiteral("/session"))));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind, TransportErrorKind::badResponse);
    // Guards the two reads of the answer below.
    ASSERT_TRUE(out.error().answer);
    EXPECT_EQ(out.error().answer->status, 503);
    EXPECT_EQ(out.error().answer->body, QByteArray(R"({"error":"unavailable"})"));

    backend.setBehaviour(FakeBehaviour::good);
    out = test::finish(c->send(get(QStringLiteral("/nothing-here"))));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->status, 404);

    backend.setBehaviour(FakeBehaviour::refuse);
    // A new client has no earlier connection to reuse, so it has to connect and meets the refusal.
    auto fresh = client({QStringLiteral("127.0.0.1")});
    out = test::finish(fresh->send(get(QStringLiteral("/health"))));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind, TransportErrorKind::connectionError);

    // Closing a client ends its running requests; later requests are refused at once.
    backend.setBehaviour(FakeBehaviour::stall);
    auto running = c->send(get(QStringLiteral("/health")));
    // The 503 and the 404 left two recorded requests and the refused connection none, so the third
    // is the stalled one. Closing before it arrived would not test a running request.
    ASSERT_TRUE(test::spinUntil([&] { return backend.requests().size() >= 3; }));
    c->close();
    out = test::finish(std::move(running));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind, TransportErrorKind::cancel);
    // The closed client stays closed: a later request ends with the same kind as the one that was
    // interrupted.
    out = test::finish(c->send(get(QStringLiteral("/health"))));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind, TransportErrorKind::cancel);
}

TEST_F(HttpClientTest, ConnectDeadlineAndReceiveTimeoutRunOnTheAppClock) {
    test::FakeClockFixture clock;
    struct Case {
        const char* name;
        FakeBehaviour behaviour;
        // Handed to the client through the hook, which is asked for the connect limit in place of
        // a fixed value.
        qint64 hookMs;  // per-request connect deadline
        TransportErrorKind kind;
        qint64 expectedMs;
    } cases[] = {
        {"hang before TLS", FakeBehaviour::hang, 8000, TransportErrorKind::connectionTimeout, 8000},
        {"hang through the tunnel", FakeBehaviour::hang, 15000, TransportErrorKind::connectionTimeout, 15000},
        {"no answer after the request", FakeBehaviour::stall, 8000, TransportErrorKind::receiveTimeout, 20000},
    };
    for (const auto& c : cases) {
        backend.setBehaviour(c.behaviour);
        HttpClientOptions o;
        o.baseUrl = backend.origin() + QStringLiteral("/api/v1");
        // Longer than both connect deadlines used with the hanging server, so an end at 8 or 15 s
        // can't come from the receive limit. In the stalled case the connection succeeds, the 8 s
        // no longer count, and the 20 s decide.
        o.receiveTimeoutMs = 20000;
        // Copied so that the hook holds the number itself and not a reference to the case.
        const qint64 hook = c.hookMs;
        o.connectTimeoutHook = [hook] { return hook; };
        HttpClient http(std::move(o));
        const qint64 start = clock.clock.monotonicMs();
        auto task = http.send(get(QStringLiteral("/health")));
        ASSERT_TRUE(test::pumpWithClock(task, clock.clock, 50)) << c.name;
        const qint64 elapsed = clock.clock.monotonicMs() - start;
        const HttpOutcome out = test::resultOf(task);
        ASSERT_FALSE(out) << c.name;
        EXPECT_EQ(out.error().kind, c.kind) << c.name;
        // The lower bound catches a limit that fires early or the wrong one firing, such as 8 s in
        // a case that should last 15 or 20.
        EXPECT_GE(elapsed, c.expectedMs) << c.name;
        // The connect phase of a stalled request ends in milliseconds of real time, so its
        // deadline is measured from the request; allow for the pump's steps.
        EXPECT_LE(elapsed, c.expectedMs + (c.behaviour == FakeBehaviour::stall ? 2000 : 100)) << c.name;
    }
}

TEST_F(HttpClientTest, IpEndpointConnectsToItsAddressUnderItsHostName) {
    // A server whose certificate names only the host, not the address.
    FakeBackend named(test::sharedPki(), FakeBackend::Options{{QStringLiteral("api.vornak.test")}, {}});
    ASSERT_TRUE(named.start());
    // The pin belongs to this second server, not to the fixture's, and has to be installed before
    // the manager and client that rely on it are created.
    installAppBuildConfig(test::BackendEnv::settings(QStringLiteral("api.vornak.test"), {}, {named.pin()}));
    ApiEndpointManager manager(env.store);
    // The URL holds the address to connect to, while the separate host name is what the
    // certificate, the pin and the Host header go by.
    const ApiEndpoint ip{QStringLiteral("https://127.0.0.1:%1").arg(named.port()), 15, QStringLiteral("ip"),
                         QStringLiteral("api.vornak.test"), {}};
    auto http = createEndpointClient(ip, manager, 5000, false);
    // The address itself is not in the set; pinning follows the name.
    EXPECT_EQ(http->options().pinnedHosts, (QSet<QString>{QStringLiteral("api.vornak.test")}));

    HttpOutcome out = test::finish(http->send(get(QStringLiteral("/health"))));
    ASSERT_TRUE(out) << out.error().description.toStdString();
    ASSERT_EQ(named.requests().size(), 1);
    EXPECT_EQ(named.requests()[0].serverName, QStringLiteral("api.vornak.test"));
    // The Host header joins the host name with the port of the address URL.
    EXPECT_EQ(named.requests()[0].header("Host"), QStringLiteral("api.vornak.test:%1").arg(named.port()).toUtf8());

    // The pin is checked for the host name.
    named.setBehaviour(FakeBehaviour::wrongPin);
    // A new client makes a new handshake, which is where the changed certificate is seen.
    auto second = createEndpointClient(ip, manager, 5000, false);
    out = test::finish(second->send(get(QStringLiteral("/health"))));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().description, pinMismatchMessage(QStringLiteral("api.vornak.test")));
    // Still the one request from before, so the refused one never arrived.
    EXPECT_EQ(named.requests().size(), 1);
}

TEST_F(HttpClientTest, AHostNameIsPinnedWhateverItsCase) {
    FakeBackend named(test::sharedPki(), FakeBackend::Options{{QStringLiteral("api.vornak.test")}, {}});
    ASSERT_TRUE(named.start());
    named.setBehaviour(FakeBehaviour::wrongPin);
    // An endpoint (of a signed list, say) that writes its host name in capitals.
    installAppBuildConfig(test::BackendEnv::settings(QStringLiteral("api.built-in.test"), {}, {named.pin()}));
    ApiEndpointManager manager(env.store);
    // The configuration names another host, so the pin check depends on this endpoint's own name.
    // Were its capitals compared literally with the lower-case name of the connection, the host
    // would count as unpinned; the chain is valid, so the bearer token would then be sent to a
    // server with the wrong pin.
    const ApiEndpoint ip{QStringLiteral("https://127.0.0.1:%1").arg(named.port()), 15, QStringLiteral("ip"),
                         QStringLiteral("Api.Vornak.test"), {}};
    auto http = createEndpointClient(ip, manager, 5000, false);
    HttpRequest request = get(QStringLiteral("/session"));
    request.headers.append({QStringLiteral("Authorization"), QStringLiteral("Bearer secret")});
    const HttpOutcome out = test::finish(http->send(request));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind, TransportErrorKind::badCertificate);
    // Waits 300 ms so that bytes still under way would show up in the count below.
    test::spinUntil([] { return false; }, 300);
    EXPECT_EQ(named.applicationBytesReceived(), 0);
    EXPECT_TRUE(named.requests().isEmpty());
}

TEST(EndpointClientOptionsTest, TimeoutsFollowTheTunnelAndExplicitValues) {
    test::BackendEnv env;
    installAppBuildConfig(test::fourteenEndpointSettings());
    ApiEndpointManager manager(env.store);
    // The second endpoint in sorted order is the mirror m1.two.test, as the pinned hosts below
    // confirm.
    const ApiEndpoint mirror = manager.sortedEndpoints()[1];

    auto plain = createEndpointClient(mirror, manager);
    // Without an explicit timeout the connect limit comes from a hook, 8 s as long as no tunnel is
    // up, while the receive limit is a fixed 20 s.
    ASSERT_TRUE(plain->options().connectTimeoutHook);
    EXPECT_EQ(plain->options().receiveTimeoutMs, 20000);
    EXPECT_EQ(plain->options().connectTimeoutHook(), 8000);
    // The main API host is pinned along with the mirror's own.
    EXPECT_EQ(plain->options().pinnedHosts, (QSet<QString>{QStringLiteral("m1.two.test"), QStringLiteral("api.vn.test")}));
    EXPECT_FALSE(plain->options().connectOverride);

    // Captured by reference, so the test can change the answer after the hooks are installed.
    bool bypass = false;
    VpnHooks hooks;
    hooks.isVpnUp = [] { return true; };
    hooks.bypassesTunnel = [&bypass](const ApiEndpoint&) { return bypass; };
    // The client already exists at this point. Its hook has to ask the manager when called, or it
    // would keep the 8 s it gave before.
    manager.installVpnHooks(hooks);
    EXPECT_EQ(plain->options().connectTimeoutHook(), 15000);  // decided per request
    bypass = true;
    // The longer limit needs both a tunnel that is up and an endpoint that goes through it; one
    // that bypasses the tunnel gets 8 s again.
    EXPECT_EQ(plain->options().connectTimeoutHook(), 8000);

    // An explicit value replaces the hook and bounds both phases, so the state of the tunnel no
    // longer matters.
    auto explicitFour = createEndpointClient(mirror, manager, 4000);
    EXPECT_FALSE(explicitFour->options().connectTimeoutHook);
    EXPECT_EQ(explicitFour->options().connectTimeoutMs, 4000);
    EXPECT_EQ(explicitFour->options().receiveTimeoutMs, 4000);
    // However slowly the answer trickles in, it ends within the client's two phases.
    EXPECT_EQ(explicitFour->options().deadlineMs, 8000);
    // The client with no explicit value keeps the general deadline: its connect limit can change
    // from request to request.
    EXPECT_EQ(plain->options().deadlineMs, kDefaultDeadlineMs);
    // A request for 4000 ms gives this client 8000 ms in both phases, unlike the plain endpoint
    // client above.
    auto sender = createEnvelopeClient(mirror, manager, 4000);
    EXPECT_EQ(sender->options().connectTimeoutMs, 8000);
    EXPECT_EQ(sender->options().receiveTimeoutMs, 8000);
    EXPECT_EQ(sender->options().contentType, QByteArray("application/octet-stream"));
    // Success ends at 200, so a 204 or a redirect counts as a failure here.
    EXPECT_EQ(sender->options().maxAcceptedStatus, 200);
}

TEST_F(HttpClientTest, DownloadOfAFileOnTheApiHostFallsBackToTheMirror) {
    // One server plays both: the API host "localhost" lacks the file, the mirror "127.0.0.1" has it.
    backend.route("GET", QStringLiteral("/files/setup.exe"), [](const fake::FakeRequest& r) {
        // Both names lead to the same port, so the Host header is what tells the two roles apart.
        if (r.header("Host").startsWith("localhost")) return fake::FakeResponse::text(404, "missing");
        // The length is given because the bytes contain a zero; without it the array would end
        // there and hold three bytes instead of four.
        fake::FakeResponse found = fake::FakeResponse::text(200, QByteArray("MZ\x90\x00", 4));
        found.contentType = "application/octet-stream";
        return found;
    });
    installAppBuildConfig(test::BackendEnv::settings(backend.hostPort(QStringLiteral("localhost")),
                                                     {backend.hostPort(QStringLiteral("127.0.0.1"))}, {backend.pin()}));
    ApiEndpointManager manager(env.store);
    // Index 0 is the API host and index 1 its mirror. The file's URL names the API host, which is
    // what gives it a second route through the mirror.
    const ApiEndpoint mirror = manager.sortedEndpoints()[1];
    const QString file = QStringLiteral("https://localhost:%1/files/setup.exe").arg(backend.port());
    const auto routes = updateDownloadRoutes(file, mirror);
    // Both outcomes are read by index below, so the count has to be right first.
    ASSERT_EQ(routes.size(), 2);

    QList<HttpOutcome> outcomes;
    // Both routes are run whatever the first one gives, so that the test can compare them. The
    // order matters: the file's own host comes first, the mirror second.
    for (const auto& route : routes) {
        auto client = createDownloadClient(route.endpoint, manager);
        // The route's URL is complete, so it is sent as it is and not appended to a base path.
        outcomes << test::finish(client->send(get(route.url)));
    }
    // For the fixture's plain client a 404 is a successful exchange. A download client has to
    // report it as a failure, or the error page would pass for the file and the mirror would not
    // be tried.
    ASSERT_FALSE(outcomes[0]);  // only 200 counts
    EXPECT_EQ(outcomes[0].error().kind, TransportErrorKind::badResponse);
    ASSERT_TRUE(outcomes[1]) << outcomes[1].error().description.toStdString();
    EXPECT_EQ(outcomes[1]->body, QByteArray("MZ\x90\x00", 4));
    EXPECT_EQ(backend.requests().last().header("Host"), QStringLiteral("127.0.0.1:%1").arg(backend.port()).toUtf8());
}

TEST_F(HttpClientTest, CookiesAreNeitherKeptNorSent) {
    backend.routeApi("GET", QStringLiteral("/set-cookie"), [](const fake::FakeRequest&) {
        fake::FakeResponse r = fake::FakeResponse::json(200, Json::object());
        // Path=/ covers /health as well, so a client that kept cookies would send this one with
        // the next request.
        r.headers.append({QByteArray("Set-Cookie"), QByteArray("session=abc; Path=/")});
        return r;
    });
    // One client for both requests: with two, a cookie kept inside the first would go unnoticed.
    auto c = client({QStringLiteral("127.0.0.1")});
    ASSERT_TRUE(test::finish(c->send(get(QStringLiteral("/set-cookie")))));
    ASSERT_TRUE(test::finish(c->send(get(QStringLiteral("/health")))));
    ASSERT_EQ(backend.requests().size(), 2);
    EXPECT_FALSE(backend.requests()[1].headerNames().contains("Cookie"));
}

TEST_F(HttpClientTest, AHeaderThatWouldBreakTheRequestIsNotSent) {
    // A token or device text from outside with a line break in it would add fields of its own.
    auto c = client({QStringLiteral("127.0.0.1")});
    // A full line break, a lone line feed and a space in the name: the value and the name are both
    // checked, and a bare "\n" is enough to refuse.
    for (const auto& [name, value] : {std::pair{QStringLiteral("Authorization"), QStringLiteral("Bearer a\r\nX-Admin: 1")},
                                      std::pair{QStringLiteral("X-Hwid"), QStringLiteral("ab\ncd")},
                                      std::pair{QStringLiteral("Bad Name"), QStringLiteral("x")}}) {
        HttpRequest r = get(QStringLiteral("/health"));
        r.headers.append({name, value});
        const HttpOutcome out = test::finish(c->send(r));
        ASSERT_FALSE(out) << name.toStdString();
        // Not a connection error, so a bad header does not count against the endpoint.
        EXPECT_EQ(out.error().kind, TransportErrorKind::unknown);
    }
    // After three refused requests there is still no connection, so the check comes before
    // connecting.
    EXPECT_EQ(backend.tcpConnections(), 0);
}

TEST_F(HttpClientTest, ConnectionLostAfterTheRequestLeftIsNoConnectionFailure) {
    // Only a failure to connect counts as a connection failure (the endpoint manager treats that
    // one as hard); a connection closed under a sent request is another failure.
    backend.setBehaviour(FakeBehaviour::drop);
    auto c = client({QStringLiteral("127.0.0.1")});
    const HttpOutcome out = test::finish(c->send(get(QStringLiteral("/health"))));
    ASSERT_FALSE(out);
    // The missing answer alone would not tell this from a failed connect; the kind does.
    EXPECT_EQ(out.error().kind, TransportErrorKind::unknown) << out.error().description.toStdString();
    EXPECT_FALSE(out.error().answer);
    // Shows that the request had reached the server, so the connection was lost after the connect
    // phase.
    EXPECT_FALSE(backend.requests().isEmpty());
}

TEST_F(HttpClientTest, RedirectsAreFollowedWithinTheOriginOnly) {
    // A redirect to another origin is handed to the caller as the answer it is: the bearer token
    // and the device headers never travel to an address the client did not choose.
    FakeBackend other(test::sharedPki());
    ASSERT_TRUE(other.start());
    // The location is copied into the returned handler, which runs long after this call has ended.
    const auto redirectTo = [](QByteArray location) {
        return [location](const fake::FakeRequest&) {
            fake::FakeResponse r = fake::FakeResponse::json(302, Json::object());
            r.headers.append({QByteArray("Location"), location});
            return r;
        };
    };
    // The target would answer 200 if it were followed, so the 302 below can only be the first
    // server's own answer.
    backend.routeApi("GET", QStringLiteral("/elsewhere"), redirectTo((other.origin() + QStringLiteral("/api/v1/health")).toUtf8()));
    backend.routeApi("GET", QStringLiteral("/moved"), redirectTo("/api/v1/health"));
    // The client is built just for its options, which are then extended and given to a second one.
    HttpClientOptions o = client({QStringLiteral("127.0.0.1")})->options();
    // With the other server's pin accepted, a failed pin check can't be the reason it gets no
    // request; the client itself has to stop at the origin.
    o.pins.insert(other.pin());
    HttpClient c(o);

    HttpRequest r = get(QStringLiteral("/elsewhere"));
    r.headers.append({QStringLiteral("Authorization"), QStringLiteral("Bearer secret")});
    HttpOutcome out = test::finish(c.send(r));
    ASSERT_TRUE(out) << out.error().description.toStdString();
    EXPECT_EQ(out->status, 302);
    // The status alone would not show a request that was sent and then discarded; the other
    // server's empty record does.
    EXPECT_TRUE(other.requests().isEmpty());

    // A location without a host stays within the origin, so it is followed and the caller sees the
    // final 200, not the 302.
    out = test::finish(c.send(get(QStringLiteral("/moved"))));
    ASSERT_TRUE(out) << out.error().description.toStdString();
    EXPECT_EQ(out->status, 200);
    EXPECT_EQ(backend.requests().last().path, QStringLiteral("/api/v1/health"));
}
