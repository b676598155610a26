/*
 * Runs the xray-config-echo program, which reads an Xray configuration from a file or standard
 * input and prints it back through its model. The tests compare the output with stored text, check
 * that numeric ports come out as strings, and check the exit codes: 0 for success, 1 for content
 * that cannot be read, 2 for a file that does not exist or too many arguments.
 */
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

struct EchoRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

EchoRun echo(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(QStringLiteral(VORNAK_BIN_DIR "/xray-config-echo"), args);
    EXPECT_TRUE(p.waitForStarted(10000));
    if (!input.isEmpty()) p.write(input);
    // Ends standard input even when nothing was written. Without it, a tool that reads to the end
    // of its input would wait until the timeout below.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

}  // namespace

TEST(XrayConfigEchoTest, PrintsAConfigurationBackThroughTheModel) {
    const QString dir = QStringLiteral(VORNAK_SOURCE_DIR "/tests/core/data/xray-config/");
    const EchoRun run = echo({dir + QStringLiteral("full-input.json")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, readFile(dir + QStringLiteral("full-expected.json")));

    // With no arguments the tool reads standard input. Keys outside the model are dropped at both
    // levels: "unknown" disappears and "stats" loses its "x", leaving an empty object.
    const EchoRun fromStdin = echo({}, R"({"stats":{"x":1},"unknown":2})");
    EXPECT_EQ(fromStdin.exitCode, 0);
    EXPECT_EQ(fromStdin.out, QByteArray("{\n  \"stats\": {}\n}\n"));
}

TEST(XrayConfigEchoTest, TakesThePublicClientFormWithNumericPorts) {
    // Shaped like the core's published client examples: inbound and rule ports are JSON numbers.
    const EchoRun run = echo({QStringLiteral(VORNAK_SOURCE_DIR "/tests/core/data/xray-config/public-client.json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto written = nlohmann::ordered_json::parse(run.out.toStdString());
    EXPECT_EQ(written["inbounds"][0]["port"], "10808");
    EXPECT_EQ(written["inbounds"][1]["port"], "10809");
    EXPECT_EQ(written["routing"]["rules"][1]["port"], "443");
    EXPECT_EQ(written["outbounds"].size(), 3u);
}

TEST(XrayConfigEchoTest, ReportsWhatItCannotRead) {
    // "-" also stands for standard input. The error must give the full path to the bad value, and
    // nothing may be printed to standard output.
    const EchoRun wrongType = echo({QStringLiteral("-")}, R"({"outbounds":[{"streamSettings":{"port":"443"}}]})");
    EXPECT_EQ(wrongType.exitCode, 1);
    EXPECT_TRUE(wrongType.out.isEmpty());
    EXPECT_TRUE(wrongType.err.contains("outbounds[0].streamSettings.port")) << wrongType.err.toStdString();

    EXPECT_EQ(echo({}, "{").exitCode, 1);
    EXPECT_EQ(echo({QStringLiteral("/nonexistent/file.json")}).exitCode, 2);
    EXPECT_EQ(echo({QStringLiteral("a"), QStringLiteral("b")}).exitCode, 2);
}
