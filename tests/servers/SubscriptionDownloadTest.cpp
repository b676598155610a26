#include "backend/BackendTestSupport.h"
#include "servers/SubscriptionClient.h"

using namespace vornak;
using fake::FakeResponse;
using fake::FakeStream;

namespace {

FakeResponse redirectTo(const QByteArray& location, int status = 302) {
    FakeResponse r = FakeResponse::text(status, {});
    if (!location.isNull()) r.headers.append(std::pair<QByteArray, QByteArray>{"Location", location});
    return r;
}

ResponseHeaders headers(std::initializer_list<std::pair<const char*, const char*>> list) {
    ResponseHeaders out;
    for (const auto& [name, value] : list) out.append({QString::fromUtf8(name), QString::fromUtf8(value)});
    return out;
}

}  // namespace

class SubscriptionDownloadTest : public ::testing::Test {
protected:
    SubscriptionDownloadTest() : backend(test::sharedPki()) { EXPECT_TRUE(backend.start()); }

    SubscriptionFetchResult fetch(const QString& path) {
        SubscriptionClient client;
        return test::finish(client.fetchSubscription(backend.origin() + path));
    }

    fake::FakeBackend backend;
};

TEST(SubscriptionAddressTest, CleaningAndAcceptableAddresses) {
    EXPECT_EQ(cleanSubscriptionUrl(QStringLiteral(" https://sub.example.net/a b\t/c#Mine #2")),
              QStringLiteral("https://sub.example.net/ab/c"));
    struct Case {
        const char* address;
        bool usable;
    };
    const Case cases[] = {
        {"https://sub.example.net/list", true},
        {"HTTPS://sub.example.net:8443/x", true},
        {"http://sub.example.net/list", false},
        {"https://user:pw@sub.example.net/list", false},
        {"https://user@sub.example.net/list", false},
        {"https:///list", false},
        {"https://sub.example.net:0/list", false},
        {"ftp://sub.example.net/list", false},
        {"not an address", false},
    };
    for (const Case& c : cases) {
        const auto url = parseSubscriptionUrl(cleanSubscriptionUrl(QString::fromUtf8(c.address)));
        EXPECT_EQ(url && isValidSubscriptionUrl(*url), c.usable) << c.address;
    }
}

