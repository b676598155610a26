// One rebuild of the country list: the items of 500 stored entries in 40 countries (some with
// cities, some reserve, every fifth throttled, measured and unmeasured delays) and 50 locked
// servers, the automatic item, and the sections of a paid plan with two recent countries and of
// a search. The list does this on every new snapshot and view state; the caches of the outbound
// tags and transports are warm after the first round. Goal: under 2 ms.
//   bench_CountryListItemsBench --benchmark_repetitions=9 --benchmark_report_aggregates_only
#include "i18n/UiStrings.h"
#include "servers/EntryLabels.h"
#include "ui/screens/countries/CountrySections.h"

#include <benchmark/benchmark.h>

using namespace vornak;

namespace {

const char* const kCodes[] = {"de", "fr", "nl", "fi", "se", "pl", "us", "ca", "gb", "es", "it", "pt", "ch", "at",
                              "cz", "sk", "hu", "ro", "bg", "gr", "tr", "ua", "lt", "lv", "ee", "no", "dk", "ie",
                              "be", "lu", "jp", "kr", "sg", "hk", "in", "au", "nz", "br", "ar", "mx"};
constexpr int kCountries = sizeof(kCodes) / sizeof(kCodes[0]);

QString outboundData(int i) {
    const std::string json = R"({"outbounds":[{"protocol":"vless","tag":"t)" + std::to_string(i) +
                             R"(","settings":{"address":"198.51.100.)" + std::to_string(i % 250) +
                             R"(","port":443,"id":"u"},"streamSettings":{"network":"xhttp","security":"reality"}}]})";
    return QString::fromLatin1(QByteArray::fromStdString(json).toBase64());
}

CountryListInput input() {
    CountryListInput in;
    for (int i = 0; i < 500; ++i) {
        const QString code = QString::fromLatin1(kCodes[i % kCountries]);
        QStringList fields{countryFlag(code), QStringLiteral("VLESS · XHTTP + Reality"),
                           QStringLiteral("Country ") + code.toUpper(), i % 17 == 0 ? QStringLiteral("R") : QString()};
        while (fields.size() < 9) fields << QString();
        fields << QStringLiteral("CITY:City %1").arg(i % 3);
        CoreConfigRow row;
        row.id = i + 1;
        row.name = countryFlag(code) + QStringLiteral(" Server %1").arg(i);
        row.type = QStringLiteral("outbound");
        row.tags = fields.join(QChar(kLabelSeparator));
        row.data = outboundData(i);
        row.delay = i % 7 == 0 ? 9000 : i % 11 == 0 ? 12000 : 40 + i % 900;
        row.subId = 1;
        in.entries << row;
        if (i % 5 == 0) in.throttledTags.insert(QStringLiteral("t%1").arg(i));
    }
    for (int i = 0; i < 50; ++i) {
        LockedServer s;
        s.tag = QStringLiteral("locked-%1").arg(i);
        s.name = QStringLiteral("Locked %1").arg(i);
        s.flag = i < 25 ? QString::fromLatin1(kCodes[i]) : QStringLiteral("x%1").arg(i % 10);
        s.country = QStringLiteral("Far country %1").arg(i % 10);
        s.plan = QStringLiteral("pro");
        in.lockedServers << s;
    }
    in.includeAuto = true;
    in.selectedId = 42;
    in.autoRule = {true, false};
    return in;
}

void BM_CountryListRebuild(benchmark::State& state) {
    const CountryListInput in = input();
    const auto strings = stringsForLocale(VnLang::ru);
    const QStringList recent{QStringLiteral("iso:de"), QStringLiteral("iso:jp")};
    (void)countryListItems(in, *strings);  // warms the caches of tags and transports
    for (auto _ : state) {
        const QList<CountryItem> items = countryListItems(in, *strings);
        benchmark::DoNotOptimize(countryListSections(items, false, QString(), recent, *strings));
        benchmark::DoNotOptimize(countryListSections(items, false, QStringLiteral("reality"), recent, *strings));
    }
}
BENCHMARK(BM_CountryListRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
