// Redacting a full app log (256 KiB, the size at which it is cut) as the diagnostics report does:
// a fresh redactor per text, set up with endpoint groups and server hosts.
#include "log/AppLog.h"
#include "log/LogRedactor.h"

#include <benchmark/benchmark.h>

namespace {

QString fullAppLog() {
    const QStringList texts = {
        QStringLiteral("VPN: старт entry=42 режим=tun адрес 203.0.113.%1:443"),
        QStringLiteral("пинг: node-%1.example.net 182 мс, ошибка нет"),
        QStringLiteral("гео: правила обновлены из cdn.jsdelivr.net, файл geosite.dat, %1 записей"),
        QStringLiteral("VORNAK refresh: Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM%1In0.abcdefghijk"),
        QStringLiteral("сторож: DNS 1.1.1.1 и 192.168.%1.1 в порядке, шлюз fe80::1"),
        QStringLiteral("/session: вход user%1@example.org, устройство 123e4567-e89b-12d3-a456-426614174000"),
        QStringLiteral("мост: pingBatch — PlatformException(E%1): host api.vornak.net unreachable via 2001:db8::%1"),
        QStringLiteral("state.copyWith failed at 12:34:56, key Ab3dEfGhIjKlMnOpQrStUvWxYz0123456789%1xyz"),
    };
    QString log;
    qint64 micros = 1797425499204318LL;
    for (int i = 0; log.toUtf8().size() < vornak::kAppLogLimitBytes - 200; ++i) {
        log += vornak::formatLogLine(micros, texts[i % texts.size()].arg(i % 250)) + QLatin1Char('\n');
        micros += 1'234'567;
    }
    return log;
}

void BM_RedactFullAppLog(benchmark::State& state) {
    const QString log = fullAppLog();
    for (auto _ : state) {
        vornak::LogRedactor redactor;
        redactor.setUp({{QStringLiteral("api.vornak.net"), QStringLiteral("api2.vornak.net")},
                        {QStringLiteral("mirror.example.com")}},
                       {QStringLiteral("node-1.example.net"), QStringLiteral("node-2.example.net")});
        benchmark::DoNotOptimize(redactor.redact(log));
    }
    state.SetBytesProcessed(state.iterations() * log.toUtf8().size());
    state.counters["log_bytes"] = static_cast<double>(log.toUtf8().size());
}
BENCHMARK(BM_RedactFullAppLog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
