/*
 * Exercises the diagnostic log from the format of a line to the upkeep of its file. Lines go in
 * through appLog or are laid down as raw bytes, and come back through readDiagLogLines or as raw
 * bytes. Writes and reads share one queue, so a read also waits for what was queued before it.
 * Trimming by size is called directly on the path, while pruning by age runs as a task. The log
 * keeps state between calls, so tests that write through it reset it.
 */
#include "log/AppLog.h"

#include "common/Async.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QThread>

using namespace vornak;

namespace {

// 2026-12-16T12:51:39.204318 UTC (the tests run with TZ=UTC, so local time is UTC).
constexpr qint64 kStamp = 1797425499204318LL;

class AppLogTest : public ::testing::Test {
protected:
    // The dir member is built before this body runs and destroyed after the destructor's body, so
    // both resets happen while the temporary folder exists.
    AppLogTest() { resetAppLogFileForTests(); }
    ~AppLogTest() override { resetAppLogFileForTests(); }

    QStringList lines() { return test::runTask(readDiagLogLines()); }
    // Goes around the log's queue, so call it when no write is pending. The QFile closes on
    // return, which flushes the bytes before a trim or prune reads them. A failed ASSERT_TRUE
    // leaves only this helper, not the calling test.
    void writeFile(const QByteArray& bytes) {
        QFile f(dir.file("vornak-diag.log"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A missing file and an empty one both give an empty array; tests that care about the
    // difference ask QFile::exists.
    QByteArray fileBytes() {
        QFile f(dir.file("vornak-diag.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    test::TempAppDir dir;
};

// Takes whole seconds and scales them to the microseconds formatLogLine expects, so these stamps
// end in ".000".
QString stamped(qint64 epochSeconds, const QString& text) { return formatLogLine(epochSeconds * 1'000'000, text); }

}  // namespace

TEST(AppLogFormatTest, MillisecondsAlwaysMicrosecondsOnlyWhenNonZero) {
    struct Case {
        qint64 micros;
        const char* expected;
    };
    // 204318 microseconds split into 204 and 318; with the 318 gone only ".204" is left, while 7
    // alone still needs all six digits, ".000007". The value -1 must round down into the previous
    // second, not towards zero.
    const Case cases[] = {
        {kStamp, "2026-12-16T12:51:39.204318  text"},       {kStamp - 318, "2026-12-16T12:51:39.204  text"},
        {kStamp - 204318, "2026-12-16T12:51:39.000  text"}, {kStamp - 204318 + 7, "2026-12-16T12:51:39.000007  text"},
        {-1, "1969-12-31T23:59:59.999999  text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatLogLine(c.micros, QStringLiteral("text")), QString::fromUtf8(c.expected));
}

TEST(AppLogFormatTest, YearsOutsideFourDigitsGetSignAndSixDigits) {
    const QTime t(1, 2, 3, 4);
    EXPECT_EQ(formatLogTime(QDateTime(QDate(12345, 1, 2), t, Qt::UTC), 0), "+012345-01-02T01:02:03.004");
    EXPECT_EQ(formatLogTime(QDateTime(QDate(-5, 1, 2), t, Qt::UTC), 0), "-000005-01-02T01:02:03.004");
    EXPECT_EQ(formatLogTime(QDateTime(QDate(999, 1, 2), t, Qt::UTC), 0), "0999-01-02T01:02:03.004");
}

// The stamp must start the line and be followed by a blank, so a leading space or a stamp with
// nothing after it gives no time. An offset is honoured: 14:51 at +02:00 is the same instant as
// 12:51 UTC.
TEST(AppLogFormatTest, LineTimeReadsTheStampBeforeTheFirstBlank) {
    EXPECT_EQ(logLineTime(formatLogLine(kStamp, QStringLiteral("VPN: старт"))), kStamp);
    EXPECT_EQ(logLineTime(QStringLiteral("2026-12-16T12:51:39Z x")), (kStamp - 204318));
    EXPECT_EQ(logLineTime(QStringLiteral("2026-12-16T14:51:39.204318+02:00 x")), kStamp);
    EXPECT_FALSE(logLineTime(QStringLiteral(" 2026-12-16T12:51:39.204 x")));
    EXPECT_FALSE(logLineTime(QStringLiteral("2026-12-16T12:51:39.204")));
    EXPECT_FALSE(logLineTime(QStringLiteral("at vornak::main (AppMain.cpp:12)")));
    EXPECT_FALSE(logLineTime(QStringLiteral("2026-13-16T12:51:39 month 13")));
}

TEST_F(AppLogTest, LinesAreWrittenInCallOrderWithTheClockTime) {
    test::FakeClockFixture fake;
    fake.clock.setEpochMicros(kStamp);
    appLog(QStringLiteral("VPN: первая"));
    fake.clock.setEpochMicros(kStamp + 796);  // .205114
    appLog(QStringLiteral("second\n  at frame"));
    // The line break inside the second message splits it in two, and only the first half carries a
    // stamp. Readers of the log therefore treat an unstamped line as part of the entry above it.
    EXPECT_EQ(lines(), (QStringList{"2026-12-16T12:51:39.204318  VPN: первая", "2026-12-16T12:51:39.205114  second",
                                    "  at frame"}));
    EXPECT_TRUE(fileBytes().endsWith("at frame\n"));
}

TEST_F(AppLogTest, ASlowOrFailingTaskDoesNotReorderOrStopLaterLines) {
    test::FakeClockFixture fake;
    // sleepFor waits on the fake clock, so this task holds the head of the queue until the test
    // advances it.
    auto slow = enqueueLogWrite([]() -> QCoro::Task<> { co_await sleepFor(500); });
    appLog(QStringLiteral("after slow"));
    // The co_return after the throw makes the lambda a coroutine. Without it the exception would
    // leave the call itself instead of being stored in the task, where taskThrows finds it.
    auto failing = enqueueLogWrite([]() -> QCoro::Task<> {
        throw std::runtime_error("disk full");
        co_return;
    });
    appLog(QStringLiteral("after failure"));
    auto read = readDiagLogLines();
    EXPECT_FALSE(read.isReady());  // still behind the slow task
    fake.clock.advance(500);
    ASSERT_TRUE(read.isReady());
    EXPECT_TRUE(test::taskThrows(failing));
    const QStringList got = QCoro::waitFor(read);
    ASSERT_EQ(got.size(), 2);
    EXPECT_TRUE(got[0].endsWith(QStringLiteral("  after slow")));
    EXPECT_TRUE(got[1].endsWith(QStringLiteral("  after failure")));
}

TEST(AppLogNoFolderTest, LinesAreDroppedUntilTheFolderIsKnown) {
    AppPaths::reset();
    resetAppLogFileForTests();
    // Written while no folder is known; the line is not held back for later, so the file holds
    // only "kept" once the folder exists.
    appLog(QStringLiteral("lost"));
    EXPECT_TRUE(test::runTask(readDiagLogLines()).isEmpty());
    test::TempAppDir dir;
    appLog(QStringLiteral("kept"));
    const QStringList got = test::runTask(readDiagLogLines());
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].endsWith(QStringLiteral("  kept")));
    resetAppLogFileForTests();
}

TEST_F(AppLogTest, TrimKeepsAFileOfExactlyTheLimitAndCutsOneByteMore) {
    const QString path = dir.file("vornak-diag.log");
    QByteArray line = QByteArray(99, 'a') + '\n';  // 100 bytes
    // The loop overshoots to a whole number of lines and truncate brings it back to the limit
    // exactly, the largest size that must stay untouched.
    QByteArray exact;
    while (exact.size() < kAppLogLimitBytes) exact += line;
    exact.truncate(kAppLogLimitBytes);
    writeFile(exact);
    trimFileTail(path, kAppLogLimitBytes);
    EXPECT_EQ(fileBytes().size(), kAppLogLimitBytes);

    writeFile(exact + 'b');
    trimFileTail(path, kAppLogLimitBytes);
    const QByteArray kept = fileBytes();
    // The cut position lies inside a line; the kept text starts after the next line break.
    const QByteArray all = exact + 'b';
    const qsizetype cut = all.size() - kAppLogLimitBytes / 2;
    const qsizetype start = all.indexOf('\n', cut) + 1;
    EXPECT_EQ(kept, all.mid(start));
    EXPECT_LE(kept.size(), kAppLogLimitBytes / 2);
}

TEST_F(AppLogTest, TrimCountsCharactersSoCyrillicStaysNearTheLimit) {
    const QString path = dir.file("vornak-diag.log");
    // This line has 70 characters but 107 bytes. Half the limit counted in characters thus takes
    // about 0.76 of the limit in bytes, which is why the last check can ask for more than 0.7.
    const QString line = QStringLiteral("2026-12-16T12:51:39.204  гео: правила обновлены, список стран получен\n");
    const qsizetype lineBytes = line.toUtf8().size();
    QString text;
    for (qsizetype bytes = 0; bytes <= kAppLogLimitBytes; bytes += lineBytes) text += line;
    writeFile(text.toUtf8());
    trimFileTail(path, kAppLogLimitBytes);
    const QString kept = QString::fromUtf8(fileBytes());
    EXPECT_LE(kept.size(), kAppLogLimitBytes / 2);
    EXPECT_GT(kept.size(), kAppLogLimitBytes / 2 - line.size());
    EXPECT_TRUE(kept.startsWith(QStringLiteral("2026-12-16T12:51:39.204  гео")));
    // Half the characters of mostly two-byte text is far more than half the byte limit.
    EXPECT_GT(fileBytes().size(), kAppLogLimitBytes * 7 / 10);
}

TEST_F(AppLogTest, TrimCutsExactlyAtThePositionWithoutALaterBreak) {
    const QString path = dir.file("vornak-diag.log");
    struct Case {
        const char* name;
        QByteArray tail;
    };
    // A break that is the very last byte does not count, since starting after it would keep
    // nothing. The input is 270,011 bytes, so the limit must stay below that for the trim to act.
    const Case cases[] = {{"no break", QByteArray(200'000, 'x')},
                          {"only a final break", QByteArray(199'999, 'x') + '\n'}};
    for (const auto& c : cases) {
        const QByteArray all = QByteArray("first line\n") + QByteArray(70'000, 'y') + c.tail;
        writeFile(all);
        trimFileTail(path, kAppLogLimitBytes);
        EXPECT_EQ(fileBytes(), all.right(kAppLogLimitBytes / 2)) << c.name;
    }
}

TEST_F(AppLogTest, TrimSurvivesACutInsideAMultiByteSequence) {
    const QString path = dir.file("vornak-diag.log");
    // A lone lead byte and a truncated sequence decode as replacement characters.
    QByteArray all = QByteArray(150'000, 'z') + "\xD0" + QByteArray(120'000, 'w') + "\xE2\x82";
    writeFile(all);
    trimFileTail(path, kAppLogLimitBytes);
    const QString kept = QString::fromUtf8(fileBytes());
    EXPECT_EQ(kept.size(), kAppLogLimitBytes / 2);
    EXPECT_TRUE(kept.endsWith(QChar(0xFFFD)));
}

TEST_F(AppLogTest, AppendTrimsTheFileOnceItPassesTheLimit) {
    // Nine bytes under the limit, so the file is left alone until the appended line takes it over.
    // That newest line must survive the cut.
    writeFile(QByteArray(kAppLogLimitBytes - 10, 'q') + '\n');
    appLog(QStringLiteral("pushes it over"));
    const QStringList got = lines();
    ASSERT_FALSE(got.isEmpty());
    EXPECT_TRUE(got.last().endsWith(QStringLiteral("  pushes it over")));
    EXPECT_LE(fileBytes().size(), kAppLogLimitBytes / 2 + 100);
}

// The hour counts back from the newest stamp in the file, not from the clock, and includes its
// boundary: 3600 seconds old stays, 3601 goes. Unstamped lines share the fate of the stamped line
// above them, so the first four lines disappear.
TEST_F(AppLogTest, PruneKeepsTheHourBeforeTheNewestEntryWithItsContinuationLines) {
    const qint64 newest = 1797425499;  // seconds
    const QStringList file = {
        stamped(newest - 3 * 3600, "old entry"),
        "  old stack line",
        stamped(newest - 3600 - 1, "just too old"),
        "  its stack",
        stamped(newest - 3600, "exactly one hour"),
        "  kept stack",
        stamped(newest - 60, "recent"),
        stamped(newest, "newest"),
        "  trailing continuation",
    };
    writeFile((file.join('\n') + '\n').toUtf8());
    test::runTask(pruneAppLog());
    EXPECT_EQ(lines(), file.mid(4));
    EXPECT_TRUE(fileBytes().endsWith("trailing continuation\n"));
}

TEST_F(AppLogTest, PruneChangesNothingWithoutStampsAndCreatesNothing) {
    test::runTask(pruneAppLog());
    EXPECT_FALSE(QFile::exists(dir.file("vornak-diag.log")));

    // Mixed line endings show that the file is not rewritten: splitting and joining it again would
    // change these bytes.
    const QByteArray unstamped = "no stamp here\r\nnor here\rstill none";
    writeFile(unstamped);
    test::runTask(pruneAppLog());
    EXPECT_EQ(fileBytes(), unstamped);
    EXPECT_EQ(lines(), (QStringList{"no stamp here", "nor here", "still none"}));
}

TEST(AppLogLinesTest, RecentLinesCutToTheLastHourThenToMax) {
    const qint64 newest = 1797425499;
    const QStringList all = {stamped(newest - 7200, "a"), stamped(newest - 30, "b"), "  b2", stamped(newest, "c")};
    EXPECT_EQ(logLinesOfLastHour(all), all.mid(1));
    // The maximum counts lines, not entries, so a limit of 2 keeps "  b2" without the stamped line
    // it belongs to.
    EXPECT_EQ(recentLogLines(all, 2), all.mid(2).join('\n'));
    EXPECT_EQ(recentLogLines(all, 10), all.mid(1).join('\n'));
    EXPECT_TRUE(logLinesOfLastHour({}).isEmpty());
    const QStringList plain = {"x", "y"};
    EXPECT_EQ(logLinesOfLastHour(plain), plain);
}

TEST_F(AppLogTest, ALineFromAnotherThreadIsHandedToTheQueue) {
    std::unique_ptr<QThread> worker(QThread::create([]() { appLog(QStringLiteral("from worker")); }));
    worker->start();
    worker->wait();
    // Delivers the call the worker posted to this thread, so that the line joins the queue before
    // the read does.
    QCoreApplication::processEvents();
    const QStringList got = lines();
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].endsWith(QStringLiteral("  from worker")));
}
