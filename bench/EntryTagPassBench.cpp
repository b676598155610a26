// The ping passes, reports and the country list read the first outbound tag of every entry over
// and over; the remembered tag keeps base64 and JSON decoding out of the repeated passes.
#include "common/Text.h"
#include "servers/EntryLabels.h"

#include <benchmark/benchmark.h>

using namespace vornak;

namespace {

QList<CoreConfigRow> sessionRows(int count) {
    QList<CoreConfigRow> rows;
    for (int i = 0; i < count; ++i) {
        const Json outbound = Json::parse(R"({"protocol":"vless","settings":{"address":"node.example.net","port":443,"id":"11111111-2222-3333-4444-555555555555","encryption":"none"},
            "streamSettings":{"network":"xhttp","security":"reality","realitySettings":{"serverName":"cdn.example.org","password":"k","shortId":"ab"}}})");
        Json withTag = outbound;
        withTag["tag"] = "nl-" + std::to_string(i);
        CoreConfigRow row;
        row.id = i + 1;
        row.data = QString::fromLatin1(encodeBase64(dumpJsonBytes(Json{{"outbounds", Json::array({withTag})}})));
        rows << row;
    }
    return rows;
}

void BM_TagPassDecoded(benchmark::State& state) {
    const auto rows = sessionRows(int(state.range(0)));
    for (auto _ : state)
        for (const auto& row : rows) benchmark::DoNotOptimize(firstOutboundTag(row.data));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TagPassDecoded)->Arg(100)->Arg(400);

void BM_TagPassRemembered(benchmark::State& state) {
    const auto rows = sessionRows(int(state.range(0)));
    for (auto _ : state)
        for (const auto& row : rows) benchmark::DoNotOptimize(outboundTagOfRowCached(row));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TagPassRemembered)->Arg(100)->Arg(400);

}  // namespace

BENCHMARK_MAIN();
