// The answer reader against a peer that sends a header block of almost the whole 64 KiB allowed,
// one byte per read: once the whole buffer was searched again on every read (4.8 s of CPU on the
// UI thread for such a block). Goal: under 50 ms for the block fed byte by byte; at once it is a
// single pass.
#include "backend/HttpResponseParser.h"

#include <benchmark/benchmark.h>

using namespace vornak;

namespace {

// A status line, header lines of 100 bytes and the empty line, at most 64 KiB in all.
const QByteArray& largestHead() {
    static const QByteArray head = [] {
        QByteArray h = "HTTP/1.1 200 OK\r\n";
        while (h.size() + 100 + 2 <= HttpResponseParser::kMaxHeadBytes) h += "X-Pad: " + QByteArray(91, 'a') + "\r\n";
        return h + "\r\n";
    }();
    return head;
}

void BM_LargestHeadByteByByte(benchmark::State& state) {
    const QByteArray& head = largestHead();
    for (auto _ : state) {
        HttpResponseParser parser(true);
        for (char b : head) parser.feed(QByteArray(1, b));
        if (parser.state() != HttpResponseParser::State::complete) state.SkipWithError("the head did not parse");
    }
    state.SetBytesProcessed(state.iterations() * head.size());
}
BENCHMARK(BM_LargestHeadByteByByte)->Unit(benchmark::kMillisecond);

void BM_LargestHeadAtOnce(benchmark::State& state) {
    const QByteArray& head = largestHead();
    for (auto _ : state) {
        HttpResponseParser parser(true);
        parser.feed(head);
        if (parser.state() != HttpResponseParser::State::complete) state.SkipWithError("the head did not parse");
    }
    state.SetBytesProcessed(state.iterations() * head.size());
}
BENCHMARK(BM_LargestHeadAtOnce)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