TEST(SubscriptionHeadersTest, TitleFromProfileTitleElseTheFileName) {
    struct Case {
        const char* what;
        ResponseHeaders headers;
        const char* title;
    };
    const Case cases[] = {
        {"plain title", headers({{"Profile-Title", "  My  sub  "}}), "My sub"},
        {"base64 in any case, url alphabet, no padding",
         headers({{"profile-title", "BASE64:0JzQvtGPINC_0L7QtNC_0LjRgdC60LA"}}), "Моя подписка"},
        {"undecodable base64 falls back to the file name",
         headers({{"profile-title", "base64:!!!"}, {"content-disposition", "attachment; filename=\"list.yaml\""}}),
         "list"},
        {"extended file name is percent-decoded",
         headers({{"Content-Disposition", "attachment; filename*=UTF-8''%D0%BC%D0%BE%D0%B8.txt"}}), "мои"},
        {"unquoted name", headers({{"content-disposition", "inline; filename = nodes.conf ; size=3"}}), "nodes"},
        {"four-letter extension goes", headers({{"content-disposition", "filename=subs.json"}}), "subs"},
        {"six-letter extension stays", headers({{"content-disposition", "filename=subs.jsonxx"}}), "subs.jsonxx"},
        {"a leading dot stays", headers({{"content-disposition", "filename=.hidden"}}), ".hidden"},
        {"nothing", headers({{"content-type", "text/plain"}}), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(subscriptionTitle(c.headers), QString::fromUtf8(c.title)) << c.what;
    EXPECT_EQ(subscriptionTitle(std::nullopt), QString());
}

TEST(SubscriptionHeadersTest, UsageFiguresAndNumbers) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const auto usage = [&](const char* value) { return SubscriptionUsage::fromHeader(QString::fromUtf8(value), at); };

    const auto basic = usage("upload=1; download=2; total=0; expire=0");
    ASSERT_TRUE(basic);
    EXPECT_EQ(basic->used, 3);
    EXPECT_FALSE(basic->total);
    EXPECT_FALSE(basic->expire);
    EXPECT_EQ(basic->at, at);

    const auto seconds = usage("expire=1767225600");
    const auto millis = usage("EXPIRE=1767225600000, Total=1e3");
    ASSERT_TRUE(seconds && millis);
    EXPECT_EQ(seconds->expire, millis->expire);
    EXPECT_EQ(millis->expire, QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC));
    EXPECT_EQ(millis->total, 1000);
    EXPECT_FALSE(millis->used);

    EXPECT_FALSE(usage("foo=1; bar=2"));
    EXPECT_FALSE(usage("   "));
    EXPECT_FALSE(SubscriptionUsage::fromHeader(std::nullopt, at));
    EXPECT_FALSE(usage("=5; upload; download=x"));
    EXPECT_EQ(usage("upload=5;upload=7")->used, 7);
    EXPECT_EQ(usage("total=5")->toJson().dump(), R"({"total":5,"at":1700000000000})");

    struct Number {
        const char* text;
        std::optional<qint64> value;
    };
    const Number numbers[] = {{" 42 ", 42},
                              {"12.9", 12},
                              {"1.5e3", 1500},
                              {"9007199254740991", 9007199254740991LL},
                              {"9007199254740992", std::nullopt},
                              {"-1", std::nullopt},
                              {"", std::nullopt},
                              {"inf", std::nullopt},
                              {"nan", std::nullopt},
                              {"12abc", std::nullopt}};
    for (const Number& n : numbers) EXPECT_EQ(parseHeaderNumber(QString::fromUtf8(n.text)), n.value) << n.text;
}

TEST_F(SubscriptionDownloadTest, BodyTitleUsageAndOnlyTheTwoHeaders) {
    backend.route("GET", QStringLiteral("/sub"), [](const fake::FakeRequest&) {
        FakeResponse r = FakeResponse::text(200, "vless://x@h:443#a\n");
        r.headers.append(std::pair<QByteArray, QByteArray>{"Profile-Title", "Nodes"});
        r.headers.append(
            std::pair<QByteArray, QByteArray>{"Subscription-Userinfo", "upload=10; download=20; total=100"});
        return r;
    });
    const SubscriptionFetchResult result = fetch(QStringLiteral("/sub"));
    ASSERT_EQ(result.status, SubscriptionFetchStatus::ok);
    EXPECT_EQ(result.body, QStringLiteral("vless://x@h:443#a\n"));
    EXPECT_EQ(result.title, QStringLiteral("Nodes"));
    ASSERT_TRUE(result.usage);
    EXPECT_EQ(result.usage->used, 30);
    EXPECT_EQ(result.usage->total, 100);

    ASSERT_EQ(backend.requests().size(), 1);
    const fake::FakeRequest& sent = backend.requests()[0];
    EXPECT_EQ(sent.header("user-agent"), subscriptionUserAgent().toUtf8());
    EXPECT_TRUE(subscriptionUserAgent().startsWith(QStringLiteral("VORNAK/")));
    EXPECT_EQ(sent.header("accept"), QByteArray("*/*"));
    for (const QByteArray& name : sent.headerNames())
        EXPECT_FALSE(name.toLower().startsWith("x-") || name.toLower() == "authorization") << name.constData();
}

