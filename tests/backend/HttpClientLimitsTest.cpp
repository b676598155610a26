// What bounds one exchange whatever the peer does: the body cap, checked as the bytes arrive; the
// overall deadline, which no trickle of bytes restarts; and the cancel token.
#include "backend/HttpClient.h"
#include "BackendTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vornak;
using fake::FakeBackend;
using fake::FakeStream;

class HttpClientLimitsTest : public ::testing::Test {
protected:
    // The check is an EXPECT because a constructor can't use the fatal ASSERT macros, which return
    // from the function.
    HttpClientLimitsTest() : backend(test::sharedPki()) { EXPECT_TRUE(backend.start()); }

    // The receive limit bounds the wait for more bytes, not the whole exchange; the deadline and
    // the body cap are left to the single request.
    HttpClient client(qint64 receiveMs = 5000) {
        HttpClientOptions o;
        o.baseUrl = backend.origin();
        o.connectTimeoutMs = 5000;
        o.receiveTimeoutMs = receiveMs;
        return HttpClient(std::move(o));
    }

    test::BackendEnv env;
    FakeBackend backend;
};

TEST_F(HttpClientLimitsTest, TheBodyCapHoldsAsTheBodyArrives) {
    // With pieces of 16 KiB the cap of 65536 bytes is exactly four pieces, so in the cases that
    // send cap + 1 the last byte alone crosses it.
    constexpr qint64 cap = 64 * 1024;
    struct Case {
        const char* what;
        FakeStream::Length length;
        qint64 size;
        std::optional<qint64> announced;
        // With 0 no body byte is sent, so the refusal has to come from the announced length alone.
        qint64 sentBeforeStall;
        bool passes;
    };
    // Every stream stops for good after the bytes it sends: an exchange that waited for more than
    // the cap would run into the receive limit instead of the cap.
    const Case cases[] = {
        {"exactly the cap", FakeStream::Length::exact, cap, std::nullopt, cap, true},
        {"announced above the cap", FakeStream::Length::exact, cap + 1, std::nullopt, 0, false},
        {"a huge announced length", FakeStream::Length::exact, 16, std::numeric_limits<qint64>::max() / 2, 0, false},
        {"up to the close, past the cap", FakeStream::Length::none, cap + 1, std::nullopt, cap + 1, false},
        {"chunks past the cap", FakeStream::Length::chunked, cap + 1, std::nullopt, cap + 1, false},
    };
    HttpClient http = client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The handler refers to the loop's own case, so the exchange has to finish within the same
        // pass, as it does below.
        backend.routeStream("GET", QStringLiteral("/file"), [&c](const auto&) {
            FakeStream s;
            s.body = FakeStream::filler(c.size);
            s.length = c.length;
            s.announcedLength = c.announced;
            s.pieceBytes = 16 * 1024;
            s.stallAfterBytes = c.sentBeforeStall;
            s.stallMs = -1;
            return s;
        });
        HttpRequest request;
        request.path = QStringLiteral("/file");
        request.maxBodyBytes = cap;
        const HttpOutcome out = test::finish(http.send(std::move(request)));
        if (c.passes) {
            ASSERT_TRUE(out) << out.error().description.toStdString();
            EXPECT_EQ(out->body.size(), cap);
        } else {
            ASSERT_FALSE(out);
            // The limit is what tells a refusal by the cap from a receive limit that ran out on
            // the stalled stream.
            EXPECT_EQ(out.error().limit, HttpLimit::bodyCap) << out.error().description.toStdString();
        }
    }
}

TEST_F(HttpClientLimitsTest, ATrickleOfBytesEndsAtTheDeadline) {
    test::FakeClockFixture clock;
    // One small piece a second never lets the 5 s receive limit run out.
    backend.routeStream("GET", QStringLiteral("/drip"), [](const auto&) {
        FakeStream s;
        // 1 MiB at 64 bytes a second would last 16384 s. By the 7 s deadline about 448 bytes have
        // come, so the body can't end the exchange first.
        s.body = FakeStream::filler(1024 * 1024);
        s.pieceBytes = 64;
        s.bytesPerSecond = 64;
        return s;
    });
    struct Case {
        const char* what;
        // Empty leaves the request without a deadline of its own; the client sets none either, so
        // the built-in default applies.
        std::optional<qint64> requestDeadlineMs;
        qint64 endsAfterMs;
    };
    const Case cases[] = {{"the request's own deadline", 7000, 7000}, {"the client's default", std::nullopt, kDefaultDeadlineMs}};
    HttpClient http = client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpRequest request;
        request.path = QStringLiteral("/drip");
        request.deadlineMs = c.requestDeadlineMs;
        const qint64 start = clock.clock.monotonicMs();
        auto task = http.send(std::move(request));
        ASSERT_TRUE(test::pumpWithClock(task, clock.clock, 50));
        // Measured on the fake clock, the one the client's limits run on. The 200 ms of slack
        // below leave room for the steps in which the pump moves it.
        const qint64 elapsed = clock.clock.monotonicMs() - start;
        const HttpOutcome out = test::resultOf(task);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().kind, TransportErrorKind::receiveTimeout);
        // The kind is a receive timeout here as well, so callers need the limit to see that the
        // overall deadline ended the exchange.
        EXPECT_EQ(out.error().limit, HttpLimit::deadline);
        EXPECT_GE(elapsed, c.endsAfterMs);
        EXPECT_LE(elapsed, c.endsAfterMs + 200);
    }
}

TEST_F(HttpClientLimitsTest, RaisingTheCancelTokenAbortsTheExchange) {
    backend.setBehaviour(fake::FakeBehaviour::stall);
    // A receive limit of 60 s can't fire within the 2 s waits below, so an end in that time comes
    // from the token.
    HttpClient http = client(60000);

    HttpRequest early;
    early.path = QStringLiteral("/health");
    // Raised before sending: the request must be refused without opening a connection.
    early.cancel.cancel();
    const HttpOutcome refused = test::finish(http.send(std::move(early)));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, TransportErrorKind::cancel);
    EXPECT_EQ(backend.tcpConnections(), 0);

    HttpRequest late;
    late.path = QStringLiteral("/health");
    // Taken before the request is moved away. Copies of a token share one state, so raising this
    // one reaches the running exchange.
    const CancelToken stop = late.cancel;
    auto task = http.send(std::move(late));
    // Waiting until the server has the request makes sure the cancel meets a running exchange and
    // not the check made before sending.
    ASSERT_TRUE(test::spinUntil([&] { return backend.requests().size() == 1; }));
    stop.cancel();
    ASSERT_TRUE(test::spinUntil([&] { return task.isReady(); }, 2000));
    const HttpOutcome aborted = test::resultOf(task);
    ASSERT_FALSE(aborted);
    EXPECT_EQ(aborted.error().kind, TransportErrorKind::cancel);
    // The abort has to close the connection too, not just complete the task; the server's side
    // shows it.
    EXPECT_TRUE(test::spinUntil([&] { return backend.disconnectionTimes().size() == 1; }, 2000));
}
