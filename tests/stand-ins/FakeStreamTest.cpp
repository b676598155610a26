// The fake backend's streamed-body route, read by a plain Qt client on loopback while the app clock
// is fake, so rates and stalls are exact.
#include "common/FakeClock.h"
#include "fake-backend/FakeBackend.h"
#include "fake-backend/TestPki.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QThread>

using namespace vornak;
using fake::FakeStream;

namespace {

fake::TestPki& pki() {
    static fake::TestPki* p = [] {
        auto* made = new fake::TestPki();
        made->trustProcessWide();
        return made;
    }();
    return *p;
}

struct Download {
    QByteArray body;
    bool finished = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    std::optional<qint64> headAtMs;  // fake time since the start when the status line arrived
    std::optional<qint64> doneAtMs;
    QByteArray transferEncoding;
};

class FakeStreamTest : public ::testing::Test {
protected:
    FakeStreamTest() : scope(clock), backend(pki()) {
        EXPECT_TRUE(backend.start());
        nam.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }

    // Downloads "/file" while the fake clock moves `stepMs` per round, for at most `forMs`.
    Download fetch(FakeStream stream, qint64 forMs, qint64 stepMs = 50) {
        backend.routeStream("GET", QStringLiteral("/file"), [stream](const fake::FakeRequest&) { return stream; });
        Download d;
        const qint64 start = clock.monotonicMs();
        QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(backend.origin() + QStringLiteral("/file"))));
        QObject::connect(reply, &QNetworkReply::metaDataChanged, [&] {
            if (!d.headAtMs) d.headAtMs = clock.monotonicMs() - start;
            d.transferEncoding = reply->rawHeader("Transfer-Encoding");
        });
        QObject::connect(reply, &QNetworkReply::readyRead, [&] { d.body += reply->readAll(); });
        QObject::connect(reply, &QNetworkReply::finished, [&] {
            d.finished = true;
            d.doneAtMs = clock.monotonicMs() - start;
            d.error = reply->error();
        });
        // Time moves on only once the sockets have caught up with what the server did at the current
        // fake time (the request arrived, every written byte read, an ended stream seen as finished);
        // otherwise a busy machine would show up as fake time passing.
        const qsizetype requestsBefore = backend.requests().size();
        const qint64 bytesBefore = backend.streamedBytes();
        const int endedBefore = backend.endedStreams();
        auto caughtUp = [&] {
            if (backend.requests().size() == requestsBefore) return false;
            if (d.body.size() < backend.streamedBytes() - bytesBefore) return false;
            return d.finished || backend.endedStreams() == endedBefore;
        };
        while (!d.finished && clock.monotonicMs() - start < forMs) {
            QElapsedTimer waited;
            waited.start();
            do {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
                QThread::usleep(300);
            } while (!caughtUp() && waited.elapsed() < 2000);
            if (d.finished) break;
            clock.advance(stepMs);
        }
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        reply->abort();
        reply->deleteLater();
        return d;
    }

    FakeClock clock;
    FakeClock::Scope scope;
    fake::FakeBackend backend;
    QNetworkAccessManager nam;
};

}  // namespace

TEST_F(FakeStreamTest, RateAndStallBeforeTheHead) {
    FakeStream s;
    s.body = FakeStream::filler(64 * 1024);
    s.pieceBytes = 4 * 1024;
    s.bytesPerSecond = 16 * 1024;
    s.stallBeforeHeadMs = 2000;
    const Download d = fetch(s, 20'000);
    ASSERT_TRUE(d.finished);
    EXPECT_EQ(d.error, QNetworkReply::NoError);
    EXPECT_EQ(d.body, s.body);
    EXPECT_GE(*d.headAtMs, 2000);
    // Sixteen pieces at a quarter second each after the head.
    EXPECT_GE(*d.doneAtMs, 2000 + 3750);
    EXPECT_LE(*d.doneAtMs, 2000 + 4500);
}

TEST_F(FakeStreamTest, StallsBetweenPieces) {
    FakeStream s;
    s.body = FakeStream::filler(30'000);
    s.pieceBytes = 5000;
    s.stallAfterBytes = 10'000;
    s.stallMs = 3000;
    const Download timed = fetch(s, 20'000);
    ASSERT_TRUE(timed.finished);
    EXPECT_EQ(timed.body, s.body);
    EXPECT_GE(*timed.doneAtMs, 3000);

    s.stallMs = -1;  // forever
    const Download stuck = fetch(s, 5000);
    EXPECT_FALSE(stuck.finished);
    EXPECT_EQ(stuck.body, s.body.left(10'000));
}

TEST_F(FakeStreamTest, LengthsAndEarlyEnds) {
    struct Case {
        const char* name;
        FakeStream::Length length;
        std::optional<qint64> announced;
        qint64 closeAfter;
        qsizetype received;
        bool failed;
    };
    const Case cases[] = {
        {"exact", FakeStream::Length::exact, {}, -1, 8000, false},
        {"no length: ends by closing", FakeStream::Length::none, {}, -1, 8000, false},
        {"no length, cut: looks whole", FakeStream::Length::none, {}, 3000, 3000, false},
        {"chunked", FakeStream::Length::chunked, {}, -1, 8000, false},
        {"exact, cut", FakeStream::Length::exact, {}, 3000, 3000, true},
        {"over-announced", FakeStream::Length::exact, 12'000, -1, 8000, true},
        {"chunked, cut", FakeStream::Length::chunked, {}, 3000, 3000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStream s;
        s.body = FakeStream::filler(8000);
        s.pieceBytes = 1000;
        s.length = c.length;
        s.announcedLength = c.announced;
        s.closeAfterBytes = c.closeAfter;
        const Download d = fetch(s, 5000);
        ASSERT_TRUE(d.finished);
        EXPECT_EQ(d.body, s.body.left(c.received));
        EXPECT_EQ(d.error != QNetworkReply::NoError, c.failed) << d.error;
        EXPECT_EQ(d.transferEncoding == "chunked", c.length == FakeStream::Length::chunked);
    }
}
