// Fuzz target: bytes from the network through the HTTP/1.1 answer reader, cut into pieces at the
// points the input's first bytes choose, under a body cap they choose too, then the peer closing.
// Needs only app/backend/HttpResponseParser.cpp with Qt6Core and zlib.
//
// Oracle: the body never holds more than the cap, however the bytes arrive; a complete answer is
// a final one; and a complete body framed by its length (no transfer or content coding) has
// exactly the announced length.
#include "backend/HttpResponseParser.h"

#include <cstddef>
#include <cstdint>

using namespace vornak;

namespace {

bool framedByLength(const RawHttpAnswer& answer, bool head) {
    if (head || answer.status == 204 || answer.status == 304) return false;
    if (!answer.header("Transfer-Encoding").isEmpty()) return false;
    const QByteArray coding = answer.header("Content-Encoding").trimmed().toLower();
    if (coding == "gzip" || coding == "x-gzip" || coding == "deflate") return false;
    return !answer.header("Content-Length").isEmpty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const bool head = data[0] & 1;
    const size_t step = 1 + data[1];
    const qint64 cap = 1 + qint64(data[2]) * 257;
    const QByteArray wire(reinterpret_cast<const char*>(data + 3), static_cast<qsizetype>(size - 3));
    HttpResponseParser parser(head, cap);
    for (qsizetype at = 0; at < wire.size() && parser.state() == HttpResponseParser::State::reading;
         at += static_cast<qsizetype>(step)) {
        parser.feed(wire.mid(at, static_cast<qsizetype>(step)));
        if (parser.answer().body.size() > cap) __builtin_trap();
    }
    parser.finish();
    if (parser.state() == HttpResponseParser::State::reading) __builtin_trap();
    if (parser.answer().body.size() > cap) __builtin_trap();
    if (parser.state() != HttpResponseParser::State::complete) return 0;
    const RawHttpAnswer& answer = parser.answer();
    if (answer.status < 200) __builtin_trap();
    if (framedByLength(answer, head) && answer.body.size() != answer.header("Content-Length").trimmed().toLongLong())
        __builtin_trap();
    return 0;
}