TEST_F(SubscriptionDownloadTest, EveryRedirectHopIsChecked) {
    const QByteArray origin = backend.origin().toUtf8();
    const QByteArray host = origin.mid(8);
    backend.route("GET", QStringLiteral("/to-http"),
                  [host](const auto&) { return redirectTo("http://" + host + "/ok"); });
    backend.route("GET", QStringLiteral("/to-user"),
                  [host](const auto&) { return redirectTo("https://u:p@" + host + "/ok"); });
    backend.route("GET", QStringLiteral("/to-nohost"), [](const auto&) { return redirectTo("https:///ok"); });
    backend.route("GET", QStringLiteral("/no-location"), [](const auto&) { return redirectTo(QByteArray()); });
    backend.route("GET", QStringLiteral("/ok"), [](const auto&) { return FakeResponse::text(200, "body"); });
    for (int i = 0; i < 9; ++i)
        backend.route("GET", QStringLiteral("/hop%1").arg(i),
                      [i](const auto&) { return redirectTo(QStringLiteral("/hop%1").arg(i + 1).toUtf8(), 307); });
    backend.route("GET", QStringLiteral("/hop9"), [](const auto&) { return FakeResponse::text(200, "far"); });

    struct Case {
        const char* path;
        SubscriptionFetchStatus status;
        const char* body;
    };
    const Case cases[] = {
        {"/to-http", SubscriptionFetchStatus::insecureRedirect, ""},
        {"/to-user", SubscriptionFetchStatus::insecureRedirect, ""},
        {"/to-nohost", SubscriptionFetchStatus::insecureRedirect, ""},
        {"/no-location", SubscriptionFetchStatus::failed, ""},
        {"/a/relative", SubscriptionFetchStatus::ok, "body"},
        {"/hop0", SubscriptionFetchStatus::failed, ""},  // nine redirects
        {"/hop1", SubscriptionFetchStatus::ok, "far"},   // eight
    };
    backend.route("GET", QStringLiteral("/a/relative"), [](const auto&) { return redirectTo("../ok", 301); });
    for (const Case& c : cases) {
        const SubscriptionFetchResult result = fetch(QString::fromUtf8(c.path));
        EXPECT_EQ(result.status, c.status) << c.path;
        EXPECT_EQ(result.body, QString::fromUtf8(c.body)) << c.path;
    }
    EXPECT_EQ(backend.requestCount(QStringLiteral("/ok")), 1);  // never over http
}

TEST_F(SubscriptionDownloadTest, DeviceVerdictsWinOverStatusAndBody) {
    backend.route("GET", QStringLiteral("/limit"), [](const auto&) {
        FakeResponse r = FakeResponse::text(403, "no");
        r.headers.append(std::pair<QByteArray, QByteArray>{"X-HWID-Max-Devices-Reached", "TRUE "});
        return r;
    });
    backend.route("GET", QStringLiteral("/required"), [](const auto&) {
        FakeResponse r = FakeResponse::text(200, "vless://x@h:443");
        r.headers.append(std::pair<QByteArray, QByteArray>{"x-hwid-not-supported", "true"});
        return r;
    });
    backend.route("GET", QStringLiteral("/rejected"), [](const auto&) {
        FakeResponse r = FakeResponse::text(302, {});
        r.headers.append(std::pair<QByteArray, QByteArray>{"x-hwid-limit", "true"});
        r.headers.append(std::pair<QByteArray, QByteArray>{"location", "/ok"});
        return r;
    });
    backend.route("GET", QStringLiteral("/denied"), [](const auto&) {
        FakeResponse r = FakeResponse::text(403, "no");
        r.headers.append(std::pair<QByteArray, QByteArray>{"x-hwid-limit", "false"});
        return r;
    });
    EXPECT_EQ(fetch(QStringLiteral("/limit")).status, SubscriptionFetchStatus::hwidLimitReached);
    const SubscriptionFetchResult required = fetch(QStringLiteral("/required"));
    EXPECT_EQ(required.status, SubscriptionFetchStatus::hwidRequired);
    EXPECT_TRUE(required.body.isEmpty());
    EXPECT_EQ(fetch(QStringLiteral("/rejected")).status, SubscriptionFetchStatus::hwidRejected);
    EXPECT_EQ(fetch(QStringLiteral("/denied")).status, SubscriptionFetchStatus::failed);
}

