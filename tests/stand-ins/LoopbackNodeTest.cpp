// The scripted loopback node that latency, watchdog and traffic tests rely on: it relays unless
// told to misbehave, and each script misbehaves as a real node would.
#include "support/LoopbackNode.h"
#include "support/ProxyTraffic.h"
#include "support/TestSupport.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace vornak;
using test::LoopbackNode;

namespace {

// A tunnel through the node to `target`, held open by the test.
class Tunnel {
public:
    Tunnel(quint16 node, const QString& target) {
        QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_, [this]() { received_ += socket_.readAll(); });
        QObject::connect(&socket_, &QTcpSocket::disconnected, &socket_, [this]() { ended_ = true; });
        QObject::connect(&socket_, &QTcpSocket::errorOccurred, &socket_,
                         [this](QAbstractSocket::SocketError) { ended_ = true; });
        socket_.connectToHost(QHostAddress::LocalHost, node);
        socket_.write("CONNECT " + target.toLatin1() + " HTTP/1.1\r\n\r\n");
        open_ = test::spinUntil([this] { return received_.contains("\r\n\r\n") || ended_; }) &&
                received_.startsWith("HTTP/1.1 200");
        received_.clear();
    }
    bool open() const { return open_; }
    // Sends a GET through the tunnel and gathers what comes back within `ms`.
    QByteArray get(int ms = 300) {
        socket_.write("GET / HTTP/1.1\r\nHost: target\r\nConnection: close\r\n\r\n");
        test::spinUntil([this] { return ended_; }, ms);
        return received_;
    }
    bool ended() const { return ended_; }

private:
    QTcpSocket socket_;
    QByteArray received_;
    bool ended_ = false;
    bool open_ = false;
};

}  // namespace

TEST(LoopbackNodeTest, RelaysBothRequestFormsAndCountsTheBytes) {
    test::LoopbackHttpServer target({200, 0, "hello"});
    LoopbackNode node;
    const auto tunnelled = test::requestThroughProxy(node.port(), target.hostPort(), std::nullopt);
    EXPECT_EQ(tunnelled.proxyStatus, 200);
    EXPECT_TRUE(tunnelled.targetAnswer.endsWith("hello"));
    const auto absolute = test::requestThroughProxy(node.port(), target.hostPort(), std::nullopt, false);
    EXPECT_EQ(absolute.proxyStatus, 200);
    EXPECT_TRUE(target.lastRequestHead().startsWith("GET / HTTP/1.1\r\n"))
        << "the absolute URI reaches the target as a path";
    EXPECT_EQ(target.requests(), 2);
    EXPECT_EQ(node.bytesDown(), tunnelled.targetAnswer.size() + absolute.targetAnswer.size());
    EXPECT_GT(node.bytesUp(), 0);
    EXPECT_EQ(node.connections(), 2);
}

TEST(LoopbackNodeTest, RefusingScripts) {
    test::LoopbackHttpServer target;
    LoopbackNode node(LoopbackNode::Script::deny(403));
    EXPECT_EQ(test::requestThroughProxy(node.port(), target.hostPort(), std::nullopt).proxyStatus, 403);
    node.setScript(LoopbackNode::Script::stall());
    EXPECT_EQ(test::requestThroughProxy(node.port(), target.hostPort(), std::nullopt, true, 300).proxyStatus, 0);
    node.setScript(LoopbackNode::Script::closed());
    EXPECT_EQ(test::requestThroughProxy(node.port(), target.hostPort(), std::nullopt).proxyStatus, 0);
    EXPECT_EQ(node.connections(), 2) << "a closed node accepts nothing";
    node.setScript(LoopbackNode::Script::relay());
    EXPECT_EQ(test::requestThroughProxy(node.port(), target.hostPort(), std::nullopt).proxyStatus, 200)
        << "open again, same port";
    EXPECT_EQ(target.requests(), 1);
    EXPECT_EQ(test::requestThroughProxy(LoopbackNode::deadPort(), target.hostPort(), std::nullopt).proxyStatus, 0);
}

TEST(LoopbackNodeTest, ClosingResetsOpenRelays) {
    test::LoopbackHttpServer target({204, 5000, {}});
    LoopbackNode node;
    Tunnel tunnel(node.port(), target.hostPort());
    ASSERT_TRUE(tunnel.open());
    node.setScript(LoopbackNode::Script::closed());
    EXPECT_TRUE(test::spinUntil([&] { return tunnel.ended(); }, 1000));
}

TEST(LoopbackNodeTest, ThrottleSilencesOpenRelaysAndCapsNewOnes) {
    test::LoopbackHttpServer target({200, 0, QByteArray(20000, 'x')});
    LoopbackNode node;
    Tunnel before(node.port(), target.hostPort());
    ASSERT_TRUE(before.open());
    node.setScript(LoopbackNode::Script::throttle(1000));
    EXPECT_TRUE(before.get().isEmpty()) << "an open relay goes silent";
    EXPECT_FALSE(before.ended());

    Tunnel after(node.port(), target.hostPort());
    ASSERT_TRUE(after.open());
    EXPECT_EQ(after.get().size(), 1000) << "a new relay carries its bytes, then nothing";
    EXPECT_FALSE(after.ended());
    EXPECT_EQ(node.bytesDown(), 1000);
}

// A node that stops dead keeps its open relays without a word: their clients see silence, not an end.
TEST(LoopbackNodeTest, StallSilencesOpenRelays) {
    test::LoopbackHttpServer target({200, 0, QByteArray(20000, 'x')});
    LoopbackNode node;
    Tunnel before(node.port(), target.hostPort());
    ASSERT_TRUE(before.open());
    node.setScript(LoopbackNode::Script::stall());
    EXPECT_TRUE(before.get().isEmpty());
    EXPECT_FALSE(before.ended());
    EXPECT_EQ(node.bytesDown(), 0);
}

TEST(LoopbackNodeTest, ResetAfterEndsTheRelayOnceItsBytesWent) {
    test::LoopbackHttpServer target({200, 0, QByteArray(20000, 'x')});
    LoopbackNode node(LoopbackNode::Script::resetAfter(500));
    Tunnel tunnel(node.port(), target.hostPort());
    ASSERT_TRUE(tunnel.open());
    const QByteArray got = tunnel.get(2000);
    EXPECT_TRUE(tunnel.ended());
    EXPECT_LE(got.size(), 500);
    EXPECT_EQ(node.bytesDown(), 500);
}

// A distant node answers both request forms, only later: no answer within most of its delay.
TEST(LoopbackNodeTest, SlowRelaysEachRequestAfterItsDelay) {
    test::LoopbackHttpServer target({200, 0, "hello"});
    LoopbackNode node(LoopbackNode::Script::slow(400));
    EXPECT_EQ(test::requestThroughProxy(node.port(), target.hostPort(), std::nullopt, true, 300).proxyStatus, 0)
        << "still waiting";
    const auto tunnelled = test::requestThroughProxy(node.port(), target.hostPort(), std::nullopt);
    EXPECT_EQ(tunnelled.proxyStatus, 200);
    EXPECT_TRUE(tunnelled.targetAnswer.endsWith("hello"));
    const auto absolute = test::requestThroughProxy(node.port(), target.hostPort(), std::nullopt, false);
    EXPECT_EQ(absolute.proxyStatus, 200);
    EXPECT_TRUE(absolute.targetAnswer.endsWith("hello"));
}
