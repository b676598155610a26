/*
 * Checks the stages a diagnostics report passes through: composing the text from its inputs and
 * localized labels, cutting it into parts that fit a message, and picking the recent tail of the
 * core log. It also checks which host names and addresses are collected from a configuration. Most
 * of it works on strings in memory; only the core log tail needs a file.
 */
#include "log/DiagnosticsReportText.h"

#include "i18n/UiStrings.h"
#include "log/AppLog.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

using namespace vornak;

namespace {

DiagnosticsReportTexts englishTexts() {
    const auto en = stringsForLocale(VnLang::en);
    // The label function captures en by value because it is called after this function has
    // returned.
    return {en->diagMessageTitle(), en->diagLogSeparator(), en->diagLogEmpty(),
            [en](int index, int total) { return en->messagePartLabel(index, total); }};
}

// "2026/05/01 12:00:00" plus `seconds` (the tests run in UTC).
QString coreLine(qint64 seconds, const QString& text) {
    // Core log stamps carry no zone and are read as local time, so the base is local too. For
    // example, -7200 seconds gives "2026/05/01 10:00:00.123456".
    const QDateTime base(QDate(2026, 5, 1), QTime(12, 0), Qt::LocalTime);
    return base.addSecs(seconds).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) + QStringLiteral(".123456 ") + text;
}

}  // namespace

TEST(DiagnosticsReportTextTest, LayoutWithTheMarkersAndThePlaceholdersOfEmptyLogs) {
    const DiagnosticsReportTexts texts = englishTexts();
    // Empty versions keep their "App:" and "Xray:" lines, whereas an empty VPN state leaves no
    // line at all. Both log sections keep their markers and show a placeholder instead.
    EXPECT_EQ(composeDiagnosticsReport({}, texts),
              QStringLiteral("📋 Diagnostics\nApp: \nXray: \nOS: windows\n--- app diag ---\n(пусто)\n--- log ---\n"
                             "(log is empty)\n--- end ---"));
    DiagnosticsReportInputs in{QStringLiteral("1.4.0+57"), QStringLiteral("25.3.6"), QStringLiteral("VPN: idle"),
                               QStringLiteral("a\nb"), QStringLiteral("core")};
    EXPECT_EQ(
        composeDiagnosticsReport(in, texts),
        QStringLiteral("📋 Diagnostics\nApp: 1.4.0+57\nXray: 25.3.6\nOS: windows\nVPN: idle\n--- app diag ---\na\nb\n"
                       "--- log ---\ncore\n--- end ---"));
}

TEST(DiagnosticsReportTextTest, SplitsAtLineBreaksIntoLabelledParts) {
    const auto label = englishTexts().partLabel;
    struct Case {
        const char* what;
        QString text;
        QList<qsizetype> bodySizes;  // without the label line; one part carries no label
    };
    const QString line(99, QLatin1Char('x'));  // 100 characters with its break
    QString lines;
    for (int i = 0; i < 40; ++i) lines += line + QLatin1Char('\n');
    // Up to 3,800 characters stay in one unlabelled part; beyond that a body holds at most 3,776,
    // which leaves room for the label line, so 3,801 splits into 3,776 and 25. In the last row 37
    // whole lines fit; the break at the cut is dropped, giving 3,699, and three lines plus "end"
    // make 303.
    const Case cases[] = {
        {"3,800 characters", QString(3800, QLatin1Char('a')), {3800}},
        {"3,801 characters", QString(3801, QLatin1Char('a')), {3776, 25}},
        {"one 8,000-character line", QString(8000, QLatin1Char('b')), {3776, 3776, 448}},
        {"lines stay whole", lines + QStringLiteral("end"), {37 * 100 - 1, 3 * 100 + 3}},
    };
    for (const Case& c : cases) {
        const QStringList parts = splitLongText(c.text, label);
        ASSERT_EQ(parts.size(), c.bodySizes.size()) << c.what;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            QString body = parts[i];
            if (parts.size() > 1) {
                // Labels count from 1 and the index from 0, hence the + 1.
                const QString head = label(static_cast<int>(i + 1), static_cast<int>(parts.size())) + QLatin1Char('\n');
                ASSERT_TRUE(body.startsWith(head)) << c.what << " part " << i;
                body = body.mid(head.size());
            }
            EXPECT_EQ(body.size(), c.bodySizes[i]) << c.what << " part " << i;
        }
    }
    EXPECT_TRUE(splitLongText(QString(3801, QLatin1Char('a')), label)[1].startsWith(QStringLiteral("[part 2/2]\n")));
}

TEST(DiagnosticsReportTextTest, CoreLogTailKeepsTheLastHourAndAtMost150Lines) {
    test::TempAppDir dir;
    const QString path = dir.file(QStringLiteral("error.log"));
    EXPECT_EQ(readCoreErrorTail(path), QString()) << "no file";

    QStringList lines{coreLine(-7200, QStringLiteral("[Error] two hours before")),
                      QStringLiteral("  continuation of the old one")};
    // The newest line is 1,990 seconds after the base, so all 200 warnings lie within the hour and
    // only the two older lines fall to the time rule. The cap of 150 then removes n0 to n49.
    for (int i = 0; i < 200; ++i) lines << coreLine(i * 10, QStringLiteral("[Warning] n%1").arg(i));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    f.close();
    const QStringList tail = readCoreErrorTail(path).split(QLatin1Char('\n'));
    ASSERT_EQ(tail.size(), kReportCoreLogLines);
    EXPECT_TRUE(tail.first().endsWith(QStringLiteral("[Warning] n50")));
    EXPECT_TRUE(tail.last().endsWith(QStringLiteral("[Warning] n199")));

    // The result is in microseconds but holds whole seconds: the ".123456" that coreLine adds is
    // not counted.
    EXPECT_EQ(xrayLogLineTime(coreLine(0, QStringLiteral("x"))),
              QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000);
    for (const char* bad : {"2026-05-01 12:00:00 x", "2026/13/01 12:00:00 x", "[Error] x", ""})
        EXPECT_EQ(xrayLogLineTime(QString::fromUtf8(bad)), std::nullopt) << bad;
}

TEST(DiagnosticsReportTextTest, HostsAndAddressesComeFromValuesNotKeys) {
    const Json entry = Json::parse(R"({
        "outbounds": [{"tag": "proxy", "protocol": "vless",
                       "settings": {"vnext": [{"address": " Node-1.Example.NET ", "port": 443}]},
                       "streamSettings": {"realitySettings": {"serverName": "www.microsoft.com", "shortId": "ab12"},
                                          "wsSettings": {"host": "cdn.example.org", "path": "/ws"}}},
                      {"tag": "direct", "settings": {"servers": [{"address": "203.0.113.9"}, {"address": "2001:db8::1"}]}}],
        "example.com": "a key is not a host",
        "remarks": "no host here"})");
    QSet<QString> hosts;
    // Values are trimmed and lower-cased, so " Node-1.Example.NET " is stored as
    // "node-1.example.net". Strings that do not look like a host or an address, such as "ab12",
    // "/ws" and "vless", are passed over, and nested objects and arrays are searched as well.
    collectUrlStrings(entry, hosts);
    EXPECT_EQ(hosts, (QSet<QString>{QStringLiteral("node-1.example.net"), QStringLiteral("www.microsoft.com"),
                                    QStringLiteral("cdn.example.org"), QStringLiteral("203.0.113.9"),
                                    QStringLiteral("2001:db8::1")}));
}
