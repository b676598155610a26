/*
 * Checks the text appended to a failed session load and the command log kept for VPN commands.
 * sessionFailureDiagnostics turns a set of facts into one bracketed Russian line, so whole strings
 * are compared, including order and punctuation. The log numbers commands, and a caller can note
 * its position before a request and later ask which commands came after it. The facts carry such
 * lists of command numbers, here filled in by hand.
 */
#include "backend/SessionFailureDiagnostics.h"
#include "backend/VpnCommandLog.h"
#include "BackendTestSupport.h"

#include <gtest/gtest.h>

using namespace vornak;

TEST(SessionFailureDiagnosticsTest, Parts) {
    // The facts are filled by position, so reordering members of SessionFailureFacts would
    // silently change these cases. The last two numbers are the request time, if it was sent, and
    // the time of the whole step, in milliseconds. The step is added when it is clearly longer:
    // 2000 and 3500 print both, while 1500 and 1600 print 1,5 alone.
    struct Case {
        const char* name;
        SessionFailureFacts facts;
        QString text;
    } cases[] = {
        {"never sent, VPN service not started",
         {QStringLiteral("cdn"), 14, {}, {}, false, {}, 0, std::nullopt, 400},
         QStringLiteral(" [точка cdn api-14; VPN не отслеживается; до запроса не дошло, шаг 0,4 с]")},
        {"same state, no position, unknown kind",
         {QStringLiteral(" Weird "), 0, QStringLiteral("connected"), QStringLiteral("connected"), true, {}, 0, 1500, 1600},
         QStringLiteral(" [точка другая; VPN connected; 1,5 с]")},
        {"empty kind, state changed by own command",
         {QString(), 2, QStringLiteral("connected"), QStringLiteral("disconnecting"), true, {7}, 0, 2000, 3500},
         QStringLiteral(" [точка не выбрана api-2; VPN при запросе connected → сейчас disconnecting; за время запроса команда VPN 7; "
                        "2,0 с (весь шаг 3,5 с)]")},
        {"changed without own commands",
         {QStringLiteral("Mirror"), 3, QStringLiteral("connected"), QStringLiteral("idle"), true, {}, 0, 800, 900},
         QStringLiteral(" [точка mirror api-3; VPN при запросе connected → сейчас idle; своих команд VPN за время запроса не было; 0,8 с]")},
        {"transition begun before the request",
         {QStringLiteral("ip"), 1, QStringLiteral("connecting"), QStringLiteral("connected"), true, {}, 0, 100, 100},
         QStringLiteral(" [точка ip api-1; VPN при запросе connecting → сейчас connected; переход VPN начался до запроса; 0,1 с]")},
        {"running command, two more during",
         {QStringLiteral("direct"), 1, QStringLiteral("preparing"), QStringLiteral("connected"), true, {4, 5}, 3, 100, 100},
         QStringLiteral(" [точка direct api-1; VPN при запросе preparing → сейчас connected; шла команда VPN 3; "
                        "за время запроса команды VPN 4, 5; 0,1 с]")},
    };
    for (const auto& c : cases) EXPECT_EQ(sessionFailureDiagnostics(c.facts), c.text) << c.name;
}

// The log counts all distinct commands but holds a limited tail of them.
TEST(VpnCommandLogTest, KeepsTheLast16AndCountsRepeatsOnce) {
    VpnCommandLog log;
    EXPECT_EQ(log.last(), 0);
    log.record(1);
    log.record(1);
    EXPECT_EQ(log.count(), 1);
    // The position is 1 here, because the repeated command was counted once.
    const int before = log.count();
    for (int n = 2; n <= 20; ++n) log.record(n);
    EXPECT_EQ(log.count(), 20);
    EXPECT_EQ(log.last(), 20);
    EXPECT_EQ(log.commandsSince(18), (QList<int>{19, 20}));
    // Commands 2 to 20 came after position 1, which makes 19. The log holds 5 to 20, so the answer
    // starts at 5 and the older three are lost.
    EXPECT_EQ(log.commandsSince(before).size(), 16);  // only the 16 held
    EXPECT_EQ(log.commandsSince(before).first(), 5);
    EXPECT_TRUE(log.commandsSince(20).isEmpty());
    // A position past the end gives an empty list, as the current position does.
    EXPECT_TRUE(log.commandsSince(25).isEmpty());
}