TEST_F(SubscriptionDownloadTest, TheBodyMayReachButNotPass16MiB) {
    const qint64 cap = SubscriptionClient::kMaxBodyBytes;
    for (const qint64 size : {cap, cap + 1}) {
        backend.routeStream("GET", QStringLiteral("/big"), [size](const auto&) {
            FakeStream s;
            s.body = FakeStream::filler(size);
            s.pieceBytes = 256 * 1024;
            return s;
        });
        const SubscriptionFetchResult result = fetch(QStringLiteral("/big"));
        if (size == cap) {
            EXPECT_EQ(result.status, SubscriptionFetchStatus::ok);
            EXPECT_EQ(result.body.size(), cap);
        } else {
            EXPECT_EQ(result.status, SubscriptionFetchStatus::tooLarge);
            EXPECT_TRUE(result.body.isEmpty());
        }
    }
    // A body announced as small that keeps coming is cut off as it arrives.
    backend.routeStream("GET", QStringLiteral("/endless"), [cap](const auto&) {
        FakeStream s;
        s.body = FakeStream::filler(cap + 4 * 1024 * 1024);
        s.length = FakeStream::Length::none;
        s.pieceBytes = 256 * 1024;
        return s;
    });
    EXPECT_EQ(fetch(QStringLiteral("/endless")).status, SubscriptionFetchStatus::tooLarge);
}

TEST_F(SubscriptionDownloadTest, TheWholeDownloadEndsAfter90Seconds) {
    FakeClock clock;
    FakeClock::Scope scope(clock);
    // 1 KiB/s never stalls for the 60 s receive limit, yet the body would need 200 s.
    backend.routeStream("GET", QStringLiteral("/slow"), [](const auto&) {
        FakeStream s;
        s.body = FakeStream::filler(200 * 1024);
        s.pieceBytes = 1024;
        s.bytesPerSecond = 1024;
        return s;
    });
    SubscriptionClient client;
    const qint64 started = clock.monotonicMs();
    auto task = client.fetchSubscription(backend.origin() + QStringLiteral("/slow"));
    ASSERT_TRUE(test::pumpWithClock(task, clock, 100));
    const qint64 took = clock.monotonicMs() - started;
    EXPECT_GE(took, 90'000);
    EXPECT_LT(took, 91'000);
    EXPECT_EQ(test::finish(std::move(task)).status, SubscriptionFetchStatus::failed);
}

TEST_F(SubscriptionDownloadTest, AHeaderSentTwiceIsReadValueByValue) {
    const auto answer = [](int status, std::initializer_list<std::pair<const char*, const char*>> fields) {
        return [status, list = QList<std::pair<QByteArray, QByteArray>>(fields.begin(), fields.end())](const auto&) {
            FakeResponse r = FakeResponse::text(status, "vless://x@h:443#a\n");
            for (const auto& field : list) r.headers.append(field);
            return r;
        };
    };
    backend.route("GET", QStringLiteral("/ok"), [](const auto&) { return FakeResponse::text(200, "body"); });
    // Once only the last "location" was kept, and repeated values were joined with ", ".
    backend.route("GET", QStringLiteral("/two-locations"), answer(302, {{"Location", "/ok"}, {"location", "/ok"}}));
    backend.route("GET", QStringLiteral("/limit-false-then-true"),
                  answer(403, {{"X-Hwid-Limit", "false"}, {"x-hwid-limit", "true"}}));
    backend.route("GET", QStringLiteral("/not-supported-twice"),
                  answer(200, {{"x-hwid-not-supported", "true"}, {"x-hwid-not-supported", "true"}}));
    struct Case {
        const char* path;
        SubscriptionFetchStatus status;
    };
    const Case cases[] = {
        {"/two-locations", SubscriptionFetchStatus::failed},
        {"/limit-false-then-true", SubscriptionFetchStatus::hwidRejected},
        {"/not-supported-twice", SubscriptionFetchStatus::hwidRequired},
    };
    for (const Case& c : cases) EXPECT_EQ(fetch(QString::fromUtf8(c.path)).status, c.status) << c.path;
    EXPECT_EQ(backend.requestCount(QStringLiteral("/ok")), 0);
}
