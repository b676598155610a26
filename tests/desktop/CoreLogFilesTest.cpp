// The core's own logs: which error lines count, and the cut that keeps them small while the core
// holds them open for appending.
#include "desktop/CoreLogFiles.h"

#include "desktop/RunFolder.h"
#include "log/AppLog.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace vornak;

namespace {

class CoreLogFilesTest : public ::testing::Test {
protected:
    CoreLogFilesTest() { EXPECT_TRUE(RunFolder::prepare()); }

    QString runFile(const QString& name) const { return *RunFolder::filePath(name); }
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Lines of 100 bytes ("<n> xxx…\n") up to `size` bytes.
    static QByteArray logOf(qint64 size) {
        QByteArray out;
        for (int n = 0; out.size() < size; ++n) {
            QByteArray line = QByteArray::number(n) + ' ';
            out += line + QByteArray(99 - line.size(), 'x') + '\n';
        }
        out.truncate(size);
        return out;
    }

    test::TempAppDir dir;
};

}  // namespace

TEST(CoreErrorLinesTest, ErrorsButNotTheCoresOwnRefusedTunDials) {
    struct Case {
        const char* line;
        bool error;
    };
    const Case cases[] = {
        {"2026/05/01 12:00:00 [Error] app/dispatcher: failed to read", true},
        {"2026/05/01 12:00:00 [Error] proxy/tun: dial tcp: connection was refused", false},
        {"2026/05/01 12:00:00 [Error] proxy/tun: dial tcp: operation timed out", false},
        {"2026/05/01 12:00:00 [Error] proxy/vless: dial tcp: operation timed out", true},
        {"2026/05/01 12:00:00 [Error] proxy/tun: handshake failed", true},
        {"2026/05/01 12:00:00 [Warning] proxy/vless: connection was refused", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isCoreErrorLine(QString::fromUtf8(c.line)), c.error) << c.line;
    EXPECT_EQ(shortenCoreErrorLine(QString(300, QLatin1Char('e'))).size(), 200);
}

TEST_F(CoreLogFilesTest, ALogPastTheLimitKeepsItsLastHalfAndOneBelowStays) {
    const QByteArray big = logOf(600'000);
    const QByteArray small = logOf(500'000);
    write(runFile(QStringLiteral("error.log")), big);
    write(runFile(QStringLiteral("access.log")), small);
    test::runTask(trimCoreLogs());
    const QByteArray kept = read(runFile(QStringLiteral("error.log")));
    // The cut lands inside a line; the kept text starts after the next break.
    const qsizetype start = big.indexOf('\n', big.size() - 262'144) + 1;
    EXPECT_EQ(kept, big.mid(start));
    EXPECT_EQ(read(runFile(QStringLiteral("access.log"))), small);
}

// The helper core appends to its logs all connection long; a cut must not need the file to itself.
TEST_F(CoreLogFilesTest, AFileAnotherProcessAppendsToIsCutWhereItStands) {
    const QString path = runFile(QStringLiteral("error.log"));
    write(path, logOf(600'000));
    QProcess holder;
    holder.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("exec 3>>\"$0\"; read go; printf 'appended after the cut\\n' >&3"), path});
    ASSERT_TRUE(holder.waitForStarted(5000));
    ASSERT_TRUE(
        test::spinUntil([&] { return QFile(QStringLiteral("/proc/%1/fd/3").arg(holder.processId())).exists(); }));

    test::runTask(trimCoreLogs());
    holder.write("go\n");
    ASSERT_TRUE(holder.waitForFinished(5000));

    const QByteArray text = read(path);
    EXPECT_LT(text.size(), 262'144 + 100);
    EXPECT_TRUE(text.endsWith("xxx\nappended after the cut\n")) << "the writer goes on at the new end, no gap";
    EXPECT_FALSE(text.contains('\0'));
}

TEST_F(CoreLogFilesTest, ALinkInTheLogsPlaceIsLeftAlone) {
    const QString target = dir.file(QStringLiteral("elsewhere.txt"));
    const QByteArray original = logOf(600'000);
    write(target, original);
    const QString link = runFile(QStringLiteral("error.log"));
    ASSERT_TRUE(QFile::link(target, link));

    test::runTask(trimCoreLogs());
    trimFileTail(link, kAppLogLimitBytes);
    EXPECT_FALSE(trimFileTailInPlace(link, kAppLogLimitBytes));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(read(target), original);
}

TEST(CoreLogTrimmerTest, TrimsAtTheStartAndEveryHourUntilStopped) {
    test::FakeClockFixture fake;
    int trims = 0;
    CoreLogTrimmer trimmer([&trims]() -> QCoro::Task<> {
        ++trims;
        co_return;
    });
    trimmer.start();
    EXPECT_EQ(trims, 1);
    fake.clock.advance(kCoreLogTrimIntervalMs - 1);
    EXPECT_EQ(trims, 1);
    fake.clock.advance(1);
    EXPECT_EQ(trims, 2);
    trimmer.start();  // a second connect starts the hour again
    EXPECT_EQ(trims, 3);
    fake.clock.advance(kCoreLogTrimIntervalMs / 2);
    EXPECT_EQ(trims, 3);
    trimmer.stop();
    EXPECT_FALSE(trimmer.running());
    fake.clock.advance(2 * kCoreLogTrimIntervalMs);
    EXPECT_EQ(trims, 3);
}
